// The vocal channel strip: its row table and the settings its members start from (the
// constructor). Message thread.

#include "models/vocal/FenWarbler.h"

#include "models/VocalResponseBank.h"
#include "dsp/spectral/AlignedArray.h"
#include "dsp/util/SampleBlockCodec.h"
#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/FenMarlin.h"
#include "dsp/effect/ModelUnits.h"
#include "models/DspLibrary.h"
#include "dsp/util/ParameterInbox.h"
#include "models/dynamics/Urei1176.h"
#include "models/tape/BinsonEchorec.h"
#include "models/tape/CakeTapeSim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tw::models
{
    const ParameterRow FenWarbler::parameterTable[FenWarbler::numParameters] = {
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mic Pre Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mic Pre Solo", nullptr },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Mic Pre Model", nullptr },
        { ParameterCurve::BipolarLinear, -30.0f, 15.0f, "Mic Gain", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mic Phase", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Mic Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tape Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tape Solo", nullptr },
        { ParameterCurve::Stepped, 0.0f, 9.0f, "Tape Model", nullptr },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Tape Amount", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Tape Blend", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Tape Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Enhancer Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Enhancer Solo", nullptr },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Enhancer Model", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Enhancer Amount", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Enhancer Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "MultiB Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "MultiB Solo", nullptr },
        { ParameterCurve::Stepped, 0.0f, 5.0f, "MultiB Model", nullptr },
        { ParameterCurve::Linear, 0.0f, 15.0f, "De-box Amount", "dB" },
        { ParameterCurve::Exponential, 200.0f, 1000.0f, "De-box Freq", "Hz" },
        { ParameterCurve::Linear, 0.0f, 15.0f, "De-esser Amount", "dB" },
        { ParameterCurve::Exponential, 2000.0f, 10000.0f, "De-esser Freq", "Hz" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "MultiB Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Compr Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Compr Solo", nullptr },
        { ParameterCurve::Stepped, 0.0f, 4.0f, "Compr Model", nullptr },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Compr Amount", "dB" },
        { ParameterCurve::Linear, -10.0f, 10.0f, "Compr Time", nullptr },
        { ParameterCurve::Linear, 0.0f, -15.0f, "Compr LF Sens", "dB" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Compr Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "EQ Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "EQ Solo", nullptr },
        { ParameterCurve::Stepped, 0.0f, 6.0f, "EQ Model", nullptr },
        { ParameterCurve::Exponential, 20.0f, 300.0f, "EQ Low Cut", "Hz" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "EQ Low Gain", "dB" },
        { ParameterCurve::Exponential, 50.0f, 400.0f, "EQ Low Freq", "Hz" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "EQ Mid Gain", "dB" },
        { ParameterCurve::Exponential, 200.0f, 5000.0f, "EQ Mid Freq", "Hz" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "EQ High Gain", "dB" },
        { ParameterCurve::Exponential, 1500.0f, 16000.0f, "EQ High Freq", "Hz" },
        { ParameterCurve::Linear, -15.0f, 15.0f, "EQ Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Space Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Space Solo", nullptr },
        { ParameterCurve::Stepped, 0.0f, 24.0f, "Space Model", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Space Amount", nullptr },
        { ParameterCurve::Linear, -10.0f, 10.0f, "Space Wide", nullptr },
        { ParameterCurve::Linear, -10.0f, 10.0f, "Space Tone", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Space Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Delay Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Delay Solo", nullptr },
        { ParameterCurve::Stepped, 0.0f, 6.0f, "Delay Model", nullptr },
        { ParameterCurve::Linear, 0.0f, 10.0f, "Delay Amount", nullptr },
        { ParameterCurve::Exponential, 0.07f, 1.3f, "Delay Time", "sec" },
        { ParameterCurve::Stepped, 0.0f, 10.0f, "sync_speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Delay Sync on/off", nullptr },
        { ParameterCurve::Linear, -15.0f, 15.0f, "Delay Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Limiter Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Limiter Solo", nullptr },
        { ParameterCurve::Linear, -27.0f, 0.0f, "Limiter Threshold", "dB" },
        { ParameterCurve::SplitWithOff, -48.0f, 6.0f, "Master Left", "dB" },
        { ParameterCurve::SplitWithOff, -48.0f, 6.0f, "Master Right", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Master Stereo Mode", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Oversampling", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "EQ position", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mic Pre HPF", nullptr },
        { ParameterCurve::Linear, 0.0f, 0.03f, "Space Depth", "s" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "EQ HPF onoff", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Debox cue onoff", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "De-esser cue onoff", nullptr },
        { ParameterCurve::Linear, -60.0f, 0.0f, "Expander Gate", nullptr },
        { ParameterCurve::Linear, 10.0f, 200.0f, "Reverb Time mult", "%" },
    };

    //==============================================================================
    FenWarbler::FenWarbler()
        : tape (std::make_unique<CakeTapeSim>()),
          enhancer (std::make_unique<FenMarlin>()),
          fetCompressor (std::make_unique<Urei1176>()),
          opticalCompressor (std::make_unique<DynamicsLA2A>()),
          analyser (std::make_unique<SpectralAnalyser> (20000.0f))
    {
        for (auto& p : peaks)
            p.store (0.0f, std::memory_order_relaxed);

        for (auto& d : preDelay)
            d = std::make_unique<DelayItem> (16384);

        echo = std::make_unique<BinsonEchorec>();
        currentCompressor = fetCompressor.get();
        convolver.setCrossfadeTime (0.3f);

        for (auto& o : oversamplers)
        {
            o.setFactor (2);
            o.reset();
        }

        prepare (44100.0f, 1, 1);
        reset();

        for (auto* g : { &micGain, &micLevel, &tapeLevel, &multiLevel, &eqLevel, &spaceAmount, &spaceLevel, &delayLevel,
                         &masterLeft, &masterRight })
            g->setValueImmediately (1.0f);

        setMember (*tape, "Rec Level", 0.0f);
        setMember (*tape, "Play Back Level", 0.0f);
        setMember (*tape, "Noise Level", 0.0f);
        setMember (*tape, "VU/PPM", 0.0f);
        setMember (*tape, "Meter calibration", 0.0f);
        setMember (*tape, "Fondo scala meter", 3.0f);
        setMember (*tape, "Oversampling", 0.0f);
        setMemberNormalised (*tape, "Blend", 1.0f);
        tapeClipper.setup (1.0f, -1.0f, Clipper::quadraticKnee, 0.75f, -0.75f);

        setMember (*enhancer, "Dry", 90.0f);
        setMember (*enhancer, "Wet", 10.0f);
        setMember (*enhancer, "Level", 0.0f);

        auto& fet = *fetCompressor;
        setMember (fet, "Input", -24.0f);
        setMember (fet, "Output", 0.0f);
        setMemberNormalised (fet, "Attack", 0.5f);
        setMemberNormalised (fet, "Release", 0.5f);
        setMember (fet, "Ratio", 2.0f);
        setMember (fet, "Side Input", -24.0f);
        setMember (fet, "Side Output", 0.0f);
        setMemberNormalised (fet, "Side Attack", 0.5f);
        setMemberNormalised (fet, "Side Release", 0.5f);
        setMember (fet, "Side Ratio", 2.0f);
        setMember (fet, "Mode", 0.0f);
        setMember (fet, "Parallel", 100.0f);
        setMember (fet, "Meter calibration", -14.0f);
        setMember (fet, "Fondo scala meter", 3.0f);
        setMember (fet, "Revision", 1.0f);
        setMember (fet, "Master In Level", 0.0f);
        setMember (fet, "Master Output", 0.0f);
        setMemberNormalised (fet, "Harmonics", 0.0f);
        setMemberNormalised (fet, "LF Sens", 0.0f);
        setMember (fet, "Oversampling", 0.0f);

        auto& opto = *opticalCompressor;
        for (const char* name : { "Gain", "Peak Reduction", "Comp/Limit", "Side Gain", "Side Peak Reduction", "Side Comp/Limit",
                                  "Model", "In Level", "Mid-Side Mode", "Sidechain", "Harmonics" })
            setMemberNormalised (opto, name, 0.0f);
        setMember (opto, "Parallel", 100.0f);
        setMember (opto, "Output", 0.0f);
        setMember (opto, "Meter calibration", -14.0f);
        setMember (opto, "Fondo scala meter", 3.0f);
        setMember (opto, "Oversampling", 0.0f);
        setMember (opto, "Time Constant modifier", 0.0f);

        spaceAmount.setValueImmediately (0.3f);

        auto& e = *echo;
        setMember (e, "In Level", 0.0f);
        setMember (e, "Mix", 4.0f);
        setMember (e, "Out Level", 0.0f);
        setMember (e, "Time", 0.33f);
        setMember (e, "sync_speed", 5.0f);
        for (int row = 5; row <= 38; ++row)
            e.setParameter (row, 0.0f, false);
        for (const char* name : { "Play 4 Top", "Rec 4 Top", "2nd Time Mult", "Play 4 Bot", "Rec 4 Bot", "EQ1 Q", "EQ2 Q" })
            setMember (e, name, 1.0f);
        setMember (e, "EQ1 Freq", 300.0f);
        setMember (e, "EQ2 Freq", 2000.0f);

        setupMicModel();
        setupMicHighPass();
        setupTapeModel();
        setupEnhancerModel();
        setupDynamicsModel();
        setupCompressorModel();
        setupDelayModel();
        outputClipper.setup (0.995f, -0.995f, Clipper::quadraticKnee, 0.85f, -0.85f);

        // The members take the settings above now, not at their first block.
        prepare (44100.0f, 1, 1);
        reset();
    }

    FenWarbler::~FenWarbler() = default;

    //==============================================================================
    void FenWarbler::setMember (TEffect& member, const char* name, float plain) noexcept
    {
        EffectDescription d;
        const ParameterRow* rows = member.describe (d);

        for (int i = 0; rows != nullptr && i < d.count; ++i)
            if (std::strcmp (rows[i].name, name) == 0)
            {
                member.setParameter (i, plain, false);
                return;
            }
    }

    void FenWarbler::setMemberNormalised (TEffect& member, const char* name, float normalised) noexcept
    {
        EffectDescription d;
        const ParameterRow* rows = member.describe (d);

        for (int i = 0; rows != nullptr && i < d.count; ++i)
            if (std::strcmp (rows[i].name, name) == 0)
            {
                member.setParameterNormalised (i, normalised, false);
                return;
            }
    }
} // namespace tw::models
