// The vocal channel strip: its row table and the settings its members start from (the
// constructor). Message thread.

#include "models/vocal/FenWarbler.h"

#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/FenMarlin.h"
#include "models/DspLibrary.h"
#include "models/dynamics/Urei1176.h"
#include "models/tape/BinsonEchorec.h"
#include "models/tape/CakeTapeSim.h"

namespace tw::models
{
    // The position of a line is its row index, so the order must match the Row constants.
    // keepOnSettingThread also leans on it: each solo row follows its power row, and the equaliser
    // rows from model to high frequency are adjacent. Each line holds a curve, the two end values,
    // a label and a unit or null. The ends need not rise: Compr LF Sens runs from 0 down to -15.
    // The last step of Space Model, 24, is the highest index into the responses, so the two must
    // change together.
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
        // Relaxed order is enough here, because no other thread can hold the object while it is
        // being constructed.
        for (auto& p : peaks)
            p.store (0.0f, std::memory_order_relaxed);

        for (auto& d : preDelay)
            d = std::make_unique<DelayItem> (16384);

        echo = std::make_unique<BinsonEchorec>();
        // A borrowed pointer; fetCompressor keeps the ownership. It is set before the first
        // prepare and reset so that it points at a live compressor by then.
        currentCompressor = fetCompressor.get();
        convolver.setCrossfadeTime (0.3f);

        for (auto& o : oversamplers)
        {
            // The factor comes before the reset, so each oversampler is cleared in the setting it
            // is to start with.
            o.setFactor (2);
            o.reset();
        }

        // Gives the members a rate and channel layout before they receive settings. The same pair
        // of calls runs again at the end, once those settings are in.
        prepare (44100.0f, 1, 1);
        reset();

        // These are linear gains, so 1 stands for 0 dB. Setting them immediately makes the strip
        // start at its levels instead of gliding to them. The 1 for spaceAmount is only
        // provisional and is replaced further down.
        for (auto* g : { &micGain, &micLevel, &tapeLevel, &multiLevel, &eqLevel, &spaceAmount, &spaceLevel, &delayLevel,
                         &masterLeft, &masterRight })
            g->setValueImmediately (1.0f);

        // setParameter takes a value in the row's own units, while setParameterNormalised takes a
        // position from 0 to 1. Mixing them up compiles without complaint, since both take a row
        // and a float.
        tape->setParameter (CakeTapeSim::Row::recLevel, 0.0f, false);
        tape->setParameter (CakeTapeSim::Row::playBackLevel, 0.0f, false);
        tape->setParameter (CakeTapeSim::Row::noiseLevel, 0.0f, false);
        tape->setParameter (CakeTapeSim::Row::vuPpm, 0.0f, false);
        tape->setParameter (CakeTapeSim::Row::meterCalibration, 0.0f, false);
        tape->setParameter (CakeTapeSim::Row::fondoScalaMeter, 3.0f, false);
        tape->setParameter (CakeTapeSim::Row::oversampling, 0.0f, false);
        // Position 1 is the end of the blend range, whatever the end value is in the tape's own
        // units.
        tape->setParameterNormalised (CakeTapeSim::Row::blend, 1.0f, false);
        // The limits are plus and minus 1, with the knee points at plus and minus 0.75. The output
        // clipper below takes its arguments in the same order.
        tapeClipper.setup (1.0f, -1.0f, Clipper::quadraticKnee, 0.75f, -0.75f);

        // Dry and wet are set as a pair that adds up to 100; a change to one calls for a look at
        // the other.
        enhancer->setParameter (FenMarlin::Row::dry, 90.0f, false);
        enhancer->setParameter (FenMarlin::Row::wet, 10.0f, false);
        enhancer->setParameter (FenMarlin::Row::level, 0.0f, false);

        auto& fet = *fetCompressor;
        // The main and side rows get matching values: input -24, output 0, attack and release at
        // mid position, and ratio 2. Keep the two groups in step when changing a start value.
        fet.setParameter (Urei1176::Row::input, -24.0f, false);
        fet.setParameter (Urei1176::Row::output, 0.0f, false);
        // Position 0.5 is the middle of the knob's travel, so no time in the compressor's own
        // units has to be known here.
        fet.setParameterNormalised (Urei1176::Row::attack, 0.5f, false);
        fet.setParameterNormalised (Urei1176::Row::release, 0.5f, false);
        fet.setParameter (Urei1176::Row::ratio, 2.0f, false);
        fet.setParameter (Urei1176::Row::sideInput, -24.0f, false);
        fet.setParameter (Urei1176::Row::sideOutput, 0.0f, false);
        fet.setParameterNormalised (Urei1176::Row::sideAttack, 0.5f, false);
        fet.setParameterNormalised (Urei1176::Row::sideRelease, 0.5f, false);
        fet.setParameter (Urei1176::Row::sideRatio, 2.0f, false);
        fet.setParameter (Urei1176::Row::mode, 0.0f, false);
        fet.setParameter (Urei1176::Row::parallel, 100.0f, false);
        fet.setParameter (Urei1176::Row::meterCalibration, -14.0f, false);
        fet.setParameter (Urei1176::Row::fondoScalaMeter, 3.0f, false);
        fet.setParameter (Urei1176::Row::revision, 1.0f, false);
        fet.setParameter (Urei1176::Row::masterInLevel, 0.0f, false);
        fet.setParameter (Urei1176::Row::masterOutput, 0.0f, false);
        fet.setParameterNormalised (Urei1176::Row::harmonics, 0.0f, false);
        fet.setParameterNormalised (Urei1176::Row::lfSens, 0.0f, false);
        fet.setParameter (Urei1176::Row::oversampling, 0.0f, false);

        auto& opto = *opticalCompressor;
        // Position 0 puts each of these rows at the start of its range without naming the value.
        // Rows that need a particular value in their own units are set one by one after the loop.
        for (int row : { DynamicsLA2A::Row::gain, DynamicsLA2A::Row::peakReduction, DynamicsLA2A::Row::compLimit,
                         DynamicsLA2A::Row::sideGain, DynamicsLA2A::Row::sidePeakReduction, DynamicsLA2A::Row::sideCompLimit,
                         DynamicsLA2A::Row::model, DynamicsLA2A::Row::inLevel, DynamicsLA2A::Row::midSideMode,
                         DynamicsLA2A::Row::sidechain, DynamicsLA2A::Row::harmonics })
            opto.setParameterNormalised (row, 0.0f, false);
        // Parallel, output, both meter rows and oversampling get the same numbers as in the FET
        // compressor above, so the two start alike in these respects.
        opto.setParameter (DynamicsLA2A::Row::parallel, 100.0f, false);
        opto.setParameter (DynamicsLA2A::Row::output, 0.0f, false);
        opto.setParameter (DynamicsLA2A::Row::meterCalibration, -14.0f, false);
        opto.setParameter (DynamicsLA2A::Row::fondoScalaMeter, 3.0f, false);
        opto.setParameter (DynamicsLA2A::Row::oversampling, 0.0f, false);
        opto.setParameter (DynamicsLA2A::Row::timeConstantModifier, 0.0f, false);

        // Has to stay after the loop that sets the gains to 1, which would otherwise overwrite it.
        spaceAmount.setValueImmediately (0.3f);

        auto& e = *echo;
        // These five rows are set before the zeroing loop below, so they keep their values only
        // while their indices lie outside 5 to 38.
        e.setParameter (BinsonEchorec::Row::inLevel, 0.0f, false);
        e.setParameter (BinsonEchorec::Row::mix, 4.0f, false);
        e.setParameter (BinsonEchorec::Row::outLevel, 0.0f, false);
        e.setParameter (BinsonEchorec::Row::time, 0.33f, false);
        e.setParameter (BinsonEchorec::Row::syncSpeed, 5.0f, false);
        // Zeroes 34 rows by bare number. If the echo's rows are renumbered or added to, these
        // bounds must be checked by hand, as the compiler cannot catch a shift.
        for (int row = 5; row <= 38; ++row)
            e.setParameter (row, 0.0f, false);
        // Comes after the zeroing loop because any of these rows that falls in its span would be
        // set back to 0. The same holds for the two equaliser frequencies that follow.
        for (int row : { BinsonEchorec::Row::play4Top, BinsonEchorec::Row::rec4Top, BinsonEchorec::Row::secondTimeMult,
                         BinsonEchorec::Row::play4Bot, BinsonEchorec::Row::rec4Bot, BinsonEchorec::Row::eq1Q, BinsonEchorec::Row::eq2Q })
            e.setParameter (row, 1.0f, false);
        e.setParameter (BinsonEchorec::Row::eq1Freq, 300.0f, false);
        e.setParameter (BinsonEchorec::Row::eq2Freq, 2000.0f, false);

        // The model set-ups run after the plain start values, so whatever they write to a member
        // is the last word. Moved further up, their settings could be overwritten by the lines
        // above.
        setupMicModel();
        setupMicHighPass();
        setupTapeModel();
        setupEnhancerModel();
        setupDynamicsModel();
        setupCompressorModel();
        setupDelayModel();
        // The ceiling is just below full scale: 0.995 is about -0.04 dB. The knee points are at
        // 0.85, higher than the 0.75 of the tape clipper.
        outputClipper.setup (0.995f, -0.995f, Clipper::quadraticKnee, 0.85f, -0.85f);

        // The members take the settings above now, not at their first block.
        prepare (44100.0f, 1, 1);
        // Comes last, so the strip starts from cleared state with its settings already in place.
        reset();
    }

    // Defined here, where the included headers make the member types complete; a unique_ptr needs
    // the complete type to delete its object. Defaulting it in a header that only forward declares
    // them would not compile.
    FenWarbler::~FenWarbler() = default;
} // namespace tw::models
