// The vocal channel strip's meters and display curves, read by the panel.

#include "models/vocal/FenWarbler.h"

#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/FenMarlin.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"
#include "models/dynamics/Urei1176.h"
#include "models/tape/BinsonEchorec.h"
#include "models/tape/CakeTapeSim.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    namespace
    {
        // Ratio of the axis ends, so point p lies at 22 * axisSpan^(p / 325). Point 325 would be
        // 20000 Hz, and the last one stored, 324, lies near 19585 Hz.
        constexpr float axisSpan = 909.090881f; // 20000 / 22
        constexpr float axisLowest = 22.0f;
    }

    //==============================================================================
    float FenWarbler::getMeter (int index)
    {
        // Gives the louder channel of a pair. Reading empties both peaks, so a second call sees
        // only what has arrived since the first.
        auto pairDb = [this] (int pair)
        {
            const float a = peaks[2 * pair].exchange (0.0f, std::memory_order_relaxed);
            const float b = peaks[2 * pair + 1].exchange (0.0f, std::memory_order_relaxed);
            return std::max (units::meterDb (a), units::meterDb (b));
        };

        // Returns the held gain, then moves it 4% of the way back to 1: 0.5 reads as 0.5, then
        // 0.52, then 0.5392. The release speed therefore follows how often the meter is polled.
        auto fallTowardsOne = [] (std::atomic<float>& m)
        {
            const float g = m.load (std::memory_order_relaxed);
            m.store (g + (1.0f - g) * 0.04f, std::memory_order_relaxed);
            return g;
        };

        // Index 30 gives pair 3, that is peaks 6 and 7. The master pair is left out here because
        // 81 and 82 read its channels separately.
        if (index >= 0 && index <= 70 && index % 10 == 0)
            return pairDb (index / 10);

        switch (index)
        {
            // The two gains have opposite signs: a gain of 0.5 reads about -5.8 here and about
            // +6.2 for index 32. The 1.0e-10 floor keeps the logarithm finite at zero.
            case 31: return 20.0f * std::log10 (std::max (fallTowardsOne (deBoxMeter), 1.0e-10f)) + 0.2f;
            case 32: return -20.0f * std::log10 (std::max (fallTowardsOne (deEsserMeter), 1.0e-10f)) + 0.2f;
            case 41:
                // The casts give both branches one common type. The atomic flag makes the choice,
                // so the plain currentCompressor pointer is not read here.
                return (meterFromOptical.load (std::memory_order_relaxed) ? static_cast<TEffect&> (*opticalCompressor)
                                                                          : static_cast<TEffect&> (*fetCompressor))
                           .getMeter (0)
                       + 0.2f;
            case 42:
            {
                const float d = detectorMeter.load (std::memory_order_relaxed);
                // 1.0e-5 is exactly -100 dB, so the floor joins the curve without a step and a
                // zero detector never reaches the logarithm.
                return d < 1.0e-5f ? -100.0f : 20.0f * std::log10 (d);
            }
            case 80: return 20.0f * std::log10 (std::max (limiterMeter.load (std::memory_order_relaxed), 1.0e-10f)) + 0.1f;
            case 81: return units::meterDb (peaks[16].exchange (0.0f, std::memory_order_relaxed));
            case 82: return units::meterDb (peaks[17].exchange (0.0f, std::memory_order_relaxed));
            default: return 0.0f;
        }
    }

    void FenWarbler::advanceTime (int milliseconds)
    {
        tape->advanceTime (milliseconds);
        enhancer->advanceTime (milliseconds);
        // Both compressors are advanced, whichever one is selected.
        fetCompressor->advanceTime (milliseconds);
        opticalCompressor->advanceTime (milliseconds);
        echo->advanceTime (milliseconds);
    }

    int FenWarbler::getDisplayData (int kind, float* data, int count)
    {
        // Runs before the switch, so the analyser must exist for every kind, even the equaliser
        // curve.
        const int entries = analyser->getEntryCount();
        const int n = std::max (0, std::min (count, entries));

        switch (kind)
        {
            case 0:
                // With null data nothing is written, but the usable count is still returned.
                for (int i = 0; data != nullptr && i < n; ++i)
                    data[i] = static_cast<float> (analyser->getEntryPosition (i));
                return n;
            case 1:
                for (int i = 0; data != nullptr && i < n; ++i)
                    data[i] = analyser->getLevel (i);
                return n;
            case 2:
            {
                // The flag is cleared before the design starts, so a change flagged during the
                // work stays pending for the next call.
                if (eqDirty.exchange (false))
                {
                    BiquadSection s[VocalEqualiserDesign::numBands];
                    FirstOrderSection first;
                    first.setSampleRate (displayRate);
                    for (auto& b : s)
                        b.setSampleRate (displayRate);

                    VocalEqualiserDesign::designAll (displayEq, first, s);

                    for (int p = 0; p < displayPoints; ++p)
                    {
                        // Point 0 is 22 Hz and point 162 about 656 Hz, giving equal steps in
                        // pitch.
                        const float hz = axisLowest * std::pow (axisSpan, static_cast<float> (p) / displayPoints);
                        float m = 1.0f;
                        // Magnitudes of sections in series multiply. The product starts at low, so
                        // the first-order section adds nothing to the curve.
                        for (int b = VocalEqualiserDesign::low; b < VocalEqualiserDesign::numBands; ++b)
                            m *= s[b].magnitudeAt (hz);
                        eqCurve[p] = 20.0f * std::log10 (std::max (m, 1.0e-10f));
                    }
                }

                if (data != nullptr)
                    std::copy (eqCurve, eqCurve + std::min (displayPoints, std::max (count, 0)), data);
                // The full size is returned even when a smaller count shortened the copy.
                return displayPoints;
            }
            case 3:
                // Written as a negated comparison so that NaN is refused along with zero and
                // negative frequencies.
                if (data == nullptr || count < 1 || ! (data[0] > 0.0f))
                    return 0;
                // Turns hertz into a point in place: 1000 Hz gives 182.08, stored as 182.
                // Frequencies outside the axis are not clamped.
                data[0] = std::trunc (std::log (data[0] / axisLowest) / std::log (axisSpan) * displayPoints);
                return 1;
            case 4:
            {
                const int m = std::max (0, std::min (count, 9));
                for (int s = 0; data != nullptr && s < m; ++s)
                    data[s] = static_cast<float> (displaySections.stateOf (s));
                return std::max (0, std::min (count, entries));
            }
            case 5:
                if (data == nullptr || count < 1)
                    return 0;
                // The inverse of kind 3, cut to whole hertz: point 182 gives 998, so a round trip
                // from 1000 Hz is not exact.
                data[0] = std::trunc (axisLowest * std::pow (axisSpan, data[0] / displayPoints));
                return 1;
            default: return n;
        }
    }
} // namespace tw::models
