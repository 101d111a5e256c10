/*
 * Small control-rate state machines and pure helpers that an owner drives from its own loop. The
 * solo and mute setters funnel into one recomputation of derived flags, which the queries then
 * read. The envelope code only prepares a stage: it leaves level, counter and increment for the
 * owner to apply, and an empty stage falls through to the next. The ramp and the countdown advance
 * by one step per call, while the tapers, length search and clamp keep no state. The fade wait
 * polls an atomic level and blocks its caller for a bounded time.
 */
#include "dsp/control/ControlUtilities.h"

#include "dsp/util/SystemServices.h"

#include <algorithm>
#include <cmath>

namespace tw::dsp
{
    //==============================================================================
    BandSoloMute::BandSoloMute() noexcept
    {
        // The effective flags start zeroed, so without this call every band would read as silent.
        update();
    }

    void BandSoloMute::setMute (int band, bool on) noexcept
    {
        if (band >= 0 && band < numBands)
            mute[static_cast<size_t> (band)] = on ? 1 : 0;

        update();
    }

    void BandSoloMute::setSolo (int band, bool on) noexcept
    {
        if (band >= 0 && band < numBands)
            solo[static_cast<size_t> (band)] = on ? 1 : 0;

        update();
    }

    void BandSoloMute::update() noexcept
    {
        anySolo = std::any_of (solo.begin(), solo.end(), [] (uint8_t s)
                               { return s != 0; });

        for (size_t i = 0; i < effective.size(); ++i)
        {
            // Mute wins over solo, yet a muted band's solo still counts in anySolo. With band 2
            // both soloed and muted and no other solo, all nine bands are silent: stateOf gives 0
            // for band 2 and 1 for each unmuted band.
            uint8_t audible = anySolo ? solo[i] : 1;

            if (mute[i] != 0)
                audible = 0;

            effective[i] = audible;
        }
    }

    bool BandSoloMute::isAudible (int band) const noexcept
    {
        return band >= 0 && band < numBands && effective[static_cast<size_t> (band)] != 0;
    }

    int BandSoloMute::stateOf (int band) const noexcept
    {
        if (band < 0 || band >= numBands)
            return 0;

        const auto i = static_cast<size_t> (band);

        if (effective[i] != 0)
            return 2;

        return mute[i] != 0 ? 0 : 1;
    }

    //==============================================================================
    namespace
    {
        inline float powerOf (double base, float x) noexcept
        {
            return static_cast<float> (std::pow (base, static_cast<double> (x)));
        }
    }

    // The curve bends low: x = 0.5 gives (3.873 - 1) / 14, about 0.205, and its bounded form about
    // 0.211.
    float taperExp15 (float x) noexcept { return (powerOf (15.0, x) - 1.0f) / 14.0f; }
    float taperExp15Bounded (float x) noexcept { return 0.98f * (powerOf (15.0, x) - 1.0f) / 14.0f + 0.01f; }
    float taperExp30 (float x) noexcept { return (powerOf (30.0, x) - 1.0f) / 29.0f; }
    float taperExp30Bounded (float x) noexcept { return 0.98f * (powerOf (30.0, x) - 1.0f) / 29.0f + 0.01f; }
    float taperBound (float x) noexcept { return 0.98f * x + 0.01f; }

    //==============================================================================
    void EnvelopeGenerator::start() noexcept
    {
        if (initialLength <= 0)
        {
            startDelay();
            return;
        }

        stage = initial;
        level = -0.666f;
        counter = initialLength;
        // A factor, not an addend: with a length of 3 it is 0.1, so three multiplications take
        // -0.666 to -0.000666.
        increment = static_cast<float> (std::pow (10.0, -3.0 / initialLength));
    }

    void EnvelopeGenerator::startDelay() noexcept
    {
        if (delayLength <= 0)
        {
            startAttack();
            return;
        }

        stage = delay;
        level = 0.0f;
        increment = 0.0f;
        counter = delayLength;
    }

    void EnvelopeGenerator::startAttack() noexcept
    {
        if (attackLength <= 0)
        {
            startSustain();
            return;
        }

        stage = attack;
        level = 0.0f;
        counter = attackLength;
        increment = peak / static_cast<float> (attackLength);
    }

    void EnvelopeGenerator::startSustain() noexcept
    {
        stage = sustain;
        level = peak;
        increment = 0.0f;
        counter = 100000000;
    }

    void EnvelopeGenerator::startRelease() noexcept
    {
        if (releaseLength <= 0)
        {
            stage = release;
            finish();
            return;
        }

        stage = release;
        counter = releaseLength;
        // Starts from the current level, so a release during the attack does not jump: from 0.5
        // over 100 steps the increment is -0.015.
        increment = (-1.0f - level) / static_cast<float> (releaseLength);
    }

    void EnvelopeGenerator::finish() noexcept
    {
        level = -1.0f;
        increment = 0.0f;
        counter = 100000000;
    }

    //==============================================================================
    float LinearRamp::step() noexcept
    {
        // This equals 1600 / time, so a time of 160000 crosses the range in about 100 steps.
        const float stepSize = 1.0f / (time * 0.02f / 32.0f);

        if (state == falling)
        {
            value -= stepSize;

            if (! (value > 0.0f)) // also catches NaN from a zero time
                value = 0.0f;
        }
        else if (state == rising)
        {
            value += stepSize;

            if (! (value < 1.0f))
            {
                value = 1.0f;
                state = idle;
            }
        }

        return value;
    }

    int HoldCounter::step() noexcept
    {
        if (count > 0)
            --count;

        // Tested after the decrement, so a count of 1 with state 1 reaches state 2 in this same
        // call. A negative count changes nothing.
        if (count == 0 && state != 0)
            state = 2;

        return count;
    }

    int LinearMap::apply (int a) noexcept
    {
        result = a * scale + offset;
        return result;
    }

    int LinearMap::applyBlock() noexcept
    {
        result = 32 * scale + offset;
        return result;
    }

    //==============================================================================
    bool isDivisibleBySmallPrime (int n) noexcept
    {
        static constexpr int primes[] = { 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41,
                                          43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97 };

        for (int p : primes)
            if (n % p == 0)
                return true;

        return false;
    }

    int nextCoprimeLength (int n) noexcept
    {
        int value = n | 1;

        // From 1000 the search rejects 1001 (7), 1003 (17), 1005 (3) and 1007 (19), then returns
        // 1009. Small primes reject themselves, so 3 leads to 101.
        while (value < 10000 && isDivisibleBySmallPrime (value))
            value += 2;

        return value;
    }

    // The lower bound is applied last, so a negative max turns every value into 0.
    void clampToRange (int* values, int count, int max) noexcept
    {
        // A plain loop: the compiler vectorises it with four-lane (or wider) integer min/max.
        for (int i = 0; i < count; ++i)
            values[i] = std::max (std::min (values[i], max), 0);
    }

    //==============================================================================
    void FadeWaiter::wait() noexcept
    {
        ++requestCount;
        busy = true;
        mode = 1;

        if (level.load() > 0.0f)
        {
            Stopwatch stopwatch;
            stopwatch.readFrequency();
            stopwatch.start();

            // The time limit ends the wait even if the level never falls, so a cleared busy does
            // not prove silence.
            while (level.load() > 0.0f && stopwatch.elapsedSeconds() < 0.06f)
                sleepMilliseconds (2);
        }

        busy = false;
    }
} // namespace tw::dsp
