#pragma once

#include "dsp/dynamics/Clipper.h"

namespace tw::dsp
{
    /** A diode clipper behind a capacitor-coupled resistor network: the input drives a series
    resistor and a coupling capacitor into the clipping diodes, which a shunt resistor loads.
    The capacitor charges with the current through the network (trapezoidal integration), so
    asymmetric clipping shifts the operating point as a real coupling capacitor does.

    The diodes are the quadratic-knee curve of the base class (+200 / -110 with knees at 90 and
    -60 at construction; call setup to change them). Setters between blocks; process on the audio
    thread. Nothing allocates.
*/
    class DiodeClipper : public Clipper
    {
    public:
        /** 44.1 kHz; 22 kOhm, 4.7 uF, 220 kOhm. */
        DiodeClipper() noexcept;

        /** Stores the rate and re-applies the network. */
        void setSampleRate (float rate) noexcept;
        /** Series resistance and shunt resistance in ohms, capacitance in farads. */
        void setNetwork (float seriesR, float capacitance, float shuntR) noexcept;

        /** Clips `count` samples in place; returns count. */
        int process (float* samples, int count) noexcept;

        /** Capacitor voltage and current 0. */
        void reset() noexcept
        {
            capVoltage = 0.0f;
            lastCurrent = 0.0f;
        }

        float getCapacitorVoltage() const noexcept { return capVoltage; }

    private:
        float sampleRate = 44100.0f;
        float seriesR = 22000.0f;
        float divider = 0.0f;
        float capStep = 0.0f;
        float capVoltage = 0.0f;
        float lastCurrent = 0.0f;
        float capacitance = 4.7e-6f, shuntR = 220000.0f;
    };
} // namespace tw::dsp
