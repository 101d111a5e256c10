#pragma once

#include "dsp/control/BlockLfo.h"
#include "dsp/control/Smoothers.h"
#include "dsp/delay/DelayLine.h"
#include "dsp/filters/BiquadSection.h"
#include "models/DspLibrary.h"

namespace tw::models
{
    /** The controls every chorus section shares, as the chorus model sets them: speed (Hz), tempo
    division (whole notes) and sync, and the envelope amounts of speed, depth and amount, whose
    gains glide once per block. */
    struct ChorusControls
    {
        float speed = 1.0f, division = 1.0f, tempo = 120.0f;
        bool sync = false;
        SmoothedGain speedEnv, depthEnv, amountEnv;
    };

    /** The ring of every chorus delay: 16384 samples holds the longest modulated delay any
    section can ask for (about 44 ms, the symphonic type at full depth and random) at 192 kHz
    with room to spare. */
    constexpr int chorusRingSize = 16384;

    //==============================================================================
    /** Two swept delays whose outputs cross-mix, with a bucket-brigade-like tone and a second
    harmonic. Four mode switches pick its delay constants. Audio-thread process(); the rest
    from the owner while stopped or at its block start; the rings are made by the constructor. */
    class DimensionChorus
    {
    public:
        DimensionChorus();
        void prepare (float rate, int numInputs, int numOutputs) noexcept;
        void reset() noexcept;
        void setShape (float s) noexcept;
        void setMode (int index, bool on) noexcept;
        void process (SampleBlock* out, const SampleBlock* in, float rnd, float env) noexcept;

        ChorusControls controls;
        float depth = 1.0f;
        SmoothedGain amount;
        float getBaseDelay() const noexcept { return baseDelay; }

    private:
        void updateMode() noexcept;

        float sampleRate = 44100.0f;
        int32_t numInputs = 2, numOutputs = 2;
        BlockLfo lfo;
        CombVariable delayLeft { chorusRingSize }, delayRight { chorusRingSize };
        BiquadSection highPass[2], lowPassA[2], lowPassB[2], dip[2];
        float baseDelay = 0.0041f, modDepth = 0.00298f, speedFactor = 1.0f;
        int32_t mode[4] = {};
    };

    //==============================================================================
    /** Three swept voices per channel with slow, medium and fast sine LFOs over a band-limited
    copy of the input. Threads as DimensionChorus. */
    class EnsembleChorus
    {
    public:
        EnsembleChorus();
        void prepare (float rate, int numInputs, int numOutputs) noexcept;
        void reset() noexcept;
        void setShape (float s) noexcept;
        void process (SampleBlock* out, const SampleBlock* in, float rnd, float env) noexcept;

        ChorusControls controls;
        SmoothedGain depth, amount;

    private:
        float sampleRate = 44100.0f;
        int32_t numInputs = 1, numOutputs = 2;
        BiquadSection bandPass[2], dip[2], presence[2];
        BlockLfo lfos[6];
        CombVariable voices[6] { CombVariable (chorusRingSize), CombVariable (chorusRingSize), CombVariable (chorusRingSize),
                                 CombVariable (chorusRingSize), CombVariable (chorusRingSize), CombVariable (chorusRingSize) };
    };

    //==============================================================================
    /** Two saw LFOs read at three phase offsets, combined through sines into three delay times.
    Threads as DimensionChorus. */
    class SymphonicChorus
    {
    public:
        SymphonicChorus();
        void prepare (float rate, int numInputs, int numOutputs) noexcept;
        void reset() noexcept;
        void setShape (float s) noexcept;
        void process (SampleBlock* out, const SampleBlock* in, float rnd, float env) noexcept;

        ChorusControls controls;
        SmoothedGain depth, amount;

    private:
        float shape (float x) const noexcept;

        float sampleRate = 44100.0f;
        int32_t numInputs = 1, numOutputs = 2;
        BlockLfo lfoA, lfoB;
        float shapeBlend = 0.0f;
        CombVariable mainLeft { chorusRingSize }, secondLeft { chorusRingSize }, mainRight { chorusRingSize }, secondRight { chorusRingSize };
        BiquadSection toneFilter[2];
    };
} // namespace tw::models
