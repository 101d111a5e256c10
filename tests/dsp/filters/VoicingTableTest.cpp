/*
 * Checks a table of selectable filters by measurement: sines run through a table, and the level
 * that comes out is turned into dB. A table with gain 2 is followed by one with gain 0.5 and the
 * same row in the opposite selector, and the pair must leave the level unchanged. The setters come
 * first, then select(), and then applyFirst() and applySecond() on each block. A second test runs
 * both channels of one table on equal input and counts allocations.
 */
#include "dsp/filters/VoicingTable.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tw::dsp;

namespace
{
    /** Steady-state gain in dB of a sine through `run` (one block in place per call). */
    template <typename Run>
    double sineGainDb (double hz, double rate, Run&& run)
    {
        SampleBlock b;
        double inPeak = 0.0, outPeak = 0.0;

        for (int n = 0; n < 400; ++n)
        {
            // Counting samples across blocks keeps the sine's phase continuous; a restart in each
            // block would add clicks.
            for (int i = 0; i < kBlockSize; ++i)
                b[i] = (float) std::sin (2.0 * M_PI * hz / rate * (n * kBlockSize + i));

            run (b);

            // The first 300 blocks let the filters settle, and the peak is taken over the last
            // 100.
            if (n >= 300)
                for (int i = 0; i < kBlockSize; ++i)
                    outPeak = std::max (outPeak, (double) std::abs (b[i]));
        }

        // The sine has amplitude 1, so the input peak is known. An output of 0.5 gives about -6
        // dB.
        inPeak = 1.0;
        return 20.0 * std::log10 (outPeak / inPeak);
    }
}

TEST (VoicingTable, EachColourFollowedByItsInverseIsTransparent)
{
    constexpr double probes[] = { 100.0, 900.0, 3000.0, 10000.0 };

    for (int row = 0; row < 8; ++row)
    {
        for (int kind = 0; kind < 2; ++kind)
        {
            // The second pair of selectors is tested for rows 0 to 3, the first pair for rows 0 to
            // 7.
            if (kind == 1 && row > 3)
                continue;

            SCOPED_TRACE (testing::Message() << (kind == 0 ? "A/B row " : "E/F row ") << row);
            VoicingTable colour, inverse;
            colour.setGain (2.0f);
            inverse.setGain (0.5f);

            if (kind == 0)
            {
                // Selector value 6 is neutral in the first pair and 0 in the second. Row 3, for
                // example, gives (3, 6, 0, 0) against (6, 3, 0, 0).
                colour.setSelectors (row, 6, 0, 0);
                inverse.setSelectors (6, row, 0, 0);
            }
            else
            {
                colour.setSelectors (6, 6, row, 0);
                inverse.setSelectors (6, 6, 0, row);
            }

            colour.select();
            inverse.select();
            EXPECT_NEAR (colour.getP() * inverse.getP(), 1.0f, 1.0e-6f);
            EXPECT_NEAR (colour.getQ() * inverse.getQ(), 1.0f, 1.0e-6f);

            double strongest = 0.0;

            for (double hz : probes)
            {
                SCOPED_TRACE (hz);
                // Both tables start each probe without the tail of the previous frequency.
                colour.clear();
                inverse.clear();
                const double db = sineGainDb (hz, 44100.0, [&] (SampleBlock& b)
                                              {
                                                  colour.applyFirst (0, b);
                                                  colour.applySecond (0, b);
                                                  inverse.applyFirst (0, b);
                                                  inverse.applySecond (0, b); });
                // 0.05 dB allows an amplitude error of about 0.6 percent.
                EXPECT_NEAR (db, 0.0, 0.05);

                colour.clear();
                strongest = std::max (strongest, std::abs (sineGainDb (hz, 44100.0, [&] (SampleBlock& b)
                                                                       {
                                                                           colour.applyFirst (0, b);
                                                                           colour.applySecond (0, b); })));
            }

            // Every row but the neutral ones colours the sound on its own.
            if (! (row == 6 && kind == 0) && ! (row == 0 && kind == 1))
            {
                // Without this check, a table that did nothing at all would pass the transparency
                // test.
                EXPECT_GT (strongest, 0.5);
            }
        }
    }
}

TEST (VoicingTable, ChannelOneGetsChannelZerosDesignAndApplyAllocatesNothing)
{
    VoicingTable table;
    table.setSampleRate (96000.0f);
    table.setSelectors (3, 5, 1, 2);
    table.setGain (1.3f);
    table.select();

    SampleBlock a, b;
    rxb2test::ScopedAllocationCounter counter;

    for (int n = 0; n < 20; ++n)
    {
        a.fill (2);
        b.copyFrom (a);
        // Channel 0 finishes the block before channel 1 starts. Filter state shared between them
        // would make the second result differ from the first.
        table.applyFirst (0, a);
        table.applySecond (0, a);
        table.applyFirst (1, b);
        table.applySecond (1, b);
        for (int i = 0; i < kBlockSize; ++i)
            ASSERT_EQ (a[i], b[i]);
    }

    EXPECT_EQ (counter.count(), 0);
}
