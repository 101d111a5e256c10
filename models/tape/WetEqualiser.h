#pragma once

#include "dsp/filters/BiquadSection.h"
#include "models/DspLibrary.h"

#include <cmath>

namespace tw::models
{
    /** The two-band equaliser of the echo and chorus models' wet path, for two channels. Band 1
    is a peak, a low shelf at the bottom end of its Q control and a resonant high-pass at the top
    end (its gain then sets the damping); band 2 the same with a high shelf and a low-pass. Off,
    both bands are unity. design() on the thread that applies the controls; process on the audio
    thread; no allocation. */
    struct WetEqualiser
    {
        bool on = false;
        float gain1 = 0.0f, freq1 = 400.0f, q1 = 1.0f;
        float gain2 = 0.0f, freq2 = 2000.0f, q2 = 1.0f;
        float topQ = 19.99999f; // a Q above this is the control's top end

        BiquadSection band1[2], band2[2];

        void setSampleRate (float rate) noexcept
        {
            for (int c = 0; c < 2; ++c)
            {
                band1[c].setSampleRate (rate);
                band2[c].setSampleRate (rate);
            }
        }

        void clear() noexcept
        {
            for (int c = 0; c < 2; ++c)
            {
                band1[c].clear();
                band2[c].clear();
            }
        }

        void design() noexcept
        {
            if (! on)
            {
                band1[0].setUnity();
                band2[0].setUnity();
            }
            else
            {
                if (q1 < 0.20001f)
                    band1[0].designLowShelf (gain1, freq1, 0.7f, 0.7f);
                else if (q1 > topQ)
                    band1[0].designHighPass (freq1, static_cast<float> (0.707 * std::pow (0.1, gain1 / 30.0)));
                else
                    band1[0].designPeak (gain1, freq1, q1);

                if (q2 < 0.20001f)
                    band2[0].designHighShelf (gain2, freq2, 0.7f, 0.7f);
                else if (q2 > topQ)
                    band2[0].designLowPass (freq2, static_cast<float> (0.707 * std::pow (0.1, gain2 / 30.0)));
                else
                    band2[0].designPeak (gain2, freq2, q2);
            }

            band1[1].copyCoefficients (band1[0]);
            band2[1].copyCoefficients (band2[0]);
        }

        void process (float* block, int channel) noexcept
        {
            band1[channel].processInPlace (block);
            band2[channel].processInPlace (block);
        }
    };
} // namespace tw::models
