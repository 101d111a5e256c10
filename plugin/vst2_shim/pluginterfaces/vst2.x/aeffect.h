// The VST 2 interface, from fst-dev's clean-room headers, under the names JUCE's VST code includes.
#pragma once
#include "aeffectx.h"
