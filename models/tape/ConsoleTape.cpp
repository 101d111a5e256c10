/*
 * Runs a console channel strip, a tape stage and a console bus stage in series and presents them
 * as one effect with a single parameter table. Posted changes are drained in prepare and at the
 * start of each block, and applyParameter spreads each row over the stages' own rows, which are
 * numbered differently. Audio goes from the channel strip through the tape into tapeOut, is
 * metered and scaled there, and then enters the bus stage. The effective state of both power rows
 * also depends on the effect's overall switch. Two further effects get their parameter tables and
 * factory functions at the end.
 */
#include "models/tape/ConsoleTape.h"

#include <algorithm>
#include <cmath>

namespace tw::models
{
    // The position of a row is the index that applyParameter switches on, so moving or inserting a
    // row means renumbering the cases there, as well as the calls for rows 0 and 9 in drainInbox.
    const ParameterRow ConsoleTape::parameterTable[ConsoleTape::numParameters] = {
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Console Power", nullptr },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Console model", nullptr },
        { ParameterCurve::Linear, -6.0f, 6.0f, "Input Trim", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mic Pre On/Off", nullptr },
        { ParameterCurve::LinearWithOff, -24.0f, 6.0f, "Mix Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tolerance On/Off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 15.0f, "Instance count", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Meter Input VU/PPM", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Meter Output VU/PPM", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tape Power", nullptr },
        { ParameterCurve::Linear, -24.0f, 24.0f, "Rec Level", "dB" },
        { ParameterCurve::Linear, -24.0f, 24.0f, "Play Back Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Tape Speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Bias", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Wow Flutter", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Meter Tape VU/PPM", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Meter Tape In/Out", nullptr },
        { ParameterCurve::Linear, -36.0f, 0.0f, "Meter calibration", "dB" },
        { ParameterCurve::Linear, 0.0f, 24.0f, "Fondo scala meter", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Oversampling", nullptr },
    };

    ConsoleTape::ConsoleTape()
    {
        tapePower = 1;
        oversamplingOn = 0;
        active = 1;
        consoleOn = 1;
        consolePower = 1;
        tapeOutMeter.setFastAttack (false);
        // No row of the table leads to tape row 4 or to row 7 of the two console stages, so the
        // values given here stay in force. Row 7 is also the one setting that the constructor
        // makes different between the channel strip and the bus stage.
        tape.setParameter (4, 0.0f, false);
        tapeOutLevel = 0.01f;
        showTapeOutput = 0;
        channelStrip.setParameterNormalised (7, 0.0f, false);
        busStage.setParameterNormalised (7, 1.0f, false);
        mixLevelGain.setValueImmediately (1.0f);
        prepare (44100.0f, 2, -1);
    }

    void ConsoleTape::drainInbox() noexcept
    {
        // The switch first: the power rows drained with it see the switch in force. A change
        // applies both powers again with their latest values.
        const bool switched = takeRequestedActive();

        drainRows();

        // The effective power is the row combined with the switch, so a change of the switch alone
        // must recompute both. The stored row values survive being switched off: with consolePower
        // at 1, switching off gives consoleOn 0, and switching on again brings back 1 without a
        // new parameter message.
        if (switched)
        {
            applyParameter (0, consolePower != 0 ? 1.0f : 0.0f);
            applyParameter (9, tapePower != 0 ? 1.0f : 0.0f);
        }
    }

    void ConsoleTape::reset()
    {
        channelStrip.reset();
        busStage.reset();
        tape.reset();
        tapeOutMeter.reset();
        // Cleared together with the meter, otherwise getMeter would go on showing the last level
        // until the next block.
        tapeOutLevel = 0.0f;
    }

    void ConsoleTape::prepare (float rate, int inputs, int outputs)
    {
        // Drains first, so that the stages are prepared with the latest posted values.
        drainInbox();
        sampleRate = units::sanitiseRate (rate);
        numInputs = std::clamp (inputs, 1, 2);
        // Zero or a negative output count means as many outputs as inputs, which is how the
        // constructor calls it with -1. The stages below are prepared for numInputs only; going
        // from one channel to two is left to the end of process.
        numOutputs = outputs > 0 ? std::clamp (outputs, 1, 2) : numInputs;
        channelStrip.prepare (sampleRate, numInputs, -1);
        busStage.prepare (sampleRate, numInputs, -1);
        tape.prepare (sampleRate, numInputs, -1);
        tapeOutMeter.setSampleRate (sampleRate);
    }

    void ConsoleTape::applyParameter (int index, float v) noexcept
    {
        switch (index)
        {
            case 0:
                consolePower = v > 0.5f ? 1 : 0;
                // Only the derived value goes to the stages. consolePower keeps what the user
                // chose, because drainInbox needs it when the switch changes.
                consoleOn = consolePower != 0 && active != 0 ? 1 : 0;
                channelStrip.setParameter (6, consoleOn, false);
                busStage.setParameter (6, consoleOn, false);
                break;
            case 1:
                channelStrip.setParameter (0, v, false);
                busStage.setParameter (0, v, false);
                break;
            case 2:
                // One trim drives two strip rows, the second at a third of the value: 6 dB sends 6
                // to row 2 and 2 to row 1.
                channelStrip.setParameter (2, v, false);
                channelStrip.setParameter (1, v / 3.0f, false);
                break;
            case 3: busStage.setParameter (2, v >= 0.5f ? 6.0f : 0.0f, false); break;
            // Mix Level is kept here instead of being passed on, because process applies it
            // between the tape and the bus stage.
            case 4: mixLevelGain.setValueDb (v); break;
            case 5:
                channelStrip.setParameter (3, v, false);
                busStage.setParameter (3, v, false);
                break;
            case 6:
                channelStrip.setParameter (5, v, false);
                busStage.setParameter (5, v, false);
                break;
            case 7: channelStrip.setParameter (4, v, false); break;
            case 8: busStage.setParameter (4, v, false); break;
            case 9:
                tapePower = v > 0.5f ? 1 : 0;
                // The console stages are switched through their row 6, but the tape through its
                // own active switch, which process later reads to decide how to feed the meter.
                tape.setActive (tapePower != 0 && active != 0 ? 1 : 0);
                break;
            case 10: tape.setParameter (0, v, false); break;
            case 11: tape.setParameter (1, v, false); break;
            case 12: tape.setParameter (2, v, false); break;
            case 13: tape.setParameter (3, v, false); break;
            case 14: tape.setParameter (6, v, false); break;
            case 15:
                tape.setParameter (5, v, false);
                tapeOutMeter.setFastAttack (v >= 0.5f);
                break;
            case 16: showTapeOutput = v > 0.5f ? 1 : 0; break;
            case 17:
                // Calibration goes to the local meter and to all three stages, so their readings
                // stay comparable. The console stages take it in row 8 and the tape in row 7; the
                // next case is shifted in the same way.
                tapeOutMeter.setSensitivityDb (v);
                channelStrip.setParameter (8, v, false);
                tape.setParameter (7, v, false);
                busStage.setParameter (8, v, false);
                break;
            case 18:
                tapeOutMeter.setCeilingDb (v);
                channelStrip.setParameter (9, v, false);
                tape.setParameter (8, v, false);
                busStage.setParameter (9, v, false);
                break;
            case 19:
                oversamplingOn = v > 0.5f ? 1 : 0;
                tape.setParameterNormalised (9, v, false);
                break;
            default: break;
        }
    }

    void ConsoleTape::process (SampleBlock* outputs, const SampleBlock* inputs, int /*numSideChains*/)
    {
        drainInbox();

        // Stepped even when the console is off, so the glide goes on and the level is up to date
        // when the console returns. With the console off, m is ignored and only the fixed 1.02
        // remains: m = 0.5 gives 0.51 with the console on.
        const float m = mixLevelGain.next();
        const float g = (consoleOn != 0 ? m : 1.0f) * 1.02f;

        // The output blocks hold the channel strip's result until the tape has read it; the bus
        // stage overwrites them at the end. The tape is called even when its power is off, because
        // the bus stage takes its input from tapeOut alone.
        channelStrip.process (outputs, inputs, 0);
        tape.process (tapeOut, outputs, 0);

        // The level is taken before the scaling below, so Mix Level does not move the tape output
        // meter. With the tape off, the meter is fed silence, although the signal still goes on to
        // the bus stage.
        if (tape.getActive() == 0)
            tapeOutLevel = tapeOutMeter.processSilence();
        else if (numInputs == 1)
            tapeOutLevel = tapeOutMeter.processMono (tapeOut[0]);
        else
            tapeOutLevel = tapeOutMeter.processStereo (tapeOut[0], tapeOut[1]);

        for (int c = 0; c < numInputs; ++c)
            tapeOut[c].scale (g);

        busStage.process (outputs, tapeOut, 0);

        // With one input and two outputs the stages have run in mono, so the second output is a
        // copy of the finished first one.
        if (numOutputs > numInputs)
            outputs[1].copyFrom (outputs[0]);
    }

    float ConsoleTape::getMeter (int index)
    {
        // The tape output's level reads 0 between reset and the first block: floored as every
        // other meter is.
        const float tapeOutDb = units::meterDb (tapeOutLevel);

        // Stereo readings show the louder channel. Index 1 follows the In/Out row, while 3 and 4
        // give the two tape readings whatever that row says.
        switch (index)
        {
            case 0: return std::max (channelStrip.getMeter (0), channelStrip.getMeter (1));
            case 1: return showTapeOutput != 0 ? tapeOutDb : std::max (tape.getMeter (0), tape.getMeter (1));
            case 2: return std::max (busStage.getMeter (0), busStage.getMeter (1));
            case 3: return std::max (tape.getMeter (0), tape.getMeter (1));
            case 4: return tapeOutDb;
            default: return 0.0f;
        }
    }

    void ConsoleTape::advanceTime (int milliseconds)
    {
        tapeOutMeter.advanceTime (milliseconds);
        channelStrip.advanceTime (milliseconds);
        busStage.advanceTime (milliseconds);
        tape.advanceTime (milliseconds);
    }

    //==============================================================================
    const ParameterRow QVConsoleEmulation::parameterTable[QVConsoleEmulation::numParameters] = {
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Console model", nullptr },
        { ParameterCurve::Linear, -6.0f, 6.0f, "Input Trim", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Mic Pre On/Off", nullptr },
        { ParameterCurve::LinearWithOff, -24.0f, 6.0f, "Mix Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Tolerance On/Off", nullptr },
        { ParameterCurve::Stepped, 0.0f, 15.0f, "Instance count", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Meter Input VU/PPM", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Meter Output VU/PPM", nullptr },
    };

    // These rows have the same ranges and order as rows 10 to 14 of the ConsoleTape table.
    const ParameterRow QVTapeEmulation::parameterTable[QVTapeEmulation::numParameters] = {
        { ParameterCurve::Linear, -24.0f, 24.0f, "Rec Level", "dB" },
        { ParameterCurve::Linear, -24.0f, 24.0f, "Play Back Level", "dB" },
        { ParameterCurve::Stepped, 0.0f, 2.0f, "Tape Speed", nullptr },
        { ParameterCurve::Stepped, 0.0f, 1.0f, "Bias", nullptr },
        { ParameterCurve::Linear, 0.0f, 100.0f, "Wow Flutter", nullptr },
    };

    TEffect* createQVConsoleEmulation()
    {
        // Nothing here keeps the pointer, so the caller has to delete the object.
        return new QVConsoleEmulation();
    }

    TEffect* createQVTapeEmulation()
    {
        return new QVTapeEmulation();
    }
} // namespace tw::models
