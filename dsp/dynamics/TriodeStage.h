#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/filters/FirstOrderSection.h"

#include <string>
#include <vector>

namespace tw::dsp
{
    /** The pieces of a common-cathode triode gain stage: small-signal gain solvers, the Miller
    low-pass of the next grid, the first-order cathode and coupling networks, the operating point
    of the grid shapers, and a stage that reads its transfer curve from the curve file.

    Volts, ohms and farads. The solvers use the linear triode model (a source mu Vgk behind the
    plate resistance rp, conducting from Vpk = 0): plate current Ip = (mu Vgk + Vpk) / rp. All
    functions here allocate nothing and may run on any thread; TriodeCurveStage::load allocates
    and reads a file (message thread, while stopped).
*/
    namespace triode
    {
        /** A 12AX7 (mu 100, rp 62.5 kOhm): gain mu RL / (RL + rp) with the cathode resistor bypassed
        (ck > 0), else mu RL / ((mu + 1) rk + RL + rp). */
        float gain (float rk, float rl, float ck) noexcept;

        /** A stage's small-signal gain (unbypassed cathode, plate loaded by RL and the next stage's
        load) and its quiescent cathode and plate voltages. */
        struct StageSolution
        {
            float gain = 0.0f, cathodeVoltage = 0.0f, plateVoltage = 0.0f;
        };

        /** A 12AT7-like triode (mu 60, rp 11 kOhm), grid at 0 V: Ip = supply / (rp + RL + (mu + 1) Rk). */
        StageSolution solveMu60 (float supply, float rl, float rk, float load) noexcept;
        /** The same for mu 96, rp 34 kOhm, whose plate sits behind a supply decoupling that drops
        2 V per 300 V of supply. */
        StageSolution solveMu96 (float supply, float rl, float rk, float load) noexcept;

        /** The next grid's Miller low-pass behind a source resistance r: Cin = (gain + 1) 2.4 pF +
        2.3 pF, H = 1 / (r Cin s + 1), Nyquist-matched. */
        void millerLowPass (FirstOrderSection& section, float r, float gain) noexcept;

        /** The cathode network's frequency response relative to the bypassed gain:
        H = (rp + RL)(1 + s Rk Ck) / ((rp + RL + (mu + 1) Rk) + s (rp + RL) Rk Ck), plain
        bilinear at `rate`. Pass-through when ck is not positive or the network is degenerate. */
        void cathodeNetwork (FirstOrderSection& section, float rate, float mu, float rp, float rl, float rk, float ck) noexcept;

        /** The coupling capacitor into the next grid: the plate's output resistance rp || RL drives
        cc into rg || rnext (rnext <= 0: rg alone): H = s cc Rl / (1 + s cc (Rout + Rl)).
        Pass-through when cc is not positive or the network is degenerate. */
        void couplingNetwork (FirstOrderSection& section, float rate, float rp, float rl, float cc, float rg, float rnext) noexcept;

        /** Lowest, quiescent and highest plate voltage of a stage for the grid shapers. */
        struct OperatingPoint
        {
            float vMin = 0.0f, vBias = 0.0f, vMax = 0.0f;
        };

        /** vMax = supply; vMin = r1 supply / (r1 + r2); vBias = ((mu + 1) r1 + r3) supply /
        ((mu + 1) r1 + r2 + r3); when r1 >= 33000 and flag < 0, vMin = supply - (supply - vBias) 2.2. */
        OperatingPoint operatingPoint (float supply, float r1, float r2, float r3, float mu, int flag) noexcept;
    }

    //==============================================================================
    /** A 12AX7 stage with its transfer curve read from the installation's curve file "tube.bin":
    coupling high-pass in, the curve (grid volts in, the plate's departure from its quiescent
    voltage out), the cathode network out.

    Curves exist for plate and cathode resistor pairs 100 k with 820, 1 k, 1.5 k, 2.2 k, 2.7 k,
    3.3 k, 4.7 k, 10 k, 22 k, 39 k; 150 k with 1.5 k, 2.2 k; 220 k with 1.5 k, 1.8 k (or 1.82 k),
    2.2 k, 2.7 k, 3.3 k, for supplies of 240 to 440 V in 40 V steps and next-grid resistors of
    100 k to 1 M in 100 k steps. The file is only read from the installation folder given to
    setInstallationFolder; when it is missing or damaged, the pair's built-in curve (320 V,
    1 MOhm) serves. Any other pair leaves the stage without a curve: it then passes its input.

    load on the message thread while stopped (allocates, reads the file); process on the audio
    thread (no allocation).
*/
    class TriodeCurveStage
    {
    public:
        TriodeCurveStage() noexcept;

        /** The folder holding the installation's data files (absolute; empty: none). */
        void setInstallationFolder (const std::string& folder) { installationFolder = folder; }

        void setSampleRate (float rate) noexcept;

        /** Chooses and reads the curve; then recomputes the filters and resets. Returns whether a
        curve is loaded (false for a pair outside the lists). `fromFile` tells whether it came
        from the file rather than the built-in set. */
        bool load (float plateR, float cathodeR, float gridR, float supply, float couplingC = 2.2e-8f, float bypassC = -1.0f);

        /** `count` consecutive blocks of one signal in place. Audio thread. */
        void process (SampleBlock* blocks, int count) noexcept;

        /** Clears the filter states. */
        void reset() noexcept;

        /** The curve at grid voltage x (the input section left out); x itself without a curve. */
        float evaluateCurve (float x) const noexcept;

        bool hasCurve() const noexcept { return curveSet >= 0; }
        bool isFromFile() const noexcept { return fromFile; }
        int getCurveSet() const noexcept { return curveSet; }
        int getCurveIndex() const noexcept { return curveIndex; }
        float getTop() const noexcept { return top; }

        /** The set of a (plate, cathode) resistor pair, -1 outside the lists. */
        static int curveSetFor (float plateR, float cathodeR) noexcept;
        /** set 60 + 10 floor ((clamp (supply, 240, 440) - 220) / 40) + floor ((min (gridR, 1 M) -
        50 k) / 100 k), the grid term kept within 0 to 9. */
        static int curveIndexFor (int set, float supply, float gridR) noexcept;

    private:
        bool readFromFile (int index);
        void useBuiltIn (int set);
        void updateFilters() noexcept;

        float sampleRate = 44100.0f;
        FirstOrderSection inputSection, outputSection;
        float plateR = 100000.0f, cathodeR = 1000.0f, gridR = 1000000.0f, couplingC = 2.2e-8f;
        float bypassC = -1.0f;
        int curveSet = -1;
        int curveIndex = 0;
        float top = -12.0f;
        float lastValue = 0.0f;
        float width = 0.25f, invWidth = 4.0f;
        int segmentCount = 0;
        std::vector<float> segments;
        bool fromFile = false;
        std::string installationFolder;
    };
} // namespace tw::dsp
