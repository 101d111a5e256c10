#pragma once

#include <juce_core/juce_core.h>

namespace qx
{

/** The one process-wide text of the last failed start: written by the resources' initialisation,
    shown by the fallback processor's editor. Empty when nothing failed. Message thread. */
juce::String& getLastLoadError();

} // namespace qx
