#pragma once

#include "dsp/design/AnalogPrototype.h"

namespace tw::dsp
{
    /** Analog EQ band matching: rewrites an order-1 or order-2 analog prototype so that its plain
        bilinear transform (K = 2 sampleRate) follows the analog magnitude up to the Nyquist
        frequency, where the frequency warping of the transform would otherwise move and squash
        bands near the top of the spectrum.

        Second-order prototypes are classified by their numerator, measured (pole frequency,
        dampings, zero term, magnitude at Nyquist) and rebuilt from measures corrected by the
        fitted correction tables; first-order prototypes by closed formulas. Prototypes of other
        orders, an all-zero numerator, and prototypes whose measures are not finite are left as
        they are.

        Any thread: the tables are read-only after module load. No allocation.
    */
    void matchPrototype (AnalogPrototype& prototype, double sampleRate) noexcept;
    void matchFirstOrderPrototype (AnalogPrototype& prototype, double sampleRate) noexcept;
    void matchSecondOrderPrototype (AnalogPrototype& prototype, double sampleRate) noexcept;

    /** The same on a BaseFilter's analog arrays (which are not reallocated). */
    void matchPrototype (BaseFilter& prototype, double sampleRate) noexcept;
    void matchFirstOrderPrototype (BaseFilter& prototype, double sampleRate) noexcept;
    void matchSecondOrderPrototype (BaseFilter& prototype, double sampleRate) noexcept;
} // namespace tw::dsp
