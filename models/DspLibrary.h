#pragma once

// The models are built from the DSP library's blocks; inside tw::models its names are used as the
// models' own vocabulary (SampleBlock, TEffect, BiquadSection ...), without a prefix at every use.
namespace tw::dsp
{
}

namespace tw::models
{
    using namespace tw::dsp;
}
