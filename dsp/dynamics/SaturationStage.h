#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/dynamics/Clipper.h"
#include "dsp/filters/BiquadSection.h"
#include "dsp/filters/FirstOrderSection.h"

namespace tw::dsp
{
    /** Adds harmonics to a signal through one of three voicings and keeps a decaying activity
    meter of the harmonics it adds.

    The signal passes an input filter, then a harmonic path (drive, clipper, tone low-pass and a
    polynomial, in an order set by the voicing) whose result goes through a post filter and is
    added back to the signal; an output filter shapes the sum. The three first-order filters
    start as pass-through; the owner designs them through the getters.

    Voicings: 0 soft clipper then tone filter then x^2 (p0 + p1 x + p2 x^2); 1 tone filter then
    the part a wide clipper removes; 2 (any other value) the driven signal clipped in place, the
    harmonics x^2 (p0 + ... + p5 x^5) of its tone-filtered copy.

    Setters and copySettings run between blocks (message thread while stopped, or the audio
    thread between two blocks); process on the audio thread. Nothing allocates or locks.
*/
    class SaturationStage
    {
    public:
        SaturationStage() noexcept;

        /** Stores the rate in the stage and its four filters, then re-applies the voicing. */
        void setSampleRate (float rate) noexcept;
        float getSampleRate() const noexcept { return sampleRate; }

        /** 0, 1, or 2 for any other value: sets up the clipper and the tone filter. */
        void setVoicing (int newVoicing) noexcept;
        int getVoicing() const noexcept { return voicing; }

        void setPolynomial (float p0, float p1, float p2, float p3, float p4, float p5) noexcept;

        /** The drive parameter; the drive target becomes preFactor * parameter * postFactor. */
        void setDrive (float parameter) noexcept;
        /** The two factors around the drive parameter (both 1 at construction); recomputes the target. */
        void setDriveFactors (float preFactor, float postFactor) noexcept;
        /** Multiplies the smoothed drive (1 at construction). */
        void setDriveScale (float scale) noexcept { driveScale = scale; }
        /** Sets the smoothed drive at once (no glide towards the target). */
        void setDriveGain (float gain) noexcept { driveGain = gain; }

        float getDriveTarget() const noexcept { return driveTarget; }
        float getDriveGain() const noexcept { return driveGain; }
        float getDriveScale() const noexcept { return driveScale; }

        /** Filters the signal before anything else. */
        FirstOrderSection& getInputFilter() noexcept { return inputFilter; }
        /** Filters the generated harmonics before they are added. */
        FirstOrderSection& getPostFilter() noexcept { return postFilter; }
        /** Filters the sum at the end. */
        FirstOrderSection& getOutputFilter() noexcept { return outputFilter; }

        /** Copies the rate, the clipper, the coefficients (not the states) of the four filters, the
        voicing, the polynomial and the drive scale; the other's drive target becomes this stage's
        drive parameter (this stage's own factors apply). Meter and states stay. */
        void copySettings (const SaturationStage& other) noexcept;

        /** One 32-sample block: the result replaces signal, scratch is overwritten. Audio thread. */
        void process (SampleBlock& signal, SampleBlock& scratch) noexcept;

        /** process, then the meter follows half the peak of the harmonics with a decay per block
        (0.995 up to 48 kHz, 0.9978 above). Audio thread. */
        void processWithMeter (SampleBlock& signal, SampleBlock& scratch) noexcept;

        /** Lets the meter fall by 2 % and returns it (0 once below 1e-7). Any thread that owns the
        stage's meter reading; not synchronised with processWithMeter. */
        float readMeter() noexcept;

        /** Clears the four filters' states and the meter. */
        void reset() noexcept;

    private:
        float sampleRate = 44100.0f;
        Clipper clipper;
        FirstOrderSection postFilter;
        FirstOrderSection inputFilter;
        FirstOrderSection outputFilter;
        BiquadSection toneFilter;
        float driveGain = 1.0f, driveTarget = 1.0f, driveParameter = 1.0f;
        float drivePreFactor = 1.0f, drivePostFactor = 1.0f;
        float driveScale = 1.0f;
        float meter = 0.0f;
        int voicing = 1;
        float poly[6] = { 0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    };
} // namespace tw::dsp
