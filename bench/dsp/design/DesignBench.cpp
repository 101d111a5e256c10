// Cost of one filter design: the band-matched designs (the equaliser bands, redesigned on
// every control change and during glides), the section builders over polynomial roots, and the
// root finder, against the plain bilinear designs of the filter sections as the reference.

#include "dsp/design/EqBandMatching.h"
#include "dsp/design/IirDesign.h"
#include "dsp/design/PolePairing.h"
#include "dsp/design/Polynomial.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace tw::dsp;

namespace
{
    /** A frequency that moves on every call, as during a glide, so no design repeats. */
    struct Glide
    {
        float next() noexcept
        {
            // The step is a ratio, so the glide is even in pitch: from 40 Hz it takes about 8700
            // calls to pass 18000 Hz. The step comes before the return, so the first value is
            // 40.028 and not 40.
            f *= 1.0007f;
            // On the call that passes the top, 40 itself is returned. The ceiling keeps every
            // design below 22050 Hz, half the 44.1 kHz rate used here.
            if (f > 18000.0f)
                f = 40.0f;
            return f;
        }

        float f = 40.0f;
    };

    void BM_PlainPeak (benchmark::State& state)
    {
        BiquadSection s;
        // The plain section has to know its rate before any design, because designPeak is given
        // only gain, frequency and width. The matched designs below take the rate as an argument
        // instead.
        s.setSampleRate (44100.0f);
        Glide glide;
        for (auto _ : state)
        {
            s.designPeak (6.0f, glide.next(), 1.2f);
            benchmark::DoNotOptimize (s);
        }
    }

    void BM_MatchedPeak (benchmark::State& state)
    {
        BiquadSection s;
        Glide glide;
        for (auto _ : state)
        {
            // Same 6.0 and 1.2 as in BM_PlainPeak, over the same glide, so the two figures differ
            // only by the design method.
            designMatchedPeak (s, 44100.0f, 6.0f, glide.next(), 1.2f);
            benchmark::DoNotOptimize (s);
        }
    }

    void BM_MatchedShelf (benchmark::State& state)
    {
        BiquadSection s;
        Glide glide;
        for (auto _ : state)
        {
            // The gain has the opposite sign to the one in BM_MatchedLowShelf, while the last two
            // settings are the same.
            designMatchedShelf (s, 44100.0f, -8.0f, glide.next(), 0.7f, 0.9f);
            benchmark::DoNotOptimize (s);
        }
    }

    void BM_MatchedLowShelf (benchmark::State& state)
    {
        BiquadSection s;
        Glide glide;
        for (auto _ : state)
        {
            designMatchedLowShelf (s, 44100.0f, 8.0f, glide.next(), 0.7f, 0.9f);
            benchmark::DoNotOptimize (s);
        }
    }

    /** One matched biquad per numerator shape (the shape picks the table set). */
    void BM_MatchedBiquadByShape (benchmark::State& state)
    {
        BiquadSection s;
        Glide glide;
        const int shape = (int) state.range (0);
        for (auto _ : state)
        {
            // Angular frequency in radians per second. The cases below pass their coefficients
            // from the square term down to the constant, numerator first, so 1, 0.7 w, w * w
            // stands for s^2 + 0.7 w s + w^2. Polynomial further down lists the constant first.
            const float w = 6.2831855f * glide.next();
            switch (shape)
            {
                case 0: designMatchedBiquad (s, 44100.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.7f * w, w * w); break;       // high-pass
                case 1: designMatchedBiquad (s, 44100.0f, 0.0f, 0.0f, w * w, 1.0f, 0.7f * w, w * w); break;      // low-pass
                // The numerator equals the middle term of the denominator, so the analog gain is
                // exactly 1 at w. That is why both use 0.5 here while the other shapes have 0.7.
                case 2: designMatchedBiquad (s, 44100.0f, 0.0f, 0.5f * w, 0.0f, 1.0f, 0.5f * w, w * w); break;   // band-pass
                case 3: designMatchedBiquad (s, 44100.0f, 1.0f, 0.0f, w * w, 1.0f, 0.7f * w, w * w); break;      // notch
                case 4: designMatchedBiquad (s, 44100.0f, 0.0f, 2.0f * w, w * w, 1.0f, 0.7f * w, w * w); break;  // linear numerator
                case 5: designMatchedBiquad (s, 44100.0f, 1.0f, 2.0f * w, 0.0f, 1.0f, 0.7f * w, w * w); break;   // no constant
                // Reached with argument 6. The analog gain goes from w^2 / w^2 = 1 at 0 Hz to 2 at
                // the top, and no numerator term is zero.
                default: designMatchedBiquad (s, 44100.0f, 2.0f, 1.3f * w, w * w, 1.0f, 0.7f * w, w * w); break; // general
            }
            benchmark::DoNotOptimize (s);
        }
    }

    void BM_PlainBiquad (benchmark::State& state)
    {
        BiquadSection s;
        s.setSampleRate (44100.0f);
        Glide glide;
        for (auto _ : state)
        {
            const double w = 6.2831855 * glide.next();
            // The same analog filter as the general shape of BM_MatchedBiquadByShape, so this is
            // the plain reference for its argument 6.
            s.designFromAnalog (2.0, 1.3 * w, w * w, 1.0, 0.7 * w, w * w);
            benchmark::DoNotOptimize (s);
        }
    }

    void BM_FirstOrderMatch (benchmark::State& state)
    {
        Glide glide;
        for (auto _ : state)
        {
            // Built afresh in each pass, so discretise starts from the analog values and not from
            // what it left in p the last time. The cost of filling p is therefore part of the
            // figure.
            AnalogPrototype p;
            p.order = 1;
            const double w = 6.2831855 * glide.next();
            // The index is the power of s: (s + 4w) / (s + w), a gain of 4 at 0 Hz that falls to 1
            // at high frequencies.
            p.analogNumerator[0] = 4.0 * w;
            p.analogNumerator[1] = 1.0;
            p.analogDenominator[0] = w;
            p.analogDenominator[1] = 1.0;
            discretise (p, 44100.0);
            benchmark::DoNotOptimize (p);
        }
    }

    void BM_CascadeFromAnalog (benchmark::State& state)
    {
        BiquadSection biquad;
        FirstOrderSection first;
        biquad.setSampleRate (44100.0f);
        first.setSampleRate (44100.0f);
        Glide glide;
        for (auto _ : state)
        {
            const float w = 6.2831855f * glide.next();
            // Constant term first: (s^2 + 0.8 w s + w^2)(s + 3w) gives s^3 + 3.8 w s^2 + 3.4 w^2 s
            // + 3 w^3. The degree of three is what one biquad and one first-order section can hold
            // together.
            const auto den = Polynomial::multiply (Polynomial { w * w, 0.8f * w, 1.0f }, Polynomial { 3.0f * w, 1.0f });
            // The zero constant puts one root of the numerator at s = 0, so the filter blocks 0
            // Hz.
            const Polynomial num { 0.0f, 2.0f * w * w, 0.5f * w, 1.0f };
            benchmark::DoNotOptimize (designCascadeFromAnalog (biquad, first, num, den));
        }
    }

    void BM_TwoMatchedBiquads (benchmark::State& state)
    {
        BiquadSection a, b;
        a.setSampleRate (44100.0f);
        b.setSampleRate (44100.0f);
        Glide glide;
        for (auto _ : state)
        {
            const float w = 6.2831855f * glide.next();
            // Both factors have complex roots (0.25 - 4 and 9 - 16 are negative), so the
            // fourth-degree product holds two conjugate pairs, one for each section.
            Polynomial den = Polynomial::multiply (Polynomial { w * w, 0.5f * w, 1.0f }, Polynomial { 4.0f * w * w, 3.0f * w, 1.0f });
            // The zeros are a pair on the imaginary axis at w and one real zero at -2w, so the
            // numerator is one degree below the denominator.
            Polynomial num = Polynomial::multiply (Polynomial { w * w, 0.0f, 1.0f }, Polynomial { 2.0f * w, 1.0f });
            Polynomial one { 1.0f }, other { 1.0f };
            benchmark::DoNotOptimize (designTwoMatchedBiquads (b, a, num, one, den, other));
        }
    }

    void BM_Roots (benchmark::State& state)
    {
        const int degree = (int) state.range (0);
        Polynomial p { 1.0f };
        const Polynomial factors[] = { { 2.0f, 1.0f }, { 5.0f, 0.6f, 1.0f }, { 3.0f, 1.0f }, { 9.0f, 2.0f, 1.0f }, { 1.0f, 1.0f } };
        // A factor is taken only if the product stays within the asked degree. For 3 that picks
        // the first two (1 + 2), for 4 the first three (1 + 2 + 1), and for 7 all five, so each
        // registered argument is met exactly.
        for (const auto& f : factors)
            if (p.degree() + f.degree() <= degree)
                p = Polynomial::multiply (p, f);

        // One slot per root: seven is the highest degree registered below, and a larger argument
        // needs larger arrays.
        double re[7], im[7];
        for (auto _ : state)
        {
            benchmark::DoNotOptimize (p.roots (re, im));
            benchmark::DoNotOptimize (re);
        }
        // The label shows the degree really reached, which could be lower than the argument if the
        // factors did not add up to it.
        state.SetLabel ("degree " + std::to_string (p.degree()));
    }
} // namespace

BENCHMARK (BM_PlainPeak);
BENCHMARK (BM_MatchedPeak);
BENCHMARK (BM_MatchedShelf);
BENCHMARK (BM_MatchedLowShelf);
BENCHMARK (BM_PlainBiquad);
// DenseRange includes both ends, so 0 to 5 hit the named cases and 6 falls to the default. A new
// case needs a wider range here.
BENCHMARK (BM_MatchedBiquadByShape)->DenseRange (0, 6);
BENCHMARK (BM_FirstOrderMatch);
BENCHMARK (BM_CascadeFromAnalog);
BENCHMARK (BM_TwoMatchedBiquads);
BENCHMARK (BM_Roots)->Arg (3)->Arg (4)->Arg (7);
