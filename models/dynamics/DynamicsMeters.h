#pragma once

#include "models/DspLibrary.h"
#include "dsp/dynamics/Detectors.h"

#include <algorithm>

namespace tw::models
{
    /** The meters shared by the stereo/mid-side compressors: 0 and 1 the gain reduction of the
        stereo unit (or mid and side), 2 and 3 the input levels, 4 and 5 the output levels (in
        stereo the louder channel in 2 and 4, 0 in 3 and 5); 0 for any other index. Reads what the
        meters published (reading a unit's reduction meter takes its peak). */
    template <typename Unit>
    float readDynamicsMeter (int index, bool midSide, int channels, Unit& stereoUnit, Unit& midUnit, Unit& sideUnit,
                             const EnvelopeDetector* inputMeter, const EnvelopeDetector* outputMeter)
    {
        auto larger = [channels] (const EnvelopeDetector* m)
        {
            if (channels < 2)
                return std::max (m[0].getLevelDb(), -1000.0f);
            return std::max (m[0].getLevelDb(), m[1].getLevelDb());
        };

        switch (index)
        {
            case 0: return midSide ? midUnit.readReductionMeter() : stereoUnit.readReductionMeter();
            case 1: return midSide ? sideUnit.readReductionMeter() : 0.0f;
            case 2: return midSide ? inputMeter[0].getLevelDb() : larger (inputMeter);
            case 3: return midSide ? inputMeter[1].getLevelDb() : 0.0f;
            case 4: return midSide ? outputMeter[0].getLevelDb() : larger (outputMeter);
            case 5: return midSide ? outputMeter[1].getLevelDb() : 0.0f;
            default: return 0.0f;
        }
    }
}
