/*
 * Checks the valve and diode models against circuit theory: tabulated curves against a numeric
 * triode solution, linear stage formulas against nodal equations, and filter sections against the
 * transfer functions of their networks. The shapers and the clipper keep a bias or capacitor
 * voltage between calls, so some tests feed them extreme, infinite and NaN samples and check that
 * this state stays finite. The curve stage is tried with its built-in curves and with a curve
 * file, and must fall back to the former when the file cannot be used. One test changes the morph
 * while another thread processes.
 */
#include "dsp/dynamics/DiodeClipper.h"
#include "dsp/dynamics/GridShaper.h"
#include "dsp/dynamics/TriodeStage.h"
#include "tests/common/TestSupport.h"
#include "tests/dsp/FilterTestHelpers.h"
#include "tests/dsp/dynamics/ValveReference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <fstream>
#include <limits>
#include <thread>

using namespace tw::dsp;

namespace
{
    // Evaluates the raw table without the shaper around it. Each segment has four coefficients,
    // highest power first, and the cubic takes x itself rather than the distance from the
    // segment's start. The clamp makes inputs outside the table use the first or last segment's
    // cubic, so k * 4 stays within the array.
    float baseCurveAt (const float* curve, float x)
    {
        const int k = std::clamp ((int) std::floor ((x - valvedata::curveStart) / valvedata::curveWidth), 0, valvedata::curveSegments - 1);
        const float* p = curve + k * 4;
        return ((p[0] * x + p[1]) * x + p[2]) * x + p[3];
    }

    // The order matters: the finite values at the end follow the infinities and the NaN, so they
    // also show whether a bad sample has stuck in a processor's state.
    const float hostile[] = { 1.0e6f, -1.0e6f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), 149.9f, 150.1f, 0.0f, -7.36f, 7.36f };
}

//==============================================================================
TEST (ValveCurves, BuiltInCurveMatchesAnIndependentTriodeSolution)
{
    // Above zero the reference divides the grid drive between 2 k and 68 k: u = 7 gives 14 V of
    // drive but only 14 * 2000 / 70000 = 0.4 V at the grid. The points cover both sides of that
    // bend, and the tolerance applies to a curve scaled to 1 at u = 7.36.
    for (double u : { -3.0, -2.0, -1.5, -1.0, -0.6, -0.3, -0.1, 0.0, 0.5, 3.0, 7.0 })
    {
        SCOPED_TRACE (u);
        EXPECT_NEAR (baseCurveAt (valvedata::ecc83Curve, (float) u), valveref::shaperCurve (u), 2.0e-3);
    }
}

TEST (ValveCurves, ShiftedCurvesRiseMonotonicallyAndPassZeroAtRest)
{
    struct Case
    {
        const char* name;
        const float* curve;
        const int* shift;
        float vMin, vBias, vMax;
    };
    // In the first three cases vBias lies 52 %, 98 % and 2 % of the way from vMin to vMax, for
    // example (180 - 50) / 250 = 0.52. The last has no range at all, so a division by vMax - vMin
    // would be a division by zero.
    const Case cases[] = {
        { "12AX7 mid bias", valvedata::ecc83Curve, valvedata::ecc83Shift, 50.0f, 180.0f, 300.0f },
        { "12AX7 near cut-off", valvedata::ecc83Curve, valvedata::ecc83Shift, 50.0f, 295.0f, 300.0f },
        { "12AX7 hot", valvedata::ecc83Curve, valvedata::ecc83Shift, 50.0f, 55.0f, 300.0f },
        { "12AT7", valvedata::ecc81Curve, valvedata::ecc81Shift, 80.0f, 200.0f, 350.0f },
        { "degenerate range", valvedata::ecc83Curve, valvedata::ecc83Shift, 300.0f, 300.0f, 300.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ShiftedValveCurve curve;
        const int g = curve.build (c.curve, c.shift, c.vMin, c.vBias, c.vMax);
        EXPECT_GE (g, -18);
        EXPECT_LE (g, 11);
        EXPECT_NEAR (curve.evaluate (0.0f), 0.0f, 1.0e-6f);

        float previous = curve.evaluate (-10.0f);
        for (float x = -10.0f; x <= 10.0f; x += 0.0025f)
        {
            const float y = curve.evaluate (x);
            ASSERT_TRUE (std::isfinite (y));
            // The comparison is with the highest value so far, not the last one, so small dips
            // cannot add up to a long fall within the tolerance.
            ASSERT_GE (y, previous - 2.0e-4f) << "x " << x;
            previous = std::max (previous, y);
        }

        // Just below the top of the table the index must stay on the last segment.
        const float top = valvedata::curveStart + valvedata::curveWidth * valvedata::curveSegments;
        EXPECT_NEAR (curve.evaluate (std::nextafter (top, 0.0f)), curve.upper, 1.0e-5f);
        EXPECT_EQ (curve.evaluate (top + 1.0f), curve.upper);
        EXPECT_NEAR (curve.evaluate (top), curve.upper, 1.0e-5f);
        if (g >= 0)
        {
            EXPECT_NEAR (curve.upper, 1.0f - curve.offset, 1.0e-5f);
        }
        EXPECT_EQ (curve.evaluate (std::numeric_limits<float>::quiet_NaN()), -curve.offset);
    }
}

//==============================================================================
TEST (GridShaper, InvertsSmallSignalsAndStaysFiniteForAnyInput)
{
    GridShaper shaper;
    shaper.setSampleRate (48000.0f, 2);
    shaper.setOperatingPoint (50.0f, 180.0f, 300.0f);
    shaper.setNetwork (68000.0f, 22.0f, 1.0e6f, 2.2e-8f);
    shaper.reset();

    float l[64] {}, r[64] {};
    l[10] = r[10] = 1.0f;
    shaper.process (l, r, 64);
    // A positive grid step pulls the plate down: the output starts negative.
    EXPECT_LT (l[10], 0.0f);
    EXPECT_EQ (l[10], r[10]);

    rxb2test::ScopedAllocationCounter counter;
    for (float v : hostile)
    {
        float block[32];
        for (auto& x : block)
            x = v;
        // The same array is passed for both channels, so the call must also cope with left and
        // right sharing memory. One shaper takes all the values in turn, and its bias must be
        // finite after each.
        shaper.process (block, block, 32);
        for (float y : block)
            ASSERT_TRUE (std::isfinite (y)) << v;
        ASSERT_TRUE (std::isfinite (shaper.getBias (0)));
    }
    EXPECT_EQ (counter.count(), 0);
}

TEST (GridShaper, GridConductionChargesTheBiasWhichThenLeaksAway)
{
    GridShaper shaper;
    shaper.setSampleRate (44100.0f, 1);
    // 441 samples at 44.1 kHz last 10 ms. Dropping to 1 % in that time means a time constant of 10
    // ms / ln(100), about 2.2 ms.
    float block[441];
    for (auto& x : block)
        x = 400.0f;
    shaper.process (block, nullptr, 441);
    const float charged = shaper.getBias (0);
    EXPECT_GT (charged, 1.0f);

    // Then 10 ms of silence: 1 % is left (the input is now below the bias, nothing recharges).
    for (auto& x : block)
        x = 0.0f;
    shaper.process (block, nullptr, 441);
    EXPECT_NEAR (shaper.getBias (0) / charged, 0.01f, 0.001f);
}

TEST (DriftingShaper, MorphEndsUseEachVariantAndAMorphFromAnotherThreadIsSafe)
{
    DriftingShaper shaper;
    shaper.setSampleRate (44100.0f, 2);
    shaper.setVariantVoltages (0, 300.0f, 120.0f, 250.0f);
    shaper.setVariantVoltages (1, 350.0f, 150.0f, 280.0f);
    shaper.setVariantGridLeak (0, valvedata::ecc83Curve, valvedata::ecc83Shift, 1.0e6f, 2.2e-8f);
    shaper.setVariantThresholds (1, valvedata::ecc81Curve, valvedata::ecc81Shift, 0.001f, 1.0e6f, 1.0e-8f);
    shaper.setMorph (0.0f);
    shaper.reset();

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };
    // Starts at -1 so that a result never stored cannot pass as zero allocations.
    std::atomic<long> allocations { -1 };
    std::thread audio ([&]
                       {
                           float l[32], r[32];
                           rxb2test::ScopedAllocationCounter counter;
                           // At least 100 blocks are processed even if the morph loop has already
                           // finished and set stop before this thread gets going.
                           for (int n = 0; ! stop.load() || n < 100; ++n)
                           {
                               for (int i = 0; i < 32; ++i)
                                   l[i] = r[i] = 200.0f * (float) std::sin (0.01 * (n * 32 + i));
                               shaper.process (l, r, 32);
                               for (int i = 0; i < 32; ++i)
                                   if (! std::isfinite (l[i]) || ! std::isfinite (r[i]))
                                       finite = false;
                           }
                           allocations = counter.count(); });

    // k % 101 sweeps the morph from 0 to 1 with both ends included, then jumps straight back to 0,
    // about 49 times over.
    for (int k = 0; k < 5000; ++k)
        shaper.setMorph ((float) (k % 101) / 100.0f);
    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_EQ (allocations.load(), 0);
}

//==============================================================================
TEST (DiodeClipper, CouplingCapacitorChargesWithTheNetworksTimeConstant)
{
    DiodeClipper clipper; // 22 k, 4.7 uF, 220 k at 44.1 kHz
    const float divider = 220000.0f / 242000.0f;
    const double tau = 4.7e-6 * 242000.0; // the capacitor sees both resistors in series

    std::vector<float> x (44100, 20.0f); // below the knees: the linear network
    clipper.process (x.data(), (int) x.size());
    // The capacitor is empty at the first sample, so the output is the bare divider, 20 * 220 /
    // 242 = 18.18. With tau at 1.137 s, one second later it has fallen to 18.18 * 0.415, about
    // 7.5.
    EXPECT_NEAR (x[0], divider * 20.0f, 1.0e-3f);
    EXPECT_NEAR (x.back(), divider * 20.0 * std::exp (-1.0 / tau), 0.01 * divider * 20.0);

    // Large signals stay within the diodes' limits, and the state within reason.
    clipper.reset();
    for (float v : hostile)
    {
        float b[32];
        for (auto& s : b)
            s = v;
        clipper.process (b, 32);
        // The output limits are checked for finite inputs only; after an infinity or NaN it is the
        // capacitor voltage that must still be finite, because the next block starts from it.
        for (float s : b)
            if (std::isfinite (v))
            {
                ASSERT_LE (s, 200.0f);
                ASSERT_GE (s, -110.0f);
            }
        ASSERT_TRUE (std::isfinite (clipper.getCapacitorVoltage()));
    }
}

//==============================================================================
TEST (TriodeSolvers, AgreeWithANodalSolutionOfTheLinearTriode)
{
    struct Case
    {
        const char* name;
        float mu, rp;
        triode::StageSolution (*solver) (float, float, float, float);
        float drop; // supply decoupling of the mu 96 stage
    };
    const Case cases[] = { { "mu 60", 60.0f, 11000.0f, triode::solveMu60, 0.0f }, { "mu 96", 96.0f, 34000.0f, triode::solveMu96, 2.0f / 300.0f } };

    for (const auto& c : cases)
        for (float supply : { 250.0f, 400.0f })
        {
            SCOPED_TRACE (c.name);
            const double rl = 100000.0, rk = 1500.0, load = 470000.0;
            const auto s = c.solver (supply, (float) rl, (float) rk, (float) load);

            // DC: KCL at plate and cathode with Ip = (mu (0 - Vk) + Vp - Vk) / rp, solved by Cramer.
            // (supply - Vp) / RL - Ip = 0 and Vk / Rk - Ip = 0.
            const double mu = c.mu, rp = c.rp;
            const double a11 = -1.0 / rl - 1.0 / rp, a12 = (mu + 1.0) / rp, b1 = -supply / rl;
            const double a21 = -1.0 / rp, a22 = 1.0 / rk + (mu + 1.0) / rp, b2 = 0.0;
            const double det = a11 * a22 - a12 * a21;
            const double vp = (b1 * a22 - a12 * b2) / det, vk = (a11 * b2 - a21 * b1) / det;
            // The drop scales with the supply: the mu 96 solver is expected 2.67 V lower at 400 V,
            // while its cathode voltage and gain get no such correction.
            EXPECT_NEAR (s.plateVoltage, vp - c.drop * supply, 1.0e-3 * supply);
            EXPECT_NEAR (s.cathodeVoltage, vk, 1.0e-4 * supply);

            // AC, grid at 1 V: plate loaded by RL || load.
            const double rac = rl * load / (rl + load);
            // A constant supply vanishes for the signal, and the 1 V grid puts mu / rp on the
            // right of both rows. The 100 k and 470 k resistors in parallel load the plate with
            // about 82.5 k.
            const double c11 = -1.0 / rac - 1.0 / rp, c12 = (mu + 1.0) / rp, d1 = mu / rp;
            const double c21 = -1.0 / rp, c22 = 1.0 / rk + (mu + 1.0) / rp, d2 = mu / rp;
            const double detAc = c11 * c22 - c12 * c21;
            const double vpAc = (d1 * c22 - c12 * d2) / detAc;
            EXPECT_NEAR (s.gain, -vpAc, 1.0e-4 * std::abs (vpAc));
        }

    // A cathode capacitor gives the bypassed gain, 1e7 / 162500 = 61.5. Without one, (mu + 1) * Rk
    // joins the denominator and the gain falls to 1e7 / 314000 = 31.8.
    EXPECT_FLOAT_EQ (triode::gain (1500.0f, 100000.0f, 1.0e-5f), 100.0f * 100000.0f / 162500.0f);
    EXPECT_FLOAT_EQ (triode::gain (1500.0f, 100000.0f, 0.0f), 100.0f * 100000.0f / (101.0f * 1500.0f + 162500.0f));
}

TEST (TriodeNetworks, RealiseTheCircuitsTransferFunctionThroughTheBilinearMap)
{
    using cd = std::complex<double>;
    const double rate = 48000.0;
    const double mu = 100.0, rp = 62500.0, rl = 100000.0, rk = 1500.0, ck = 2.2e-5;
    const double cc = 2.2e-8, rg = 1.0e6, rnext = 470000.0;

    FirstOrderSection cathode, coupling, miller;
    triode::cathodeNetwork (cathode, (float) rate, (float) mu, (float) rp, (float) rl, (float) rk, (float) ck);
    triode::couplingNetwork (coupling, (float) rate, (float) rp, (float) rl, (float) cc, (float) rg, (float) rnext);

    for (double hz : { 2.0, 10.0, 50.0, 200.0, 1000.0, 10000.0 })
    {
        SCOPED_TRACE (hz);
        // The bilinear map bends the frequency axis, so the circuit must be evaluated at the
        // warped frequency for a fair match: at this rate 10 kHz corresponds to about 11.7 kHz.
        const cd s (0.0, filtertest::warped (2.0 * M_PI * hz / rate, rate));
        // Gain of the stage with the cathode impedance Rk || 1/(s Ck), relative to the bypassed gain.
        const cd zk = 1.0 / (1.0 / rk + s * ck);
        const cd stage = (rp + rl) / (rp + rl + (mu + 1.0) * zk);
        EXPECT_NEAR (cathode.magnitudeAt ((float) hz), std::abs (stage), 1.0e-3 * std::abs (stage));

        // The plate's Thevenin source (rp || RL) into cc and the grid load rg || rnext.
        const double rout = rp * rl / (rp + rl), load = rg * rnext / (rg + rnext);
        const cd divider = load / (rout + 1.0 / (s * cc) + load);
        EXPECT_NEAR (coupling.magnitudeAt ((float) hz), std::abs (divider), 1.0e-3 * std::abs (divider) + 1.0e-6);
    }

    // No capacitor, no section.
    triode::cathodeNetwork (cathode, (float) rate, (float) mu, (float) rp, (float) rl, (float) rk, 0.0f);
    triode::couplingNetwork (coupling, (float) rate, (float) rp, (float) rl, -1.0f, (float) rg, (float) rnext);
    for (const auto& c : { cathode.getCoefficients(), coupling.getCoefficients() })
    {
        // These coefficients pass the signal unchanged. Both sections still held the networks from
        // the loop, so the calls must overwrite them and not merely return early.
        EXPECT_EQ (c.b0, 1.0f);
        EXPECT_EQ (c.b1, 0.0f);
        EXPECT_EQ (c.a1, 0.0f);
    }

    // The Miller low-pass: 3 dB down where r Cin w = 1.
    miller.setSampleRate ((float) rate);
    triode::millerLowPass (miller, 100000.0f, 60.0f);
    // The gain of 60 plus 1 multiplies the 2.4 pF: 146.4 + 2.3 = 148.7 pF, which with 100 k puts
    // the corner near 10.7 kHz.
    const double cin = 61.0 * 2.4e-12 + 2.3e-12;
    EXPECT_NEAR (miller.magnitudeAt ((float) (1.0 / (2.0 * M_PI * 100000.0 * cin))), std::sqrt (0.5), 0.02);

    const auto op = triode::operatingPoint (300.0f, 1500.0f, 100000.0f, 0.0f, 100.0f, 0);
    EXPECT_FLOAT_EQ (op.vMax, 300.0f);
    EXPECT_FLOAT_EQ (op.vMin, 1500.0f * 300.0f / 101500.0f);
    EXPECT_FLOAT_EQ (op.vBias, 101.0f * 1500.0f * 300.0f / (101.0f * 1500.0f + 100000.0f));
}

//==============================================================================
TEST (TriodeCurveStage, CurveIndexFollowsTheComponentsAndClampsHostileValues)
{
    struct Case
    {
        float plate, cathode, grid, supply;
        int set, index;
    };
    // The expected indices fit 60 curves per set: set 9 starts at 540, and set 13 runs from 780 to
    // 839. Excessive supply and grid values stop at the set's last curve (839) and values too low
    // at its first (960 for set 16). A cathode of 1820 still finds the set of 1800, but 1200 has
    // none and gives -1.
    constexpr Case cases[] = {
        { 100000, 820, 1000000, 300, 0, 29 },
        { 100000, 39000, 50000, 240, 9, 540 },
        { 150000, 2200, 250000, 440, 11, 712 },
        { 220000, 1820, 1000000, 300, 13, 809 },
        { 220000, 1800, 5.0e7f, 1000, 13, 839 },
        { 220000, 3300, -1.0e6f, 100, 16, 960 },
        { 100000, 1200, 1000000, 300, -1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.plate << " / " << c.cathode);
        const int set = TriodeCurveStage::curveSetFor (c.plate, c.cathode);
        EXPECT_EQ (set, c.set);
        if (set >= 0)
        {
            EXPECT_EQ (TriodeCurveStage::curveIndexFor (set, c.supply, c.grid), c.index);
        }
    }
}

TEST (TriodeCurveStage, BuiltInCurvesServeWithoutTheFileAndMatchTheCircuit)
{
    TriodeCurveStage stage; // no installation folder: the file is never looked for
    // 300 V falls in the 300 to 340 V step, whose curve is drawn at 320 V.
    ASSERT_TRUE (stage.load (100000.0f, 1500.0f, 1000000.0f, 300.0f));
    EXPECT_FALSE (stage.isFromFile());

    float previous = std::numeric_limits<float>::infinity();
    for (float x = -14.0f; x < stage.getTop() + 2.0f; x += 0.01f)
    {
        const float y = stage.evaluateCurve (x);
        ASSERT_TRUE (std::isfinite (y));
        ASSERT_LE (y, previous + 1.0e-3f) << "x " << x; // the plate falls as the grid rises
        previous = std::min (previous, y);
    }

    for (double x : { -10.0, -3.0, -1.0, 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (x);
        const double expected = valveref::stageOutput (100000.0, 1500.0, 1000000.0, 320.0, x);
        // The output is near 0 at rest, where a purely relative tolerance would shrink to nothing,
        // hence the fixed 0.02.
        EXPECT_NEAR (stage.evaluateCurve ((float) x), expected, 0.02 + 1.0e-3 * std::abs (expected));
    }

    // The top of the range reads the last segment, not one past it.
    EXPECT_NEAR (stage.evaluateCurve (stage.getTop()), stage.evaluateCurve (stage.getTop() + 1.0f), 1.0e-3f);

    // A pair outside the lists: no curve, the input passes.
    EXPECT_FALSE (stage.load (100000.0f, 1234.0f, 1000000.0f, 300.0f));
    // A curve was loaded successfully before, so the failed load must also stop that one from
    // being applied.
    SampleBlock b;
    b.fill (1);
    stage.process (&b, 1);
    EXPECT_EQ (b[5], 1.0f);
}

TEST (TriodeCurveStage, ReadsOnlyTheInstallationsCurveFileAndSurvivesADamagedOne)
{
    const auto data = rxb2test::buildDir().getChildFile ("data");
    if (! data.getChildFile ("tube.bin").existsAsFile())
        GTEST_SKIP() << "tube.bin not built";

    TriodeCurveStage stage;
    stage.setInstallationFolder (data.getFullPathName().toStdString());
    ASSERT_TRUE (stage.load (220000.0f, 2700.0f, 500000.0f, 400.0f, 2.2e-8f, 2.2e-5f));
    EXPECT_TRUE (stage.isFromFile());
    for (double x : { -6.0, -2.0, 0.0, 1.0 })
    {
        SCOPED_TRACE (x);
        const double expected = valveref::stageOutput (220000.0, 2700.0, 500000.0, 400.0, x);
        EXPECT_NEAR (stage.evaluateCurve ((float) x), expected, 0.02 + 1.0e-3 * std::abs (expected));
    }

    SampleBlock blocks[2];
    blocks[0].fill (2);
    blocks[1].fill (2);
    {
        rxb2test::ScopedAllocationCounter counter;
        stage.process (blocks, 2);
        const long allocations = counter.count();
        EXPECT_EQ (allocations, 0);
    }
    for (auto& b : blocks)
        for (int i = 0; i < kBlockSize; ++i)
            ASSERT_TRUE (std::isfinite (b[i]));

    // A damaged file (right magic, cut short) and a relative folder: the built-in curve serves.
    rxb2test::TempFolder temp;
    {
        // The inner scope closes the stream, so all 15 bytes are written out before the stage
        // looks for the file.
        std::ofstream f ((temp / "tube.bin").getFullPathName().toStdString(), std::ios::binary);
        f.write (valvedata::curveFileMagic, 8);
        f.write ("garbage", 7);
    }
    for (const std::string& folder : { temp.get().getFullPathName().toStdString(), std::string ("data"), std::string() })
    {
        SCOPED_TRACE (folder);
        stage.setInstallationFolder (folder);
        // The stage last served a curve from the file, so isFromFile must go back to false as
        // well.
        ASSERT_TRUE (stage.load (100000.0f, 1500.0f, 1000000.0f, 300.0f));
        EXPECT_FALSE (stage.isFromFile());
    }
}
