// The product's sound measured from outside: the setup's parameters in, its audio out, each
// behaviour against the delay model's own formulas (levels, sweep, regeneration, Age).
#include "dsp/dynamics/Clipper.h"
#include "product/engine/Setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <utility>
#include <vector>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 32;
    constexpr int settleSamples = 700 * block; // a fade out and in, and every gain settled
    const double twoPi = 2.0 * std::acos (-1.0);

    using Channels = std::vector<std::vector<float>>;

    qx::ParameterKey key (const char* name) { return qx::ParameterKey (0, name); }

    /** Tap n's (1 to 6) delay in samples per unit of delay base at 48 kHz, Quantize 0. */
    double tapTime (int n)
    {
        static const double pattern[] = { 397, 663, 1195, 1727, 2791, 3330 };
        return pattern[n - 1] * rate / 300000.0;
    }

    double db (double ratio) { return 20.0 * std::log10 (ratio); }

    //==============================================================================
    /** The product's setup at 48 kHz with stereo outputs and one or two inputs, driven by its
        parameter names, processed in 32-sample host blocks. */
    struct Product
    {
        explicit Product (int inputs = 2) : numInputs (inputs)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (inputs == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
            setup.setBusesLayout (layout);
            setup.setSampleRate ((float) rate);
        }

        void set (const char* name, float plain) { setup.setParameterPlainValue (key (name), plain); }
        void choose (const char* name, int index) { setup.setParameterIndexValue (key (name), index); }
        void turn (const char* name, bool on) { setup.setParameterBoolValue (key (name), on); }

        /** Only the wet path at 100 %, a steady delay (no sweep, no rate variation), Age 0 % (no
            waveshaper) and only the given taps (1 to 6) of both lines on: the left line's on the
            left bus, the right line's on the right. */
        void wetOnly (std::initializer_list<int> taps)
        {
            set ("dry_left", 0.0f);
            set ("dry_right", 0.0f);
            set ("wet_left", 100.0f);
            set ("wet_right", 100.0f);
            set ("delay_mix", 0.0f);
            set ("delay_sweep_mode", 0.0f);
            set ("age", 0.0f);

            for (int n = 1; n <= 6; ++n)
            {
                const bool on = std::find (taps.begin(), taps.end(), n) != taps.end();

                for (const char* side : { "L", "R" })
                {
                    const auto tap = juce::String (n) + side;
                    setup.setParameterBoolValue (key (("tap_assign_" + tap).toRawUTF8()), juce::String (side) == "R");
                    setup.setParameterBoolValue (key (("tap_power_" + tap).toRawUTF8()), on);
                }
            }
        }

        /** Renders the input (one vector per input channel) after `settleSamples` of silence; the
            outputs cover the input's span only. */
        Channels render (const Channels& in)
        {
            const auto length = in[0].size();
            const auto total = (size_t) settleSamples + (length + block - 1) / block * block;
            Channels padded ((size_t) numInputs, std::vector<float> (total, 0.0f));
            Channels out (2, std::vector<float> (total, 0.0f));

            for (size_t c = 0; c < padded.size(); ++c)
                std::copy (in[c].begin(), in[c].end(), padded[c].begin() + settleSamples);

            for (size_t pos = 0; pos < total; pos += block)
            {
                const float* ins[2] = { padded[0].data() + pos, padded.back().data() + pos };
                float* outs[2] = { out[0].data() + pos, out[1].data() + pos };
                setup.process (outs, ins, block);
            }

            for (auto& channel : out)
            {
                channel.erase (channel.begin(), channel.begin() + settleSamples);
                channel.resize (length);
            }

            return out;
        }

        ::Setup setup;
        int numInputs;
    };

    //==============================================================================
    // Signals and measurements.

    std::vector<float> silence (size_t length) { return std::vector<float> (length, 0.0f); }

    /** Sines of the given frequencies and amplitudes, summed. */
    std::vector<float> tones (size_t length, std::initializer_list<std::pair<double, double>> parts)
    {
        std::vector<float> v (length, 0.0f);

        for (size_t i = 0; i < length; ++i)
            for (const auto& [f, a] : parts)
                v[i] += (float) (a * std::sin (twoPi * f * (double) i / rate));

        return v;
    }

    /** The amplitude of frequency f in x[from, from + count) (count a whole number of its periods). */
    double amplitudeAt (const std::vector<float>& x, double f, size_t from, size_t count)
    {
        std::complex<double> sum;

        for (size_t i = from; i < from + count; ++i)
            sum += (double) x[i] * std::polar (1.0, -twoPi * f * (double) i / rate);

        return 2.0 * std::abs (sum) / (double) count;
    }

    double energy (const std::vector<float>& x, double from, double to)
    {
        double e = 0.0;

        for (auto i = (size_t) std::max (0.0, from); i < (size_t) std::min ((double) x.size(), to); ++i)
            e += (double) x[i] * x[i];

        return e;
    }

    /** The time (samples, parabolic interpolation) of the largest positive sample in [from, to). */
    double peakTime (const std::vector<float>& x, double from, double to)
    {
        auto best = (size_t) std::max (1.0, from);

        for (auto i = best; i < (size_t) std::min ((double) x.size() - 1, to); ++i)
            if (x[i] > x[best])
                best = i;

        const double a = x[best - 1], b = x[best], c = x[best + 1];
        const double curvature = a - 2.0 * b + c;
        return (double) best + (curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0);
    }

    //==============================================================================
    // The wet path's filters, from their analog prototypes (plain bilinear: evaluated at the
    // pre-warped frequency).

    double prototypeGain (double b2, double b1, double b0, double a2, double a1, double a0, double f)
    {
        const double w = 2.0 * rate * std::tan (twoPi * f / (2.0 * rate));
        return std::abs (std::complex<double> (b0 - b2 * w * w, b1 * w))
             / std::abs (std::complex<double> (a0 - a2 * w * w, a1 * w));
    }

    /** The low-pass before the saturation at Age a (-1 to 1, i.e. 0 to 100 %). */
    double preLowPassGain (double a, double f)
    {
        const double w1 = 59639.996 * std::pow (2.1, -a);
        const double d1 = a > 0.0 ? 2.0 / 3.0 : 1.0 / (0.7 * a + 1.5);
        return prototypeGain (0, 0, w1 * w1, 1, d1 * w1, w1 * w1, f);
    }

    /** The low-pass after the saturation at Age a. */
    double postLowPassGain (double a, double f)
    {
        const double w2 = 66601.766 * std::pow (2.1, -a);
        return prototypeGain (0, 0, w2 * w2, 1, 1.6666666 * w2, w2 * w2, f);
    }

    double lowPassesGain (double a, double f) { return preLowPassGain (a, f) * postLowPassGain (a, f); }

    /** The regeneration high cut at its normalised setting h. */
    double regenHiCutGain (double h, double f)
    {
        const double u = 1.0 - h;
        const double e = ((std::pow (15.0, u) - 1.0) / 14.0 * 0.98 + 0.01) * 810000.0;
        const double R = 820000.0 - e;
        double k = 1.0 - 0.4 * u;

        if (h < 0.1)
            k *= 3.0 * h + 0.7;

        return prototypeGain (0, k * (4 * e + 0.0002 * R * e), k * 20000 * (R + e),
                              1.08e-9 * R * e, 4.108 * R + 0.108 * e + 0.0002 * R * e, 20000 * (R + e), f);
    }

    double highPassGain (double corner, double f) { return prototypeGain (0, 1, 0, 0, 1, twoPi * corner, f); }
}

//==============================================================================
TEST (ProductSound, EachLevelControlMovesItsOwnChannelOnTheDryAndTheWetPath)
{
    // A small impulse into each input (the right one later), through tap 6 of each line at a
    // steady 532.8 samples; dry measured at the impulse, wet as the echo's energy.
    constexpr size_t leftAt = 1000, rightAt = 5000, length = 9000;
    const double echo = tapTime (6);
    constexpr float amplitude = 0.01f;

    struct Setting
    {
        const char* name;
        float value;
    };

    struct Case
    {
        const char* name;
        int inputs;
        bool monoSend; // "Input Mode" Mono
        std::vector<Setting> settings;
        double dryLeft, dryRight, wetLeft, wetRight; // dB against 100 %, 0 dB
    };

    const double half = db (0.5);
    const Case cases[] = {
        { "In Level +6 dB", 2, false, { { "in_level", 6 } }, 6, 6, 6, 6 },
        { "Output Level -12 dB", 2, false, { { "out_level", -12 } }, -12, -12, -12, -12 },
        { "Dry Left 50 %", 2, false, { { "dry_left", 50 } }, half, 0, 0, 0 },
        { "Dry Right 25 %", 2, false, { { "dry_right", 25 } }, 0, db (0.25), 0, 0 },
        { "Wet Left 50 %", 2, false, { { "wet_left", 50 } }, 0, 0, half, 0 },
        { "Wet Right 10 %", 2, false, { { "wet_right", 10 } }, 0, 0, 0, -20 },
        { "combined", 2, false, { { "in_level", -10 }, { "out_level", 4 }, { "dry_left", 50 }, { "wet_right", 50 } }, -6 + half, -6, -6, -6 + half },
        { "Input Mode Mono halves each send, not the dry", 2, true, {}, 0, 0, half, half },
        { "mono input, Dry Right 50 %, Wet Left 25 %", 1, false, { { "dry_right", 50 }, { "wet_left", 25 } }, 0, half, db (0.25), 0 },
        { "mono input, In Level -20 dB, Output Level +18 dB", 1, false, { { "in_level", -20 }, { "out_level", 18 } }, -2, -2, -2, -2 },
    };

    // Dry left, dry right, wet left, wet right of a run.
    auto measure = [&] (int inputs, bool monoSend, const std::vector<Setting>& settings)
    {
        Product product (inputs);
        product.wetOnly ({ 6 });
        product.set ("dry_left", 100.0f);
        product.set ("dry_right", 100.0f);
        product.set ("delay_fixed", 5.0f); // one unit of base: tap 6 at 532.8 samples
        product.turn ("input_mode", ! monoSend);

        for (const auto& s : settings)
            product.set (s.name, s.value);

        Channels in { silence (length) };
        in[0][leftAt] = amplitude;

        if (inputs == 2)
        {
            in.push_back (silence (length));
            in[1][rightAt] = amplitude;
        }

        const auto out = product.render (in);
        const auto right = inputs == 2 ? rightAt : leftAt;
        auto wet = [&] (const std::vector<float>& x, size_t at)
        { return std::sqrt (energy (x, (double) at + echo - 64, (double) at + echo + 400)); };

        return std::array<double, 4> { std::abs (out[0][leftAt]), std::abs (out[1][right]),
                                       wet (out[0], leftAt), wet (out[1], right) };
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto base = measure (c.inputs, false, {});
        const auto result = measure (c.inputs, c.monoSend, c.settings);
        const double expected[] = { c.dryLeft, c.dryRight, c.wetLeft, c.wetRight };
        const char* what[] = { "dry left", "dry right", "wet left", "wet right" };

        for (int i = 0; i < 4; ++i)
        {
            ASSERT_GT (base[(size_t) i], 1.0e-4) << what[i];
            EXPECT_NEAR (db (result[(size_t) i] / base[(size_t) i]), expected[i], 0.05) << what[i];
        }
    }
}

//==============================================================================
TEST (ProductSound, TheSweepMovesTheDelayAroundItsControlValueAtTheSweepRate)
{
    // Clicks every 1024 samples through one tap; each echo's arrival gives the tap's delay at
    // that moment. The control value is 2.5u + 3 with u the soft-limited sine (limit 0.8, knee
    // 0.5), smoothed at 3 Hz (block rate), mixed with the fixed base in Standard and added to
    // the base in Wide and Sync; the sweep's
    // rate is the plain "Delay Sweep" value, which "Delay Sweep Mode" varies.
    constexpr int spacing = 1024;
    const double blockRate = rate / block;

    // The swing of u after the smoother: the soft-limited sine at `hz`, one value per block,
    // through a bilinear one-pole low-pass at 3 Hz; half its peak-to-peak over whole cycles.
    auto smoothedSwing = [&] (double hz)
    {
        tw::dsp::Clipper clipper;
        clipper.setup (0.8f, -0.8f, 1, 0.5f, -0.5f);
        const double k = std::tan (M_PI * 3.0 / blockRate), b = k / (1.0 + k), a = (k - 1.0) / (k + 1.0);
        double x1 = 0.0, y1 = 0.0, lo = 0.0, hi = 0.0;
        const auto blocks = (int) (4.0 * blockRate / hz);

        for (int i = 0; i < 2 * blocks; ++i)
        {
            const double x = clipper.shape ((float) std::sin (twoPi * hz * i / blockRate));
            const double y = b * (x + x1) - a * y1;
            x1 = x;
            y1 = y;
            if (i >= blocks)
            {
                lo = std::min (lo, y);
                hi = std::max (hi, y);
            }
        }

        return (hi - lo) / 2.0;
    };

    struct Case
    {
        const char* name;
        int mode;        // Standard, Wide, Sync
        float fixed;     // "Delay Fixed": base 6 - fixed
        float mix;       // "Delay Mix", %
        float sweepHz;   // "Delay Sweep"
        float sweepMode; // "Delay Sweep Mode", %
        int division;    // "Delay Division" index (Sync)
        int tap;
        double seconds;
    };

    const Case cases[] = {
        { "Standard, Mix 100 %", 0, 5.0f, 100.0f, 1.0f, 0.0f, 0, 1, 3.3 },
        { "Standard, Mix 50 % keeps half the fixed base", 0, 1.0f, 50.0f, 0.5f, 0.0f, 0, 1, 6.3 },
        { "Wide, Mix 30 %", 1, 5.0f, 30.0f, 1.0f, 0.0f, 0, 1, 3.3 },
        { "Sync 120 BPM 1/8, Mix 20 %, tap 6", 2, 1.0f, 20.0f, 1.0f, 0.0f, 3, 6, 3.3 },
        { "Sweep Mode 100 % varies the sweep rate", 0, 5.0f, 100.0f, 2.0f, 100.0f, 0, 1, 4.3 },
    };

    auto clicks = [&] (double seconds)
    {
        auto v = silence ((size_t) (seconds * rate));
        for (size_t i = 0; i < v.size(); i += spacing)
            v[i] = 0.05f;
        return v;
    };

    auto setUp = [] (Product& product, int tap)
    {
        product.wetOnly ({ tap });
        product.choose ("regen_tap", 3); // tap 6 (the Sync base is measured from it)
    };

    // The filters' delay on a click, from a steady tap 1 at one unit of base (63.52 samples).
    double offset;
    {
        Product product;
        setUp (product, 1);
        product.set ("delay_fixed", 5.0f);
        const auto out = product.render ({ clicks (0.1), silence ((size_t) (0.1 * rate)) });
        offset = peakTime (out[0], 0, 200) - tapTime (1);
        ASSERT_LT (std::abs (offset), 8.0);
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Product product;
        setUp (product, c.tap);
        product.choose ("delay_mode", c.mode);
        product.choose ("delay_synced", c.division);
        product.set ("delay_fixed", c.fixed);
        product.set ("delay_mix", c.mix);
        product.set ("delay_sweep", c.sweepHz);
        product.set ("delay_sweep_mode", c.sweepMode);

        const double fixedBase = 6.0 - c.fixed, m = c.mix / 100.0;
        const double base = c.mode == 0   ? (1.0 - m) * fixedBase
                          : c.mode == 1 ? 30.0 * fixedBase
                                        : 0.125 * 240.0 * rate / 120.0 / tapTime (6);
        const bool steady = c.sweepMode == 0.0f;
        const double centre = tapTime (c.tap) * (base + 3.0 * m);
        const double halfSwing = tapTime (c.tap) * 2.5 * m * smoothedSwing (c.sweepHz);

        const auto in = clicks (c.seconds);
        const auto out = product.render ({ in, silence (in.size()) });

        // The delay over time: (time, delay) of each click's echo.
        std::vector<std::pair<double, double>> delay;
        for (size_t at = 0; at + (size_t) (centre + halfSwing + 64) < in.size(); at += spacing)
        {
            const double t = peakTime (out[0], (double) at + centre - halfSwing - 48, (double) at + centre + halfSwing + 48);
            delay.emplace_back (t, t - (double) at - offset);
        }

        ASSERT_GT (delay.size(), 20u);
        double lo = 1.0e9, hi = -1.0e9;
        for (const auto& [t, d] : delay)
        {
            lo = std::min (lo, d);
            hi = std::max (hi, d);
        }

        EXPECT_NEAR ((hi + lo) / 2.0, centre, 1.0);

        // Rising crossings of the centre: the sweep's cycles.
        std::vector<double> crossings;
        for (size_t i = 1; i < delay.size(); ++i)
        {
            const double a = delay[i - 1].second - (hi + lo) / 2.0, b = delay[i].second - (hi + lo) / 2.0;
            if (a < 0.0 && b >= 0.0)
                crossings.push_back (delay[i - 1].first + (delay[i].first - delay[i - 1].first) * a / (a - b));
        }

        ASSERT_GE (crossings.size(), 3u);
        double shortest = 1.0e9, longest = 0.0;
        for (size_t i = 1; i < crossings.size(); ++i)
        {
            shortest = std::min (shortest, crossings[i] - crossings[i - 1]);
            longest = std::max (longest, crossings[i] - crossings[i - 1]);
        }

        if (steady)
        {
            EXPECT_NEAR ((hi - lo) / 2.0, halfSwing, 0.005 * halfSwing + 0.5);
            const double hz = (double) (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
            EXPECT_NEAR (hz, c.sweepHz, 0.01 * c.sweepHz);
            EXPECT_LT (longest / shortest, 1.03);
        }
        else
        {
            // The rate moves by up to 250^0.16 either way (0.83 to 4.8 Hz around 2 Hz).
            EXPECT_GT (longest / shortest, 2.0);
            EXPECT_LT (longest / shortest, std::pow (250.0, 0.32));
        }
    }
}

//==============================================================================
TEST (ProductSound, TheEchoTrainRepeatsAtTheRegenTapAndDecaysByTheRegenerationGain)
{
    // A short 1 kHz burst; each repeat of the regeneration tap's echo comes one tap delay plus
    // one block (32 samples) after the last and is quieter by the loop's gain: 0.7 x "Regen
    // Level", times in Verb the tap-sum normaliser N = S^-0.4 (S = half the taps on) on the wet
    // mix and again on the gain (N^0.84 in Standard; N^0.5 and 4 x Mix + 0.8 in Wide, whose
    // sides feed each other at -0.3), times the regeneration high cut and the wet colour.
    constexpr double burstHz = 1000.0;
    constexpr size_t burstLength = 256, burstAt = 512;
    const double n2 = std::pow (2.0, -0.4); // N with two taps per line on

    struct Case
    {
        const char* name;
        int stereoMode; // Mono, Cross, Verb
        int delayMode;  // Standard, Wide
        std::initializer_list<int> taps;
        float level;    // "Regen Level", %
        int regenTap;   // index: taps 1, 3, 4, 6
        int tap;        // the regeneration tap
        bool centred;   // the burst in both inputs, else only the left
        double gain;    // per repeat, before the high cut and the colour
        int sides;      // 0 stays left, 1 alternates, 2 both
    };

    const Case cases[] = {
        { "Mono, level 50 %, tap 6", 0, 0, { 6 }, 50.0f, 3, 6, false, 0.35, 0 },
        { "Mono, level 100 %, tap 4", 0, 0, { 4 }, 100.0f, 2, 4, false, 0.7, 0 },
        { "Cross, level 80 %, tap 6", 1, 0, { 6 }, 80.0f, 3, 6, false, 0.56, 1 },
        { "Verb, one tap per line", 2, 0, { 6 }, 100.0f, 3, 6, false, 0.7, 1 },
        { "Verb, two taps per line", 2, 0, { 1, 6 }, 100.0f, 3, 6, false, 0.7 * n2 * std::pow (n2, 0.84), 1 },
        { "Verb, Wide, two taps per line", 2, 1, { 1, 6 }, 100.0f, 3, 6, true, 0.7 * n2 * std::sqrt (n2) * 0.8 * 0.7, 2 },
    };

    std::vector<float> burst (burstLength);
    for (size_t i = 0; i < burstLength; ++i)
        burst[i] = (float) (0.02 * std::sin (twoPi * burstHz * (double) i / rate)
                            * 0.5 * (1.0 - std::cos (twoPi * (double) i / (double) burstLength)));

    // The loop's magnitude at f (high cut at its top, Age 0 %: 28 Hz high-pass and low-passes),
    // and the burst's spectrum, to weigh it with.
    auto loop = [] (double f) { return regenHiCutGain (1.0, f) * highPassGain (28.0, f) * lowPassesGain (-1.0, f); };
    std::vector<std::pair<double, double>> spectrum; // (f, |X(f)|^2)
    for (double f = 25.0; f < 8000.0; f += 25.0)
    {
        std::complex<double> x;
        for (size_t i = 0; i < burstLength; ++i)
            x += (double) burst[i] * std::polar (1.0, -twoPi * f * (double) i / rate);
        spectrum.emplace_back (f, std::norm (x));
    }

    // Energy of repeat k + 1 over repeat k, from the loop alone.
    auto loopRatio = [&] (int k)
    {
        double next = 0.0, now = 0.0;
        for (const auto& [f, e] : spectrum)
        {
            now += e * std::pow (loop (f), 2.0 * k);
            next += e * std::pow (loop (f), 2.0 * (k + 1));
        }
        return next / now;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Product product;
        product.wetOnly (c.taps);
        product.choose ("delay_mode", c.delayMode);
        product.set ("delay_fixed", c.delayMode == 0 ? 1.0f : 5.0f); // base 5 in Standard, 30 in Wide
        product.turn ("regen_power", true);
        product.set ("regen_level", c.level);
        product.set ("regen_hicut", 10000.0f);
        product.choose ("regen_tap", c.regenTap);
        product.choose ("regen_stereo_mode", c.stereoMode);

        const double d = tapTime (c.tap) * (c.delayMode == 0 ? 5.0 : 30.0);
        constexpr int repeats = 3;
        const auto length = (size_t) (burstAt + burstLength + (repeats + 1) * (d + 32) + 512);
        Channels in { silence (length), silence (length) };
        std::copy (burst.begin(), burst.end(), in[0].begin() + burstAt);
        if (c.centred)
            std::copy (burst.begin(), burst.end(), in[1].begin() + burstAt);

        const auto out = product.render (in);

        // Each repeat's energy per side, and its centre in time.
        struct Repeat
        {
            double left, right, centre;
        };
        std::vector<Repeat> train;
        for (int k = 0; k < repeats; ++k)
        {
            const double expected = (double) burstAt + burstLength / 2.0 + d + k * (d + 32.0);
            const double from = expected - 220.0, to = expected + 220.0;
            double weighted = 0.0, sum = 0.0;
            for (auto i = (size_t) from; i < (size_t) to; ++i)
            {
                const double e = (double) out[0][i] * out[0][i] + (double) out[1][i] * out[1][i];
                weighted += e * (double) i;
                sum += e;
            }
            ASSERT_GT (sum, 0.0) << "repeat " << k;
            train.push_back ({ energy (out[0], from, to), energy (out[1], from, to), weighted / sum });
        }

        for (int k = 0; k + 1 < repeats; ++k)
        {
            SCOPED_TRACE ("repeat " + std::to_string (k + 1));
            const auto& now = train[(size_t) k];
            const auto& next = train[(size_t) k + 1];
            const double spacing = next.centre - now.centre;
            EXPECT_GE (spacing, d + 32.0 - 2.0);
            EXPECT_LE (spacing, d + 32.0 + 12.0);

            const double measured = 10.0 * std::log10 ((next.left + next.right) / (now.left + now.right));
            const double expected = db (c.gain) + 10.0 * std::log10 (loopRatio (k));
            EXPECT_NEAR (measured, expected, 0.3);

            // Which side the repeat comes out on.
            const bool onRight = c.sides == 1 && (k + 1) % 2 == 1;
            if (c.sides == 2)
                EXPECT_NEAR (10.0 * std::log10 (next.left / next.right), 0.0, 0.1);
            else if (onRight)
                EXPECT_GT (next.right, 100.0 * next.left);
            else
                EXPECT_GT (next.left, 100.0 * next.right);
        }
    }
}

//==============================================================================
namespace
{
    /** The left wet output's amplitude at each of `measured` while steady tones play into both
        inputs through tap 6 at "Age" `age` % (after 0.3 s, so the compressor has settled). */
    std::vector<double> wetAmplitudes (float age, std::initializer_list<std::pair<double, double>> parts,
                                       std::initializer_list<double> measured)
    {
        constexpr size_t window = 4800; // 0.1 s: whole periods of every frequency used
        const auto length = (size_t) (0.3 * rate) + window;
        Product product;
        product.wetOnly ({ 6 });
        product.set ("delay_fixed", 5.0f);
        product.set ("age", age);
        const auto tone = tones (length, parts);
        const auto out = product.render ({ tone, tone });

        std::vector<double> result;
        for (const double f : measured)
            result.push_back (amplitudeAt (out[0], f, length - window, window));
        return result;
    }

    /** The saturation's first two harmonics for a sine of amplitude `in` at Age a (-1 to 1):
        y = x + A x^2 ((0.005x + 0.04)x + 0.1), A = (a + 1) x 2.5; and its peak once its mean is
        removed. */
    struct Harmonics
    {
        double first, second, peak;
    };

    Harmonics saturate (double in, double a)
    {
        const double A = (a + 1.0) * 2.5;
        constexpr int steps = 4096;
        std::vector<double> y (steps);
        std::complex<double> h1, h2;
        double mean = 0.0;

        for (int i = 0; i < steps; ++i)
        {
            const double theta = twoPi * i / steps;
            const double x = in * std::sin (theta);
            y[(size_t) i] = x + A * x * x * ((0.005 * x + 0.04) * x + 0.1);
            h1 += y[(size_t) i] * std::polar (1.0, -theta);
            h2 += y[(size_t) i] * std::polar (1.0, -2.0 * theta);
            mean += y[(size_t) i] / steps;
        }

        double peak = 0.0;
        for (const double v : y)
            peak = std::max (peak, std::abs (v - mean));

        return { 2.0 * std::abs (h1) / steps, 2.0 * std::abs (h2) / steps, peak };
    }

    double ageOf (float percent) { return 2.0 * percent / 100.0 - 1.0; }
}

TEST (ProductSound, AgeMovesTheWetLowPassCorners)
{
    // Quiet tones (linear); each frequency against 500 Hz, at Age 50 and 100 % against Age 0 %:
    // the part of the wet path that Age does not change drops out.
    const std::initializer_list<double> frequencies = { 500.0, 2000.0, 5000.0, 9000.0, 13000.0 };
    auto response = [&] (float age)
    {
        return wetAmplitudes (age, { { 500.0, 0.004 }, { 2000.0, 0.004 }, { 5000.0, 0.004 }, { 9000.0, 0.004 }, { 13000.0, 0.004 } },
                              frequencies);
    };

    const auto young = response (0.0f);

    for (const float age : { 50.0f, 100.0f })
    {
        const auto measured = response (age);
        size_t i = 0;

        for (const double f : frequencies)
        {
            SCOPED_TRACE ("Age " + std::to_string ((int) age) + " %, " + std::to_string ((int) f) + " Hz");
            const double expected = db (lowPassesGain (ageOf (age), f) / lowPassesGain (ageOf (age), 500.0))
                                  - db (lowPassesGain (-1.0, f) / lowPassesGain (-1.0, 500.0));
            const double got = db (measured[i] / measured[0]) - db (young[i] / young[0]);
            EXPECT_NEAR (got, expected, 0.15);
            ++i;
        }
    }
}

TEST (ProductSound, AgeSaturatesTheWetPathMoreTheLouderItIs)
{
    // A 1 kHz tone: the saturation's second harmonic against the fundamental, at two levels.
    struct Case
    {
        float age;
        double amplitude;
    };
    const Case cases[] = { { 0.0f, 0.2 }, { 50.0f, 0.05 }, { 50.0f, 0.2 }, { 100.0f, 0.05 }, { 100.0f, 0.2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("Age " + std::to_string ((int) c.age) + " %, amplitude " + std::to_string (c.amplitude));
        const auto h = wetAmplitudes (c.age, { { 1000.0, c.amplitude } }, { 1000.0, 2000.0 });
        const double got = db (h[1] / h[0]);
        const double a = ageOf (c.age);

        if (c.age == 0.0f)
        {
            EXPECT_LT (got, -60.0); // no waveshaper at Age 0 %
            continue;
        }

        // The low-pass before the saturation sets its input; the one after weighs the harmonics.
        const auto s = saturate (c.amplitude * preLowPassGain (a, 1000.0), a);
        EXPECT_NEAR (got, db (s.second / s.first * postLowPassGain (a, 2000.0) / postLowPassGain (a, 1000.0)), 0.5);
    }
}

TEST (ProductSound, AgeSetsTheCompressorsRatioAndLevel)
{
    // A quiet 1 kHz tone stays below the compressor's threshold: Age moves only its output level
    // (1.5a - 8 dB). A loud one is reduced where the feedback law settles: the peak after the
    // gain, p e^-s (p the saturated tone's peak after the detector's 200 Hz high-pass and the
    // 9 dB input gain), meets the threshold (-9 dB) plus s / (1 + 4 Ratio / 10), Ratio = a + 3.
    constexpr double quiet = 0.01, loud = 0.3;
    const double threshold = std::pow (10.0, -9.0 / 20.0), inputGain = std::pow (10.0, 9.0 / 20.0);
    const double detectorHighPass = highPassGain (200.0, 1000.0);

    auto fundamental = [] (float age, double amplitude)
    { return wetAmplitudes (age, { { 1000.0, amplitude } }, { 1000.0 })[0] / amplitude; };

    const double youngQuiet = fundamental (0.0f, quiet);

    for (const float age : { 0.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE ("Age " + std::to_string ((int) age) + " %");
        const double a = ageOf (age);
        const double quietGain = fundamental (age, quiet);

        const double level = db (quietGain / youngQuiet) - db (lowPassesGain (a, 1000.0) / lowPassesGain (-1.0, 1000.0));
        EXPECT_NEAR (level, 1.5 * (a + 1.0), 0.1);

        const auto s = saturate (loud * preLowPassGain (a, 1000.0), a);
        const double p = s.peak * postLowPassGain (a, 1000.0) * detectorHighPass * inputGain;
        const double slope = 1.0 + 4.0 * (a + 3.0) / 10.0;
        double lo = 0.0, hi = 5.0; // p e^-s - threshold - s / slope falls with s
        for (int i = 0; i < 60; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            (p * std::exp (-mid) - threshold - mid / slope > 0.0 ? lo : hi) = mid;
        }

        const double reduction = db (quietGain / fundamental (age, loud)) + db (s.first / (loud * preLowPassGain (a, 1000.0)));
        EXPECT_NEAR (reduction, db (std::exp (lo)), 0.3);
    }
}
