#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"

namespace tw::dsp
{
    /** Pairs of opposite tone-shaping settings placed around a process: applyFirst before it,
    applySecond after it. Selector A picks a colour (a peak, a first-order shelf and gains) and B
    the inverse of another; E and F do the same with first-order shelves. Equal selectors cancel
    and their sections are skipped.

    select() and setSampleRate between blocks; applyFirst and applySecond on the audio thread.
    Nothing allocates.
*/
    class VoicingTable
    {
    public:
        VoicingTable() noexcept;

        /** A and B from 0 to 7, E and F from 0 to 3 (others are clamped); call select() after. */
        void setSelectors (int a, int b, int e, int f) noexcept;
        /** The gain k that applyFirst divides by and applySecond multiplies by. */
        void setGain (float newK) noexcept { k = newK; }

        /** Designs the sections for the four selectors (channel 1 gets channel 0's coefficients
        and rates) and derives the gains p and q. */
        void select() noexcept;

        /** block *= p / k; then, unless E equals F, the F then the E sections. */
        void applyFirst (int channel, SampleBlock& block) noexcept;
        /** Unless E equals F, F' then E'; unless A equals B, the B and A first-order sections and
        the B and A biquads; then block *= q * k. */
        void applySecond (int channel, SampleBlock& block) noexcept;

        /** The rate of every section of channel 0 (call select() after). */
        void setSampleRate (float rate) noexcept;
        /** Zeroes every filter state. */
        void clear() noexcept;

        float getP() const noexcept { return p; }
        float getQ() const noexcept { return q; }

    private:
        struct Channel
        {
            BiquadSection peakA, peakB;
            FirstOrderSection shelfA, shelfB, shelfE, shelfE2, shelfF, shelfF2;
        };

        int selA = 6, selB = 6, selE = 0, selF = 0;
        float k = 1.0f;
        float p = 1.0f, q = 1.0f;
        Channel channels[2];
    };
} // namespace tw::dsp
