#pragma once

namespace tw::dsp
{
    /** Pan law: linear interpolation at x * 128 in a table of 129 gain pairs (x in 0 to 1). */
    void panLawLookup (float x, float* a, float* b) noexcept;
} // namespace tw::dsp
