// The vocal channel strip on the setting (message) thread: what it keeps for itself per row
// and the space responses it loads and hands to the convolver.

#include "models/vocal/FenWarbler.h"

#include "models/VocalResponseBank.h"
#include "dsp/spectral/AlignedArray.h"
#include "dsp/util/SampleBlockCodec.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    // Entries follow the index of the Space Model row, 0 to 24. loadResponse does not read them;
    // it asks responseLength instead.
    const int FenWarbler::responseLengths[FenWarbler::numResponses] = {
        8378, 5956, 8891, 8091, 6834, 9102, 9529, 9755, 7114, 7225, 7463, 8360, 6987, 4677, 4377,
        176401, 99831, 176401, 14314, 264600, 321087, 174597, 97020, 176400, 123480
    };

    // v is the row's plain value, n the same setting on a 0 to 1 scale. A row without a case still
    // reaches the section test at the end.
    void FenWarbler::keepOnSettingThread (int index, float v, float n)
    {
        // What the message thread keeps for itself: the response, the display's section states
        // and equaliser settings.
        switch (index)
        {
            case Row::spaceModel:
                spaceModel = std::clamp (static_cast<int> (v), 0, numResponses - 1);
                loadResponse (spaceModel, reverbTimeMult);
                break;
            case Row::reverbTimeMult:
                // Percent to factor: the row's 10 to 200 becomes 0.1 to 2.0.
                reverbTimeMult = v * 0.01f;
                loadResponse (spaceModel, reverbTimeMult);
                break;
            case Row::eqModel: displayEq.model = static_cast<int> (v); break;
            case Row::eqLowCut: displayEq.lowCut = v; break;
            // Maps 0 to 1 onto -1 to 1: the middle of the row, 0 dB, gives 0, and +7.5 dB (n =
            // 0.75) gives 0.5.
            case Row::eqLowGain: displayEq.lowGain = 2.0f * n - 1.0f; break;
            case Row::eqLowFreq: displayEq.lowFreq = v; break;
            case Row::eqMidGain: displayEq.midGain = 2.0f * n - 1.0f; break;
            case Row::eqMidFreq: displayEq.midFreq = v; break;
            case Row::eqHighGain: displayEq.highGain = 2.0f * n - 1.0f; break;
            case Row::eqHighFreq: displayEq.highFreq = v; break;
            case Row::eqHpfOnOff: displayEq.lowCutOn = v > 0.5f; break;
            case Row::oversampling:
                requestedFactor.store (units::oversamplingFactorOf (v), std::memory_order_relaxed);
                break;
            default: break;
        }

        // The range test needs the rows from eqModel to eqHighFreq to stay adjacent; eqHpfOnOff
        // lies outside them and is named apart. The flag goes up after displayEq holds the new
        // value.
        if ((index >= Row::eqModel && index <= Row::eqHighFreq) || index == Row::eqHpfOnOff)
            eqDirty.store (true);

        for (int s = 0; s < 9; ++s)
        {
            // Power is stored inverted, as a mute. The solo row must stay directly after its power
            // row, or the + 1 below hits another setting.
            if (index == sectionPowerRows[s])
                displaySections.setMute (s, n < 0.5f);
            else if (index == sectionPowerRows[s] + 1)
                displaySections.setSolo (s, n > 0.5f);
        }

    }

    //==============================================================================
    int FenWarbler::responseLength (int m) noexcept
    {
        using namespace tw::dsp::banks;

        if (m < 0 || m >= vocalResponsesCount)
            return -1;

        return SampleBlockCodec::readLength (vocalResponsesWords + vocalResponsesIndex[m][0], vocalResponsesIndex[m][1]);
    }

    int FenWarbler::decodeResponse (int m, float* left, float* right, int capacity) noexcept
    {
        using namespace tw::dsp::banks;

        if (m < 0 || m >= vocalResponsesCount)
            return -1;

        return SampleBlockCodec::decode (left, right, capacity, vocalResponsesWords + vocalResponsesIndex[m][0],
                                         vocalResponsesIndex[m][1]);
    }

    // Decodes from the bank at each call, so a new time factor never works on an already shortened
    // or faded response.
    void FenWarbler::loadResponse (int model, float timeMult)
    {
        const int length = responseLength (model);

        if (length <= 0)
        {
            convolver.requestClear();
            return;
        }

        // Decoded into arrays of our own on this thread; the convolver builds its engines from
        // them and hands those over, so nothing the audio thread reads is freed here.
        AlignedArray<float> left (length), right (length);

        // A short or failed decode would leave part of the arrays unfilled, so the convolver is
        // cleared rather than loaded with it.
        if (decodeResponse (model, left.get(), right.get(), length) != length)
        {
            convolver.requestClear();
            return;
        }

        int loadLength = length;

        // Models 0 to 14 ignore the time factor and load at full length.
        if (model >= 15)
        {
            const double m = 0.5 * std::clamp (static_cast<double> (timeMult), 0.1, 2.0);
            loadLength = std::max (1, static_cast<int> (length * m));
            // The first f0 samples stay untouched and the remaining f are faded. With length
            // 176400 and factor 1, m is 0.5, loadLength 88200, f0 22050, f 66150 and e 2; factor 2
            // keeps the full length with e 0.5.
            const int f0 = static_cast<int> (0.5 * m * m * length);
            const int f = loadLength - f0;
            const double e = std::min (2.0, 3.0 * (1.0 - m) + 0.5);

            for (int i = 0; i < f; ++i)
            {
                // Starts at exactly 1 for i = 0, so there is no step at f0, and falls to (1 / f)^e
                // at the last sample.
                const float w = static_cast<float> (std::pow (static_cast<double> (f - i) / f, e));
                left[f0 + i] *= w;
                right[f0 + i] *= w;
            }
        }

        const float* const channels[2] = { left.get(), right.get() };
        convolver.loadImpulse (44100.0f, channels, loadLength);
        loadedRate = sampleRate;
        loadedChannels = numOutputs;
    }
} // namespace tw::models
