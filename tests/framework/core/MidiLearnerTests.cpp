/*
 * Checks how qx::MidiLearner turns messages captured while its window is open into a preset
 * trigger, alone and as part of the plug-in core. HeldWindowRunner stands in for the modal loop:
 * it keeps the window's closing callback, so a test can feed in messages and then end the run with
 * a result of its choice. The order is runModal, then the messages, then closeWith, after which
 * the assignment can be read.
 */
#include "tests/framework/CoreTestSupport.h"

#include "framework/core/MidiLearner.h"
#include "framework/ui/DialogRunner.h"

using qx::MidiPresetTrigger;

namespace
{
    /** Holds the learn window "open" until the test closes it with a result. */
    struct HeldWindowRunner : public qx::DialogRunner
    {
        void ask (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (bool)> onAnswer) override { onAnswer (false); }
        void showMessage (Icon, const juce::String&, const juce::String&, const juce::String&,
                          std::function<void()> onClosed) override
        {
            if (onClosed)
                onClosed();
        }
        // Returns at once and keeps the callback instead of blocking, which leaves the run open
        // for as long as the test likes. The window remains the caller's; shown is only a pointer
        // to it.
        void runModal (juce::Component& window, std::function<void (int)> onClosed) override
        {
            shown = &window;
            window.setVisible (true);
            close = std::move (onClosed);
        }

        // Needs a runModal before it. The stored callback is taken out before it is called, so a
        // callback that opened another window would not have its new entry wiped.
        void closeWith (int result) { std::exchange (close, nullptr) (result); }

        juce::Component* shown = nullptr;
        std::function<void (int)> close;
    };

    struct MidiCounter : public qx::PluginCore::MidiListener
    {
        void hostMidiReceived (qx::PluginCore&, const juce::MidiMessage&) override { ++count; }
        int count = 0;
    };

    using Messages = std::vector<juce::MidiMessage>;
}

TEST (MidiLearner, TheFirstUsableMessageBecomesTheTrigger)
{
    using M = juce::MidiMessage;
    // The expected mode has a meaning for controllers only; for the other kinds it is 0.
    struct Case
    {
        const char* name;
        Messages messages;
        int kind, number, mode;
    };

    // The first usable message fixes kind and number, and later ones can only refine a
    // controller's mode. In the fourth case controller 64 comes first with 127, 0, 127, 0;
    // controller 1 in between is left out, and the repeated values give another mode than a single
    // press would.
    const Case cases[] = {
        { "a note-off, then a controller", { M::noteOff (1, 60), M::controllerEvent (1, 7, 64) }, MidiPresetTrigger::controller, 7, MidiPresetTrigger::button127o },
        { "a silent note-on is passed over", { M::noteOn (1, 40, (juce::uint8) 0), M::noteOn (1, 41, (juce::uint8) 90) }, MidiPresetTrigger::note, 41, 0 },
        { "a program change", { M::pitchWheel (1, 100), M::programChange (1, 12), M::noteOn (1, 3, (juce::uint8) 1) }, MidiPresetTrigger::program, 12, 0 },
        { "a controller's mode looks at all its messages", { M::controllerEvent (1, 64, 127), M::controllerEvent (1, 1, 5), M::controllerEvent (1, 64, 0), M::controllerEvent (1, 64, 127), M::controllerEvent (1, 64, 0) }, MidiPresetTrigger::controller, 64, MidiPresetTrigger::button127r },
        { "nothing usable", { M::noteOff (1, 60), M::pitchWheel (1, 3) }, MidiPresetTrigger::none, 0, 0 },
    };

    HeldWindowRunner runner;
    qx::ScopedDialogRunner installed (runner);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new learner for each case, so no captures are carried over from the one before.
        qx::MidiLearner learner;
        juce::Component window;
        // Starts at a value that is never passed to closeWith, so the 3 seen later proves that the
        // callback ran.
        int result = -1;

        learner.runModal (window, [&result] (int r)
                          { result = r; });
        EXPECT_TRUE (learner.isLearning());
        EXPECT_EQ (runner.shown, &window);

        for (const auto& m : c.messages)
            learner.captureMessage (m);

        runner.closeWith (3);
        EXPECT_EQ (result, 3);
        EXPECT_FALSE (learner.isLearning());
        EXPECT_FALSE (window.isVisible());
        EXPECT_EQ (learner.getAssignment().kind, c.kind);
        EXPECT_EQ (learner.getAssignment().number, c.number);
        EXPECT_EQ (learner.getAssignment().mode, c.mode);
    }
}

TEST (MidiLearner, ALearnRunThatReceivesNothingLeavesNoTriggerAndNoCaptures)
{
    HeldWindowRunner runner;
    qx::ScopedDialogRunner installed (runner);
    qx::MidiLearner learner;
    juce::Component window;

    // Messages count only while a run is open, so this note, usable in itself, must not turn up as
    // the trigger.
    learner.captureMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)); // before the run
    learner.runModal (window);
    runner.closeWith (0);

    EXPECT_FALSE (learner.hasCapturedMessages());
    EXPECT_EQ (learner.getAssignment().kind, MidiPresetTrigger::none);
}

TEST (MidiLearner, AnAnswerArrivingAfterTheLearnerIsGoneIsIgnored)
{
    HeldWindowRunner runner;
    qx::ScopedDialogRunner installed (runner);
    juce::Component window;
    bool called = false;
    {
        // The learner is destroyed with its run still open, while the runner goes on holding the
        // callback. Closing afterwards must neither touch the dead learner nor call the caller's
        // function.
        qx::MidiLearner learner;
        learner.runModal (window, [&called] (int)
                          { called = true; });
    }
    runner.closeWith (1);
    EXPECT_FALSE (called);
}

TEST (MidiLearner, WhileTheCoreLearnsHostMidiGoesToTheLearnerAlone)
{
    HeldWindowRunner runner;
    qx::ScopedDialogRunner installed (runner);
    coretest::TestCore core;
    MidiCounter counter;
    core.addMidiListener (&counter);
    juce::Component window;

    core.runMidiLearn (window);
    core.handleHostMidi (juce::MidiMessage::noteOff (1, 60));
    core.handleHostMidi (juce::MidiMessage::controllerEvent (1, 11, 0));

    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (core.getMidiControllerValue (11), 0); // controller values follow even while learning
    EXPECT_TRUE (core.hasMidiLearnCaptures());

    runner.closeWith (1);
    // The note-off was passed over, so controller 11 is the first usable message, and its single
    // value of 0 selects button0o.
    EXPECT_EQ (core.getLearnedMidiTrigger().kind, MidiPresetTrigger::controller);
    EXPECT_EQ (core.getLearnedMidiTrigger().number, 11);
    EXPECT_EQ (core.getLearnedMidiTrigger().mode, MidiPresetTrigger::button0o);

    // With the run closed host MIDI reaches the listeners again. The count is 1 and not 3, so the
    // messages taken during learning are not delivered late.
    core.handleHostMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 10));
    EXPECT_EQ (counter.count, 1);
    // The counter is declared after the core and is destroyed first, so it is taken off the list
    // before that happens.
    core.removeMidiListener (&counter);
}
