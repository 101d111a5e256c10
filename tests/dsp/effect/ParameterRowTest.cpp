/*
 * Checks the conversion between plain parameter values and normalised positions from 0 to 1, and
 * the behaviour that effect models get from TEffect. The curve tests build a row from a curve code
 * and two limits, then send tables of cases through normalisedToValue and valueToNormalised. The
 * latter also writes a clamped value back into its argument, so the tests look at both results.
 * The TEffect tests use two small models: one answers from a parameter table and counts its
 * resets, the other leaves the remaining methods to the base class. An on/off switch is posted by
 * setActive and takes effect in a later process call.
 */
#include "dsp/effect/ParameterRow.h"
#include "dsp/effect/TEffect.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tw::dsp;

namespace
{
    // The limits are passed on unsorted, so a case can describe a falling range such as 10 to 0.
    // The last two fields are fixed because the curve tests check nothing that depends on them.
    ParameterRow row (int curve, float lo, float hi)
    {
        return { curve, lo, hi, "Test", nullptr };
    }
}

// Covers the ends, middles and special points of the forward direction. Curves with an off
// position give -1000 at n = 0, yet the split curve at n = 0.000001 is already at -60: off is a
// single point, not the end of a ramp.
TEST (ParameterCurves, NormalisedToPlainMatchesTheEdgeCases)
{
    struct Case
    {
        const char* name;
        int curve;
        float lo, hi, n, expected;
    };
    // Worked values: Linear gives -10 + 0.25 * 40 = 0, and Exponential gives 20 * 1000^0.5 =
    // 632.4555. The ReverseExponential cases fit 1 + 100 - 100^(1 - n), so the middle is 101 - 10
    // = 91. BipolarExponential gives each sign one half of the travel, so n = 0.75 is halfway up
    // the positive side: 0.1 * 100^0.5 = 1. The split curve spends 7/9 of its travel on -60 to 0
    // and the other 2/9 on 0 to 12.
    const Case cases[] = {
        { "linear midpoint", ParameterCurve::Linear, -10.0f, 30.0f, 0.25f, 0.0f },
        { "unknown code behaves as linear", 42, 0.0f, 8.0f, 0.75f, 6.0f },
        { "exponential midpoint is the geometric mean", ParameterCurve::Exponential, 20.0f, 20000.0f, 0.5f, 632.455532f },
        { "stepped rounds -0.5 away from zero", ParameterCurve::Stepped, -1.0f, 1.0f, 0.25f, -1.0f },
        { "stepped rounds 0.5 away from zero", ParameterCurve::Stepped, -1.0f, 1.0f, 0.75f, 1.0f },
        { "stepped exact integer", ParameterCurve::Stepped, 0.0f, 10.0f, 0.3f, 3.0f },
        { "linear with off, bottom is off", ParameterCurve::LinearWithOff, -60.0f, 12.0f, 0.0f, -1000.0f },
        { "linear with off, top", ParameterCurve::LinearWithOff, -60.0f, 12.0f, 1.0f, 12.0f },
        { "exponential with ends, bottom", ParameterCurve::ExponentialWithEnds, 20.0f, 200.0f, 0.0f, 0.0f },
        { "exponential with ends, top", ParameterCurve::ExponentialWithEnds, 20.0f, 200.0f, 1.0f, 1000.0f },
        { "exponential with ends, inside", ParameterCurve::ExponentialWithEnds, 1.0f, 100.0f, 0.5f, 10.0f },
        { "bipolar linear bottom", ParameterCurve::BipolarLinear, -12.0f, 24.0f, 0.0f, -12.0f },
        { "bipolar linear middle", ParameterCurve::BipolarLinear, -12.0f, 24.0f, 0.5f, 0.0f },
        { "bipolar linear top", ParameterCurve::BipolarLinear, -12.0f, 24.0f, 1.0f, 24.0f },
        { "bipolar exponential middle", ParameterCurve::BipolarExponential, 0.1f, 10.0f, 0.5f, 0.0f },
        { "bipolar exponential top", ParameterCurve::BipolarExponential, 0.1f, 10.0f, 1.0f, 10.0f },
        { "bipolar exponential bottom", ParameterCurve::BipolarExponential, 0.1f, 10.0f, 0.0f, -10.0f },
        { "bipolar exponential three quarters", ParameterCurve::BipolarExponential, 0.1f, 10.0f, 0.75f, 1.0f },
        { "reverse exponential bottom", ParameterCurve::ReverseExponential, 1.0f, 100.0f, 0.0f, 1.0f },
        { "reverse exponential middle", ParameterCurve::ReverseExponential, 1.0f, 100.0f, 0.5f, 91.0f },
        { "reverse exponential top", ParameterCurve::ReverseExponential, 1.0f, 100.0f, 1.0f, 100.0f },
        { "ratio bottom", ParameterCurve::Ratio, 0.25f, 4.0f, 0.0f, 0.25f },
        { "ratio middle", ParameterCurve::Ratio, 0.25f, 4.0f, 0.5f, 1.0f },
        { "ratio top", ParameterCurve::Ratio, 0.25f, 4.0f, 1.0f, 4.0f },
        { "ratio three quarters", ParameterCurve::Ratio, 0.25f, 4.0f, 0.75f, 2.0f },
        { "two slopes, off", ParameterCurve::TwoSlopeWithOff, 0.0f, 30.0f, 0.0f, -1000.0f },
        { "two slopes, middle covers two thirds", ParameterCurve::TwoSlopeWithOff, 0.0f, 30.0f, 0.5f, 20.0f },
        { "two slopes, top", ParameterCurve::TwoSlopeWithOff, 0.0f, 30.0f, 1.0f, 30.0f },
        { "split, off", ParameterCurve::SplitWithOff, -60.0f, 12.0f, 0.0f, -1000.0f },
        { "split, just above off", ParameterCurve::SplitWithOff, -60.0f, 12.0f, 1.0e-6f, -60.0f },
        { "split point is 0", ParameterCurve::SplitWithOff, -60.0f, 12.0f, 7.0f / 9.0f, 0.0f },
        { "split, top", ParameterCurve::SplitWithOff, -60.0f, 12.0f, 1.0f, 12.0f }
    };

    for (const auto& c : cases)
    {
        // All cases share the same expectation lines, so the case name is what tells a failing one
        // apart.
        SCOPED_TRACE (c.name);
        const float v = normalisedToValue (row (c.curve, c.lo, c.hi), c.n);
        // The tolerance is relative for large results and absolute below 1: 632.4555 may be off by
        // about 0.063, while an expected 0 still allows 0.0001.
        EXPECT_NEAR (v, c.expected, 1.0e-4f * std::max (1.0f, std::fabs (c.expected)));
    }
}

// Covers the way back, where input outside the range is allowed and gets clamped: 20 on a range of
// -60 to 12 becomes 12 with n = 1. The off value -1000 is the exception on curves that have one.
// It passes unchanged with n = 0, because the forward direction itself returns it.
TEST (ParameterCurves, PlainToNormalisedClampsAndMatchesTheEdgeCases)
{
    struct Case
    {
        const char* name;
        int curve;
        float lo, hi, value, expectedN, expectedClamped;
    };
    // On the falling range 10 to 0, a value of 12 clamps to 10, which is the first limit and
    // therefore n = 0, while -3 clamps to 0 and n = 1. In the dead zone of BipolarExponential,
    // 0.05 is smaller than the 0.1 limit, so it maps to the centre 0.5 but keeps its value. Split
    // at -30 is half of the lower 7/9.
    const Case cases[] = {
        { "linear falling range is clamped into it", ParameterCurve::Linear, 10.0f, 0.0f, 12.0f, 0.0f, 10.0f },
        { "linear falling range below", ParameterCurve::Linear, 10.0f, 0.0f, -3.0f, 1.0f, 0.0f },
        { "linear above", ParameterCurve::Linear, 0.0f, 10.0f, 11.0f, 1.0f, 10.0f },
        { "unknown code behaves as linear", 99, 0.0f, 8.0f, 6.0f, 0.75f, 6.0f },
        { "stepped is not rounded on the way back", ParameterCurve::Stepped, 0.0f, 4.0f, 1.5f, 0.375f, 1.5f },
        { "linear with off keeps the off value", ParameterCurve::LinearWithOff, -60.0f, 12.0f, -1000.0f, 0.0f, -1000.0f },
        { "linear with off clamps from above", ParameterCurve::LinearWithOff, -60.0f, 12.0f, 20.0f, 1.0f, 12.0f },
        { "linear with off, inside", ParameterCurve::LinearWithOff, -60.0f, 12.0f, -24.0f, 0.5f, -24.0f },
        { "exponential midpoint", ParameterCurve::Exponential, 20.0f, 20000.0f, 632.455532f, 0.5f, 632.455532f },
        { "exponential clamps below", ParameterCurve::Exponential, 20.0f, 20000.0f, 5.0f, 0.0f, 20.0f },
        { "exponential with ends, 0 maps back to 0", ParameterCurve::ExponentialWithEnds, 1.0f, 100.0f, 0.0f, 0.0f, 1.0f },
        { "exponential with ends, 1000 maps back to 1", ParameterCurve::ExponentialWithEnds, 1.0f, 100.0f, 1000.0f, 1.0f, 100.0f },
        { "bipolar linear negative", ParameterCurve::BipolarLinear, -12.0f, 24.0f, -6.0f, 0.25f, -6.0f },
        { "bipolar linear positive", ParameterCurve::BipolarLinear, -12.0f, 24.0f, 12.0f, 0.75f, 12.0f },
        { "bipolar linear clamps", ParameterCurve::BipolarLinear, -12.0f, 24.0f, -40.0f, 0.0f, -12.0f },
        { "bipolar exponential inside the dead zone", ParameterCurve::BipolarExponential, 0.1f, 10.0f, 0.05f, 0.5f, 0.05f },
        { "bipolar exponential clamps to max", ParameterCurve::BipolarExponential, 0.1f, 10.0f, 20.0f, 1.0f, 10.0f },
        { "bipolar exponential clamps to -max", ParameterCurve::BipolarExponential, 0.1f, 10.0f, -20.0f, 0.0f, -10.0f },
        { "bipolar exponential at 1", ParameterCurve::BipolarExponential, 0.1f, 10.0f, 1.0f, 0.75f, 1.0f },
        { "reverse exponential middle", ParameterCurve::ReverseExponential, 1.0f, 100.0f, 91.0f, 0.5f, 91.0f },
        { "ratio at 2", ParameterCurve::Ratio, 0.25f, 4.0f, 2.0f, 0.75f, 2.0f },
        { "ratio at 1", ParameterCurve::Ratio, 0.25f, 4.0f, 1.0f, 0.5f, 1.0f },
        { "ratio at 0.5", ParameterCurve::Ratio, 0.25f, 4.0f, 0.5f, 0.25f, 0.5f },
        { "two slopes at 20", ParameterCurve::TwoSlopeWithOff, 0.0f, 30.0f, 20.0f, 0.5f, 20.0f },
        { "two slopes at 25", ParameterCurve::TwoSlopeWithOff, 0.0f, 30.0f, 25.0f, 0.75f, 25.0f },
        { "two slopes keeps off", ParameterCurve::TwoSlopeWithOff, 0.0f, 30.0f, -1000.0f, 0.0f, -1000.0f },
        { "split at 0", ParameterCurve::SplitWithOff, -60.0f, 12.0f, 0.0f, 7.0f / 9.0f, 0.0f },
        { "split at -30", ParameterCurve::SplitWithOff, -60.0f, 12.0f, -30.0f, 0.5f * 7.0f / 9.0f, -30.0f },
        { "split at max", ParameterCurve::SplitWithOff, -60.0f, 12.0f, 15.0f, 1.0f, 12.0f },
        { "split keeps off", ParameterCurve::SplitWithOff, -60.0f, 12.0f, -1000.0f, 0.0f, -1000.0f }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // valueToNormalised overwrites its argument and the table is const, so each case works on
        // a copy, which holds the clamped value after the call.
        float value = c.value;
        const float n = valueToNormalised (row (c.curve, c.lo, c.hi), value);
        EXPECT_NEAR (n, c.expectedN, 1.0e-5f);
        EXPECT_FLOAT_EQ (value, c.expectedClamped);
    }
}

// Goes from position to plain value and back on a fine grid. Stepped is not in the table: rounding
// sends many positions to one integer, so the starting position cannot be recovered.
// SteppedIntegersRoundTripAsPlainValues tests it from the integer side.
TEST (ParameterCurves, PlainAndNormalisedRoundTripOnEveryCurve)
{
    struct Case
    {
        const char* name;
        int curve;
        float lo, hi;
    };
    const Case cases[] = {
        { "linear", ParameterCurve::Linear, -24.0f, 24.0f },
        { "linear falling", ParameterCurve::Linear, 10.0f, 0.0f },
        { "exponential", ParameterCurve::Exponential, 20.0f, 20000.0f },
        { "linear with off", ParameterCurve::LinearWithOff, -60.0f, 12.0f },
        { "exponential with ends", ParameterCurve::ExponentialWithEnds, 0.01f, 10.0f },
        { "bipolar linear", ParameterCurve::BipolarLinear, -12.0f, 24.0f },
        { "bipolar exponential", ParameterCurve::BipolarExponential, 0.1f, 10.0f },
        { "reverse exponential", ParameterCurve::ReverseExponential, 1.0f, 100.0f },
        { "ratio", ParameterCurve::Ratio, 0.25f, 4.0f },
        { "two slopes with off", ParameterCurve::TwoSlopeWithOff, 0.0f, 30.0f },
        { "split with off", ParameterCurve::SplitWithOff, -60.0f, 12.0f }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = row (c.curve, c.lo, c.hi);

        // The 201 positions contain exactly 0, 0.5 and 1, which are the off positions, the fixed
        // ends and the centres of the bipolar curves.
        for (int k = 0; k <= 200; ++k)
        {
            const float n = static_cast<float> (k) / 200.0f;
            float v = normalisedToValue (r, n);
            // Kept before the way back, which may change v; comparing the two afterwards shows
            // whether clamping touched the value.
            const float plain = v;
            const float back = valueToNormalised (r, v);

            EXPECT_NEAR (back, n, 2.0e-5f) << "n = " << n << ", plain = " << plain;
            // The two ends of ExponentialWithEnds (0 and 1000) lie outside its range and are
            // clamped into it; every other plain value from a curve needs no clamping.
            const bool clampedEnd = c.curve == ParameterCurve::ExponentialWithEnds && (k == 0 || k == 200);

            if (! clampedEnd)
            {
                // A curve's own output must lie within its limits, up to a few units of float
                // rounding, or be the off value, so clamping must leave it as it was.
                EXPECT_FLOAT_EQ (v, plain);
            }
        }
    }
}

TEST (ParameterCurves, SteppedIntegersRoundTripAsPlainValues)
{
    const auto r = row (ParameterCurve::Stepped, -3.0f, 5.0f);

    // Nine integers share eight equal steps: 2 becomes n = 5/8 = 0.625, and -3 + 0.625 * 8 gives 2
    // again. Exact equality is expected because the forward direction rounds away small float
    // errors.
    for (int i = -3; i <= 5; ++i)
    {
        float v = static_cast<float> (i);
        const float n = valueToNormalised (r, v);
        EXPECT_EQ (normalisedToValue (r, n), static_cast<float> (i));
    }
}

// NaN must not leak through, since it would pass ordinary comparisons unnoticed. It is replaced by
// the numerically lowest value of the range, and the position follows from that.
TEST (ParameterCurves, NotANumberBecomesTheBottomOfTheRange)
{
    struct Case
    {
        const char* name;
        int curve;
        float lo, hi, expectedClamped, expectedN;
    };
    // Lowest means lowest in number, not first in the row: the falling range 10 to 0 yields 0,
    // which sits at n = 1. LinearWithOff yields its limit -60 and not the off value -1000, and
    // BipolarExponential yields -10, the negative of its upper limit.
    const Case cases[] = {
        { "linear", ParameterCurve::Linear, -12.0f, 12.0f, -12.0f, 0.0f },
        { "linear falling", ParameterCurve::Linear, 10.0f, 0.0f, 0.0f, 1.0f },
        { "exponential", ParameterCurve::Exponential, 20.0f, 20000.0f, 20.0f, 0.0f },
        { "linear with off", ParameterCurve::LinearWithOff, -60.0f, 12.0f, -60.0f, 0.0f },
        { "bipolar exponential", ParameterCurve::BipolarExponential, 0.1f, 10.0f, -10.0f, 0.0f },
        { "ratio", ParameterCurve::Ratio, 0.25f, 4.0f, 0.25f, 0.0f }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto r = row (c.curve, c.lo, c.hi);
        float value = std::nanf ("");
        EXPECT_NEAR (valueToNormalised (r, value), c.expectedN, 1.0e-6f);
        // NaN is unequal to everything, itself included, so this also fails if the argument was
        // left untouched.
        EXPECT_EQ (value, c.expectedClamped);
        // The forward direction is held to less here: any result will do as long as it is not NaN.
        EXPECT_FALSE (std::isnan (normalisedToValue (r, std::nanf (""))));
    }
}

//==============================================================================
namespace
{
    // A model with a real parameter table that records what reaches it, so a test can tell a query
    // from a change and count resets.
    class CountingModel : public TEffect
    {
    public:
        void reset() override { ++resets; }
        float setParameterNormalised (int index, float n, bool queryOnly) override
        {
            // The shared helper converts n through the table row and returns the plain value.
            // Unless it is a query, the value also arrives in setParameter below, the one place
            // that writes applied.
            return setParameterNormalisedFromTable (table, index, n, queryOnly);
        }
        float setParameter (int index, float value, bool queryOnly) override
        {
            // This must come before the assignment to applied, because it clamps value in place.
            // The index is not checked and must be 0 to 2.
            const float n = valueToNormalised (table[index], value);
            if (! queryOnly)
                applied = value;
            return n;
        }
        // Taking the posted switch here ties on/off changes to the start of a block. The buffers
        // are not touched, so tests may pass null pointers and a length of 0.
        void process (SampleBlock*, const SampleBlock*, int) override { takeActiveSwitch(); }
        const ParameterRow* describe (EffectDescription& out) override
        {
            out.rows = table;
            // Must stay equal to the length of the table; getParameterCount and the parameter
            // cache are expected to report the same three entries.
            out.count = 3;
            return table;
        }

        static constexpr ParameterRow table[3] = {
            { ParameterCurve::Linear, 0.0f, 1.0f, "A", nullptr },
            { ParameterCurve::BipolarLinear, -12.0f, 24.0f, "Gain", "dB" },
            { ParameterCurve::Stepped, 0.0f, 4.0f, "Mode", nullptr }
        };

        int resets = 0;
        // Differs from the -6 and 2 that the setter test produces, so an untouched value can be
        // recognised.
        float applied = -1.0f;
    };

    // Overrides just these three methods, so every other call in its test shows what the base
    // class does.
    class BareModel : public TEffect
    {
    public:
        void reset() override {}
        float setParameterNormalised (int, float, bool) override { return 0.0f; }
        void process (SampleBlock*, const SampleBlock*, int) override {}
    };
}

// A reset is due when a block finds the model going from off to on. Setting 1 while already on
// does nothing, and switching off takes effect at the next block without a reset.
TEST (TEffect, SwitchingOnAgainResetsOnceAtTheNextBlock)
{
    CountingModel m;
    const auto block = [&m]
    { m.process (nullptr, nullptr, 0); };

    EXPECT_EQ (m.getActive(), 1);
    m.setActive (1);
    block();
    EXPECT_EQ (m.resets, 0);
    m.setActive (0);
    EXPECT_EQ (m.getActive(), 1); // posted, not yet taken
    block();
    EXPECT_EQ (m.getActive(), 0);
    EXPECT_EQ (m.resets, 0);
    m.setActive (0);
    m.setActive (1);
    EXPECT_EQ (m.resets, 0); // never on the setting thread
    block();
    EXPECT_EQ (m.resets, 1);
    EXPECT_EQ (m.getActive(), 1);

    // Off and on again between two blocks: the latest switch counts, nothing changed.
    m.setActive (0);
    m.setActive (1);
    block();
    EXPECT_EQ (m.resets, 1);
}

TEST (TEffect, BaseBehaviourAndStoredOptions)
{
    BareModel m;
    EffectDescription d;
    EXPECT_EQ (m.describe (d), nullptr);
    EXPECT_EQ (d.flags, 0x4000);
    EXPECT_EQ (d.latencySamples, 0);
    // The base class has no parameter to set and answers -1, which cannot be mistaken for a
    // normalised position from 0 to 1.
    EXPECT_EQ (m.setParameter (0, 1.0f, false), -1.0f);
    EXPECT_EQ (m.getMeter (3), 0.0f);
    EXPECT_EQ (m.getReadout (3, 0, 1, 0), 0.0f);
    EXPECT_EQ (m.getDisplayData (3, nullptr, 0), 0);
    EXPECT_EQ (m.getOptionA(), 0);
    EXPECT_EQ (m.getOptionB(), 2);
    m.setOptionA (7);
    m.setOptionB (9);
    EXPECT_EQ (m.getOptionA(), 7);
    EXPECT_EQ (m.getOptionB(), 9);

    m.allocateParameterCache(); // no table: nothing allocated
    EXPECT_EQ (m.getParameterCache(), nullptr);
}

// Row 1 is bipolar from -12 to 24, so n = 0.25 is halfway up the negative side: -6. Row 2 is
// stepped from 0 to 4, so 0.62 * 4 = 2.48 rounds to 2.
TEST (TEffect, NormalisedSetterConvertsThroughTheTable)
{
    CountingModel m;
    EXPECT_FLOAT_EQ (m.setParameterNormalised (1, 0.25f, true), -6.0f);
    EXPECT_EQ (m.applied, -1.0f); // query only
    EXPECT_FLOAT_EQ (m.setParameterNormalised (2, 0.62f, false), 2.0f);
    EXPECT_EQ (m.applied, 2.0f);

    m.allocateParameterCache();
    // An assertion rather than an expectation, because the loop below would read through a null
    // pointer.
    ASSERT_NE (m.getParameterCache(), nullptr);
    EXPECT_EQ (m.getParameterCount(), 3);

    // Parameter 2 was set to 2 before the cache existed, yet its entry is -1 like the others: a
    // new cache does not pick up earlier values.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (m.getParameterCache()[i], -1.0f);
}
