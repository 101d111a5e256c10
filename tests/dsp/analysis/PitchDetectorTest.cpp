#include "dsp/analysis/PitchDetector.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tw::dsp;

namespace
{
    /** Runs `blocks` blocks of a sine (amplitude `a`) and returns the last estimate; counts the
    blocks whose estimate differs from the block before. */
    float runSine (PitchDetector& d, double hz, double rate, float a, int blocks, int* changes = nullptr)
    {
        SampleBlock b;
        float last = -2.0f;
        for (int n = 0; n < blocks; ++n)
        {
            for (int i = 0; i < kBlockSize; ++i)
                b[i] = a * (float) std::sin (2.0 * M_PI * hz / rate * (n * kBlockSize + i));
            const float e = d.process (b);
            if (changes != nullptr && e != last && n % 2 == 1)
                ++*changes;
            last = e;
        }
        return last;
    }
}

TEST (PitchDetector, LagsRunFromThreeSamplesToTheLongestPeriod)
{
    PitchDetector d;
    ASSERT_TRUE (d.setup (44100.0f, 2, 50.0f, 0.7f));
    EXPECT_EQ (d.getDecimatedRate(), 22050.0f);
    EXPECT_EQ (d.getLag (0), 3);
    EXPECT_EQ (d.getLag (6), 9);
    // floor (22050 / 50) = 441 is the last computed lag; one more follows at the same spacing.
    const int n = d.getLagCount();
    EXPECT_EQ (d.getLag (n - 2), 441);
    EXPECT_EQ (d.getLag (n - 1), 2 * 441 - d.getLag (n - 3));
    for (int k = 1; k < n; ++k)
        EXPECT_GT (d.getLag (k), d.getLag (k - 1));
    // Smallest power of two of at least 5 L / 2 + 2 * 16.
    EXPECT_EQ (d.getRingSize(), 2048);
}

TEST (PitchDetector, SilenceHasNoPitch)
{
    PitchDetector d;
    ASSERT_TRUE (d.setup (44100.0f, 2, 50.0f, 0.7f));
    EXPECT_EQ (runSine (d, 200.0, 44100.0, 0.0f, 200), -1.0f);

    PitchDetector notSetUp;
    SampleBlock b;
    b.fill (1);
    EXPECT_EQ (notSetUp.process (b), -1.0f);
}

TEST (PitchDetector, FindsTheFrequencyOfASineUpdatingEverySecondBlock)
{
    struct Case
    {
        const char* name;
        float rate;
        int decimation;
        double hz;
        float amplitude;
    };
    constexpr Case cases[] = {
        { "200 Hz at 44.1 kHz", 44100.0f, 2, 200.0, 0.5f },
        // Full scale: the 64-bit sums hold what 32 bits would overflow.
        { "200 Hz at full scale", 44100.0f, 2, 200.0, 1.0f },
        { "82 Hz low E", 48000.0f, 2, 82.4, 0.3f },
        { "440 Hz at 96 kHz", 96000.0f, 4, 440.0, 0.4f },
        { "1 kHz", 44100.0f, 1, 1000.0, 0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PitchDetector d;
        ASSERT_TRUE (d.setup (c.rate, c.decimation, 50.0f, 0.7f));
        int changes = 0;
        rxb2test::ScopedAllocationCounter counter;
        const float f = runSine (d, c.hz, c.rate, c.amplitude, 600, &changes);
        const long allocations = counter.count();
        EXPECT_NEAR (f, c.hz, 0.01 * c.hz);
        // The estimate only changes on the blocks that compute it.
        EXPECT_EQ (changes, 0);
        EXPECT_EQ (allocations, 0);
    }
}

TEST (PitchDetector, ClarityDecidesWhetherNoisySignalsHaveAPitch)
{
    // A perfectly periodic signal reaches 0.5: a clarity above 1 asks for more than that.
    PitchDetector strict, usual;
    ASSERT_TRUE (strict.setup (44100.0f, 2, 50.0f, 1.05f));
    ASSERT_TRUE (usual.setup (44100.0f, 2, 50.0f, 0.7f));
    EXPECT_EQ (runSine (strict, 200.0, 44100.0, 0.5f, 600), -1.0f);
    EXPECT_NEAR (runSine (usual, 200.0, 44100.0, 0.5f, 600), 200.0f, 2.0f);

    // A damaged block does not stop the detector for good.
    SampleBlock b;
    b.fill (1);
    b[5] = std::numeric_limits<float>::quiet_NaN();
    usual.process (b);
    EXPECT_NEAR (runSine (usual, 300.0, 44100.0, 0.5f, 600), 300.0f, 3.0f);
}

TEST (RaisedCosineTable, RisesFromZeroToOne)
{
    RaisedCosineTable t;
    EXPECT_EQ (t[0], 0.0f);
    EXPECT_NEAR (t[128], 0.5f, 1.0e-7f);
    EXPECT_NEAR (t[255], (1.0 - std::cos (255 * M_PI / 256)) / 2.0, 1.0e-7);
    EXPECT_EQ (t[256], 1.0f);
}
