// The VST 2 interface, from fst-dev's clean-room headers, under the names JUCE's VST code includes.
//
// fst declares VstSpeakerArrangement with a flexible array of speakers. JUCE's VST hosting code
// allocates and copies it as if it held exactly eight, so on plain fst every speaker-arrangement
// call overflows the heap. We declare the fixed eight-speaker form with fst's field offsets;
// JUCE's plug-in wrapper sizes the struct with offsetof and works with either form.
#pragma once

// JUCE forward-declares `struct AEffect`; naming fst's effect struct AEffect makes fst's
// `typedef t_fstEffect AEffect` a typedef of that same struct instead of a conflicting one.
#define _fstEffect AEffect
#define VstSpeakerArrangement Rxb2FstFlexibleSpeakerArrangement
#include <pluginterfaces/fst/fst.h>
#undef VstSpeakerArrangement
#undef _fstEffect

#include <cstddef>

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[8];
};

static_assert (offsetof (VstSpeakerArrangement, type) == offsetof (t_fstSpeakerArrangement, type),
               "VstSpeakerArrangement must keep fst's layout");
static_assert (offsetof (VstSpeakerArrangement, numChannels) == offsetof (t_fstSpeakerArrangement, numChannels),
               "VstSpeakerArrangement must keep fst's layout");
static_assert (offsetof (VstSpeakerArrangement, speakers) == offsetof (t_fstSpeakerArrangement, speakers),
               "VstSpeakerArrangement must keep fst's layout");
static_assert (sizeof (VstSpeakerArrangement) == offsetof (t_fstSpeakerArrangement, speakers) + 8 * sizeof (VstSpeakerProperties),
               "VstSpeakerArrangement holds exactly eight speakers");
