/*
 * Builds a vocal processor with a chosen set of sections running, and makes repeatable noise as
 * input. makeRig turns section numbers into rows through powerRows, then writes the master rows.
 * Callers set further rows on the returned rig before they render.
 */
#pragma once

#include "models/vocal/FenWarbler.h"
#include "tests/models/dynamics/DynamicsRig.h"

#include <random>

namespace vocaltest
{
    using namespace dyntest;

    /** Rows of the vocal processor the tests use. */
    enum Row
    {
        micPower = 0,
        micModel = 2,
        micGain = 3,
        micLevel = 5,
        tapePower = 6,
        tapeModel = 8,
        tapeAmount = 9,
        tapeBlend = 10,
        enhancerPower = 12,
        multiPower = 17,
        comprPower = 25,
        eqPower = 32,
        eqModel = 34,
        eqLowCut = 35,
        eqLowGain = 36,
        eqLowFreq = 37,
        eqMidGain = 38,
        eqMidFreq = 39,
        eqHighGain = 40,
        eqHighFreq = 41,
        spacePower = 43,
        spaceSolo = 44,
        spaceModel = 45,
        spaceAmount = 46,
        spaceWide = 47,
        spaceLevel = 49,
        delayPower = 50,
        limiterPower = 58,
        limiterThreshold = 60,
        masterLeft = 61,
        masterRight = 62,
        stereoMode = 63,
        oversampling = 64,
        eqPosition = 65,
        spaceDepth = 67,
        eqHighPassOn = 68,
        reverbTime = 72
    };

    /* Indexed by section number, which is what makeRig takes: section 6 is row 43, spacePower. The
       order must follow the power rows in Row. */
    constexpr int powerRows[9] = { 0, 6, 12, 17, 25, 32, 43, 50, 58 };

    /** A vocal processor behind its runner with every section off except those named, the master
    at 0 dB in stereo. */
    inline std::unique_ptr<Rig> makeRig (float rate, int channels, std::initializer_list<int> sectionsOn, int outputs = -1)
    {
        auto rig = std::make_unique<Rig> (new FenWarbler(), rate, channels, 0, outputs);

        /* Both states are written, so no section keeps its default. A number outside 0 to 8
           matches nothing and is silently ignored. */
        for (int s = 0; s < 9; ++s)
            rig->set (powerRows[s], std::find (sectionsOn.begin(), sectionsOn.end(), s) != sectionsOn.end() ? 1.0f : 0.0f);

        rig->set (masterLeft, 0.0f);
        rig->set (masterRight, 0.0f);
        rig->set (stereoMode, 1.0f);
        return rig;
    }

    inline Signal noise (int length, float amplitude, unsigned seed)
    {
        /* One seed repeats the same signal within a build, but standard libraries may map the
           generator's output to floats differently. */
        std::mt19937 gen (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        Signal v (static_cast<size_t> (length));
        for (auto& x : v)
            x = dist (gen);
        return v;
    }
}
