/*
 * Checks how a MIDI trigger is written as text, how a controller's mode is worked out from
 * captured messages, and how a message is matched. The text form has to survive a round trip and
 * cope with bad input. The detected mode is one of the values setController takes, and match then
 * reads the trigger's kind, number and mode to fill a Result with a position or with a press and
 * release.
 */
#include "tests/common/TestSupport.h"
#include "presets/database/MidiPresetTrigger.h"

using qx::MidiPresetTrigger;

TEST (MidiPresetTrigger, TextFormRoundTripsAndUnknownModesKeepTheOldMode)
{
    for (const auto* text : { "none", "note;60", "program;5", "cc;64;foot", "cc;11;expr", "cc;1;button0o" })
    {
        SCOPED_TRACE (text);
        MidiPresetTrigger t;
        EXPECT_TRUE (t.fromString (text));
        EXPECT_EQ (t.toString(), juce::String (text));
    }

    MidiPresetTrigger t;
    t.setController (3, MidiPresetTrigger::button0r);
    // The call reports failure, yet kind and number are already taken from the text; the unknown
    // mode alone leaves button0r in place.
    EXPECT_FALSE (t.fromString ("cc;11;pedal"));
    EXPECT_EQ (t.kind, MidiPresetTrigger::controller);
    EXPECT_EQ (t.number, 11);
    EXPECT_EQ (t.mode, MidiPresetTrigger::button0r);

    // An unknown kind changes nothing, so the number is still 11.
    EXPECT_FALSE (t.fromString ("sysex;1"));
    EXPECT_EQ (t.number, 11);
    // Leading blanks and trailing letters are tolerated, and a missing number reads as 0.
    EXPECT_TRUE (t.fromString ("note; 12x"));
    EXPECT_EQ (t.number, 12);
    EXPECT_TRUE (t.fromString ("program;"));
    EXPECT_EQ (t.number, 0);
}

TEST (MidiPresetTrigger, ControllerModesAreDetectedFromWhatWasCaptured)
{
    struct Case
    {
        std::vector<int> values;
        int mode;
    };
    // Strict alternation over four values gives a repeating button mode, while two values or none
    // fall back to foot. A value that repeats at once gives a mode ending in "o", chosen by the
    // first value.
    const Case cases[] = {
        { { 0, 127, 0, 127 }, MidiPresetTrigger::button0r },
        { { 127, 0, 127, 0 }, MidiPresetTrigger::button127r },
        { { 0, 127 }, MidiPresetTrigger::foot },
        { {}, MidiPresetTrigger::foot },
        { { 0, 12, 40, 127 }, MidiPresetTrigger::expr },
        { { 127, 127, 127 }, MidiPresetTrigger::button127o },
        { { 0 }, MidiPresetTrigger::button0o },
        { { 127, 127, 0, 0 }, MidiPresetTrigger::button127o },
        { { 0, 0, 64, 64 }, MidiPresetTrigger::button0o },
    };

    for (const auto& c : cases)
    {
        juce::Array<juce::MidiMessage> messages;
        // Messages of another controller and notes must not influence the result.
        messages.add (juce::MidiMessage::controllerEvent (1, 7, 99)); // another controller
        messages.add (juce::MidiMessage::noteOn (1, 60, 0.5f));

        for (auto v : c.values)
            messages.add (juce::MidiMessage::controllerEvent (1, 64, v));

        EXPECT_EQ (qx::detectControllerMode (64, messages), c.mode);
    }
}

TEST (MidiPresetTrigger, MatchingGivesPositionsAndPresses)
{
    MidiPresetTrigger t;
    MidiPresetTrigger::Result r;
    t.setController (11, MidiPresetTrigger::expr);
    ASSERT_TRUE (t.match (juce::MidiMessage::controllerEvent (1, 11, 64), &r, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ (r.position, 64.0f / 127.0f);
    EXPECT_EQ (r.value, 64);
    // The position is scaled into the given range: 2 + 127 / 127 * (5 - 2) = 5.
    ASSERT_TRUE (t.match (juce::MidiMessage::controllerEvent (1, 11, 127), &r, 2.0f, 5.0f));
    EXPECT_FLOAT_EQ (r.position, 5.0f);
    EXPECT_FALSE (t.match (juce::MidiMessage::controllerEvent (1, 12, 64), &r, 0.0f, 1.0f));

    t.setNote (60);
    // In MIDI a note-on with velocity 0 is a note-off, so it matches as a release.
    ASSERT_TRUE (t.match (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), &r, 0.0f, 1.0f));
    EXPECT_FALSE (r.press);
    EXPECT_TRUE (r.release);

    t.setController (11, MidiPresetTrigger::button127r);
    ASSERT_TRUE (t.match (juce::MidiMessage::controllerEvent (1, 11, 0), &r, 0.0f, 1.0f));
    EXPECT_TRUE (r.release);

    t.setNone();
    EXPECT_FALSE (t.match (juce::MidiMessage::programChange (1, 0), &r, 0.0f, 1.0f));
}
