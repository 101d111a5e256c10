/*
 * Tests for the objects that tie a JUCE widget to one plugin parameter. A typical test puts a
 * carer on a widget, acts on one side (mouse input through a TestWindow, or a write to the core)
 * and checks the other. Besides the value it checks the gestures that the recorder saw begin and
 * end, and the undo snapshots added since the last history mark. The recorder and the mark belong
 * to the fixture, so gesture counts add up over a whole test while markHistory restarts the
 * snapshot list. Checks that depend on posted messages come after a drain or a pump of the message
 * loop.
 */
#include "gui/editor/ParameterWidgetCarers.h"
#include "gui/widgets/ProSlider.h"
#include "gui/widgets/SpriteComponents.h"

#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    // A clock that does not fire by itself. It only notes what the carer asks of it, so a test
    // decides when the pause is over by calling wheelEditTimedOut directly, with no real waiting.
    struct ManualClock : public qx::ParameterSliderCarer::WheelEditClock
    {
        void restart (int ms) override
        {
            lastMs = ms;
            running = true;
            // Counts calls rather than keeping a flag, so a test can tell ten restarts in a burst
            // from a single one at its start.
            ++restarts;
        }
        void stop() override { running = false; }

        int lastMs = 0, restarts = 0;
        bool running = false;
    };

    qx::ParameterKey keyOf (const char* name) { return qx::ParameterKey (0, name); }

    /** A core, a recorder and the undo history's length before the test acts. */
    struct CarerFixture : public ::testing::Test
    {
        // A skip raised in SetUp keeps the test body from running, so a machine with no display
        // reports these tests as skipped and not as failed. The members below are already built at
        // that point.
        void SetUp() override
        {
            if (! rxb2test::installNonFatalXErrorHandler())
                GTEST_SKIP() << "no display";
        }

        // The names of the snapshots added after the mark, in order. Comparing the whole array
        // checks their number and their names in one go.
        juce::StringArray snapshots() { return snapshotsSince (core, historyStart); }
        // Moves the start of what snapshots() lists to now. It does not touch the recorder: after
        // a second mark the gesture lists still hold the earlier entries, so later checks use
        // running totals such as 2 or 3.
        void markHistory() { historyStart = core.getUndoHistory().getNumSnapshots(); }

        // Must stay the first member: the recorder and historyStart are initialised from it, and
        // the reverse order of destruction lets the recorder go while the core still exists.
        ContentCore core;
        GestureRecorder recorder { core };
        // Taken at construction, so snapshots the core already holds by then do not count as the
        // test's own.
        int historyStart = core.getUndoHistory().getNumSnapshots();
    };

    // The expected recorder list when exactly one gesture on this parameter was seen. A second
    // gesture or another parameter's name makes the comparison fail.
    std::vector<juce::String> once (const char* name) { return { name }; }

    /** JUCE shows a combo box's popup a message after the press. Whether a menu then closes by
        itself, and whether a click on the widget under it reaches the widget or only closes the
        menu a message later, depends on where the display's pointer is and which window has its
        focus: the other tests' windows decide that. Dismisses every menu until none is modal
        and `gone` (if given) answers true, then delivers their answers. */
    void closeEveryMenu (const char* what, const std::function<bool()>& gone = {})
    {
        // The dismissal sits inside the polled condition and is repeated at each poll. Done once
        // beforehand, it would miss a menu that only appears while messages are being pumped.
        EXPECT_TRUE (rxb2test::pumpUntil (what, [&]
                                          {
                                              juce::PopupMenu::dismissAllActiveMenus();
                                              return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0
                                                     && (gone == nullptr || gone());
                                          }));
        rxb2test::drainMessages();
    }
}

//==============================================================================
TEST_F (CarerFixture, SliderIntervalFollowsTheParameterKindAndItsSyncSwitch)
{
    qx::ProSlider slider ("slider");
    // Interval 0 means no steps, so any other interval read below was set by a carer.
    slider.setRange (0.0, 1.0, 0.0);

    struct Case
    {
        const char* name;
        const char* parameter;
        double interval;
    };

    // With n states spread evenly over 0 to 1 the interval is 1 / (n - 1): five states give 1 / 4
    // = 0.25 and three give 1 / 2 = 0.5. A parameter without steps gives 0.
    const Case cases[] = { { "continuous", names::gain, 0.0 },
                           { "plain float", extra::level, 0.0 },
                           { "discrete of five", extra::steps, 0.25 },
                           { "list of three", names::mode, 0.5 },
                           { "syncable while not synced", names::sync, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The checks follow construction with no refresh between, so the constructor has to set up
        // the slider. The slider is shared by the cases, so the last one also shows that the 0.5
        // of the list does not linger.
        qx::ParameterSliderCarer carer (core, keyOf (c.parameter), slider);
        EXPECT_DOUBLE_EQ (slider.getInterval(), c.interval);
        EXPECT_TRUE (slider.hasDoubleClickDefault());
        // The slider runs from 0 to 1, so its double-click default is the normalised default and
        // not the plain one.
        EXPECT_FLOAT_EQ ((float) slider.getDoubleClickDefault(), core.current().getParameterDefaultNormalisedValue (keyOf (c.parameter)));
    }

    // The same carer follows the sync switch without being made again.
    qx::ParameterSliderCarer carer (core, keyOf (names::sync), slider);
    // Switches sync on before counting: the table above shows the same parameter with no steps
    // while it is not synced, so a count taken earlier would be of no use.
    const auto syncedStates = [&]
    {
        core.setParameterSynced (keyOf (names::sync), true);
        return core.current().getParameterNumStates (keyOf (names::sync));
    }();
    // Has to stop the test on failure, since a single state would make the next line divide by
    // zero.
    ASSERT_GT (syncedStates, 1);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 1.0 / (syncedStates - 1));
    core.setParameterSynced (keyOf (names::sync), false);
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.0);

    // An empty name clears the interval and the default.
    carer.setKey ({});
    // The slider object is the same as before, so this shows that a carer given an empty key
    // undoes its settings and does not just stop updating them.
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.0);
    EXPECT_FALSE (slider.hasDoubleClickDefault());
}

// Press, moves and release must reach the core as one begin, one end and one undo step, however
// many moves lie between.
TEST_F (CarerFixture, ADragIsOneGestureAndOneSnapshotNamedAfterTheParameter)
{
    // Without a text box the slider has no second area, so the horizontal positions used below
    // fall on its track.
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    qx::ParameterSliderCarer carer (core, keyOf (names::gain), slider);
    carer.refresh();
    TestWindow window (slider);

    window.press ({ 30.0f, 20.0f });
    window.drag ({ 80.0f, 20.0f });
    window.drag ({ 140.0f, 20.0f });
    EXPECT_TRUE (snapshots().isEmpty()); // not before the release
    window.release ({ 140.0f, 20.0f });
    rxb2test::drainMessages();

    EXPECT_EQ (recorder.began, once (names::gain));
    EXPECT_EQ (recorder.ended, once (names::gain));
    EXPECT_EQ (snapshots(), juce::StringArray ("Gain"));
    // Slider and normalised value share the range 0 to 1 and can be compared directly. The
    // tolerance covers the step between float and double.
    EXPECT_NEAR (core.current().getParameterNormalisedValue (keyOf (names::gain)), slider.getValue(), 1e-6);
    EXPECT_GT (slider.getValue(), 0.5);
}

// A wheel has no release to mark the end of an edit. The carer therefore keeps one gesture open
// over a run of wheel events and closes it on the first of three things, tried here in turn: the
// pause runs out, the mouse is pressed, or the pointer leaves.
TEST_F (CarerFixture, AWheelBurstIsOneGestureAndOneSnapshotClosedByItsPause)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    qx::ParameterSliderCarer carer (core, keyOf (names::gain), slider);
    ManualClock clock;
    carer.setWheelEditClock (&clock);
    // Starts low in the range so that ten upward wheel steps have room to raise the value.
    core.setParameterNormalisedValue (keyOf (names::gain), 0.2f, true);
    // Marked after the value is set, so that nothing this write may add to the history is taken
    // for the burst's snapshot.
    markHistory();
    TestWindow window (slider);
    const juce::Point<float> over { 100.0f, 20.0f };
    window.move (over);

    const auto start = slider.getValue();

    for (int i = 0; i < 10; ++i)
        window.wheel (over, 0.1f);

    rxb2test::drainMessages();
    EXPECT_GT (slider.getValue(), start);
    EXPECT_TRUE (carer.isWheelEditPending());
    EXPECT_EQ (clock.lastMs, 1500);
    // Each wheel event restarts the pause, which is what holds the burst together: ten events give
    // ten restarts, yet the recorder below has seen only one begin and no end.
    EXPECT_EQ (clock.restarts, 10);
    EXPECT_EQ (recorder.began, once (names::gain));
    EXPECT_TRUE (recorder.ended.empty());
    EXPECT_TRUE (snapshots().isEmpty());

    // Stands in for the clock running out. This one call has to close the gesture, stop the clock
    // and take the snapshot.
    carer.wheelEditTimedOut();
    EXPECT_FALSE (carer.isWheelEditPending());
    EXPECT_FALSE (clock.running);
    EXPECT_EQ (recorder.ended, once (names::gain));
    EXPECT_EQ (snapshots(), juce::StringArray ("Gain"));
    EXPECT_NEAR (core.current().getParameterNormalisedValue (keyOf (names::gain)), slider.getValue(), 1e-6);

    // A press during a burst ends the burst at once; the press is an edit of its own.
    markHistory();
    window.wheel (over, 0.1f);
    window.wheel (over, 0.1f);
    window.press (over);
    // Checked before the release: the one snapshot here belongs to the burst, and the press adds
    // its own only once the button is let go.
    EXPECT_EQ (snapshots(), juce::StringArray ("Gain"));
    window.release (over);
    rxb2test::drainMessages();
    EXPECT_EQ (snapshots(), juce::StringArray ({ "Gain", "Gain" }));
    // Running totals: the timed-out burst, the burst cut short by the press, and the press itself
    // make 3.
    EXPECT_EQ (recorder.began.size(), 3u);
    EXPECT_EQ (recorder.ended.size(), 3u);

    // Leaving the slider ends a burst too.
    markHistory();
    window.move (over);
    window.wheel (over, -0.1f);
    window.leave();
    // Checked with no drain after the leave, so the burst has to be closed within the handling of
    // that event and not by a later message.
    EXPECT_EQ (snapshots(), juce::StringArray ("Gain"));
    EXPECT_EQ (recorder.began.size(), recorder.ended.size());
}

// Sets no clock on the carer, so this covers the real timer that the test before replaces.
TEST_F (CarerFixture, TheWheelEditsOwnTimerClosesTheBurst)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    qx::ParameterSliderCarer carer (core, keyOf (names::gain), slider);
    TestWindow window (slider);
    window.move ({ 100.0f, 20.0f });
    window.wheel ({ 100.0f, 20.0f }, 0.1f);
    // If no edit were pending here, the wait below would succeed at once and prove nothing.
    ASSERT_TRUE (carer.isWheelEditPending());

    // Waits for the outcome, not for a time: the pause is the carer's own.
    EXPECT_TRUE (rxb2test::pumpUntil ("! carer.isWheelEditPending()", [&]
                                      { return ! carer.isWheelEditPending(); }));
    EXPECT_EQ (snapshots(), juce::StringArray ("Gain"));
}

//==============================================================================
TEST_F (CarerFixture, ADisplayShownOnlyWhileEditingFollowsTheOpenGestures)
{
    juce::Label label;
    // Made visible by the test first, so that the hiding checked below is known to be the carer's
    // work.
    label.setVisible (true);
    qx::ParameterDisplayCarer carer (core, keyOf (extra::level), label);
    carer.refresh();
    EXPECT_EQ (label.getText(), core.current().getParameterValueText (keyOf (extra::level), true));

    carer.setShowOnlyWhileEditing (true);
    // No gesture is open when the mode is switched on, so the label has to hide at once and not at
    // the next gesture.
    EXPECT_FALSE (label.isVisible());

    core.beginParameterGesture (keyOf (extra::level), true); // from any widget
    EXPECT_TRUE (label.isVisible());
    // Gestures are counted, not flagged, since two widgets may hold the same parameter. The count
    // goes 1, 2, then 1 after the first end, which keeps the label visible, and 0 after the
    // second, which hides it.
    core.beginParameterGesture (keyOf (extra::level), true);
    core.endParameterGesture (keyOf (extra::level), true);
    EXPECT_TRUE (label.isVisible());
    core.endParameterGesture (keyOf (extra::level), true);
    EXPECT_FALSE (label.isVisible());

    // An end without a begin is ignored: the count never falls below zero.
    core.endParameterGesture (keyOf (extra::level), true);
    EXPECT_EQ (carer.getOpenGestures(), 0);
    // If the stray end had taken the count to -1, this begin would only bring it back to 0 and the
    // label would stay hidden.
    core.beginParameterGesture (keyOf (extra::level), true);
    EXPECT_TRUE (label.isVisible());
    core.endParameterGesture (keyOf (extra::level), true);

    core.setParameterPlainValue (keyOf (extra::level), -6.0f, true);
    // The label is hidden at this point, as the last gesture has ended. Its text must still follow
    // the value, so that it is right when it is next shown.
    EXPECT_EQ (label.getText(), core.current().getParameterValueText (keyOf (extra::level), true));
}

//==============================================================================
TEST_F (CarerFixture, SwitchesWriteTheirToggleStateAndShowTheirParameter)
{
    // One button serves all three blocks. Each block's carer is destroyed at its closing brace, so
    // only one carer at a time is attached to it.
    juce::ToggleButton button ("switch");

    // Inverted: on while the bool is off, and a click that turns it on writes false.
    {
        qx::ParameterSwitchCarer carer (core, keyOf (extra::flag), button);
        carer.setInverted (true);
        EXPECT_TRUE (button.getToggleState());
        core.setParameterBoolValue (keyOf (extra::flag), true, true);
        EXPECT_FALSE (button.getToggleState());

        TestWindow window (button);
        markHistory();
        window.click ({ 10.0f, 10.0f });
        EXPECT_TRUE (button.getToggleState());
        EXPECT_FALSE (core.current().getParameterBoolValue (keyOf (extra::flag)));
        // The recorder was not cleared after the direct write to the core above, so a single entry
        // also shows that such a write opens no gesture.
        EXPECT_EQ (recorder.began, once (extra::flag));
        EXPECT_EQ (recorder.ended, once (extra::flag));
        EXPECT_EQ (snapshots(), juce::StringArray ("Flag"));
    }

    // Two states of a discrete parameter: the index.
    {
        qx::ParameterSwitchCarer carer (core, keyOf (extra::twoWay), button);
        // Starts from off, without notifying, so that the click turns the button on and index 1 is
        // what gets written.
        button.setToggleState (false, juce::dontSendNotification);
        TestWindow window (button);
        window.click ({ 10.0f, 10.0f });
        EXPECT_EQ (core.current().getParameterIndexValue (keyOf (extra::twoWay)), 1);
    }

    // A list of three states: neither written nor shown.
    {
        qx::ParameterSwitchCarer carer (core, keyOf (names::mode), button);
        // On contradicts index 0 on purpose: a carer that tried to show this parameter would
        // switch the button off at the refresh.
        button.setToggleState (true, juce::dontSendNotification);
        core.setParameterIndexValue (keyOf (names::mode), 0);
        carer.refresh();
        EXPECT_TRUE (button.getToggleState());
        TestWindow window (button);
        window.click ({ 10.0f, 10.0f });
        EXPECT_EQ (core.current().getParameterIndexValue (keyOf (names::mode)), 0);
    }
}

// The button stands for index 2. A click from index 1 writes 2; a click while 2 is already current
// writes the alternate, 0, and so turns the button off.
TEST_F (CarerFixture, ARadioButtonWithToggleBackWritesItsAlternateWhenAlreadyCurrent)
{
    juce::TextButton button ("radio");
    button.setClickingTogglesState (true);
    // JUCE keeps a button in a radio group on when it is clicked again. Going off at the second
    // click therefore has to come from the carer, not from the button.
    button.setRadioGroupId (1);
    qx::ParameterRadioCarer carer (core, keyOf (extra::four), 2, button);
    carer.setToggleBack (true, 0);

    core.setParameterIndexValue (keyOf (extra::four), 1);
    EXPECT_FALSE (button.getToggleState());
    TestWindow window (button);
    window.click ({ 10.0f, 10.0f });
    EXPECT_EQ (core.current().getParameterIndexValue (keyOf (extra::four)), 2);
    EXPECT_TRUE (button.getToggleState());

    window.click ({ 10.0f, 10.0f });
    EXPECT_EQ (core.current().getParameterIndexValue (keyOf (extra::four)), 0);
    EXPECT_FALSE (button.getToggleState());
    // No mark was set after the direct index write, so two names for two clicks also show that
    // writing an index through the core adds no snapshot here.
    EXPECT_EQ (snapshots(), juce::StringArray ({ "Four", "Four" }));
}

// A click adds the step to the current index and wraps instead of stopping at either end.
TEST_F (CarerFixture, SpinnersWrapAtBothEnds)
{
    struct Case
    {
        const char* name;
        int start, step, expected;
    };

    // The parameter has indices 0 to 3, so 3 + 1 wraps to 0 and 0 - 1 wraps to 3. The last case
    // keeps a spinner from passing that always jumps to an end.
    const Case cases[] = { { "last state, step up", 3, 1, 0 },
                           { "first state, step down", 0, -1, 3 },
                           { "inside the range", 1, 1, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::TextButton button ("spin");
        qx::ParameterSpinnerCarer carer (core, keyOf (extra::four), button);
        carer.setStep (c.step);
        core.setParameterIndexValue (keyOf (extra::four), c.start);
        TestWindow window (button);
        window.click ({ 10.0f, 10.0f });
        EXPECT_EQ (core.current().getParameterIndexValue (keyOf (extra::four)), c.expected);
    }
}

// The kind of the parameter decides how the stored value is written: as a plain value, an index, a
// bool or a text.
TEST_F (CarerFixture, SetValueButtonsWriteByKind)
{
    juce::TextButton button ("set");
    TestWindow window (button);

    {
        // The number is in the parameter's own units, not normalised: -12 is what has to be read
        // back as the plain value.
        qx::SetParameterButtonCarer carer (core, keyOf (extra::level), juce::var (-12.0), button);
        window.click ({ 10.0f, 10.0f });
        EXPECT_FLOAT_EQ (core.current().getParameterPlainValue (keyOf (extra::level)), -12.0f);
    }
    {
        qx::SetParameterButtonCarer carer (core, keyOf (names::mode), juce::var (2), button);
        window.click ({ 10.0f, 10.0f });
        EXPECT_EQ (core.current().getParameterIndexValue (keyOf (names::mode)), 2);
    }
    {
        qx::SetParameterButtonCarer carer (core, keyOf (extra::flag), juce::var (true), button);
        window.click ({ 10.0f, 10.0f });
        EXPECT_TRUE (core.current().getParameterBoolValue (keyOf (extra::flag)));
    }
    {
        qx::SetParameterButtonCarer carer (core, keyOf (names::label), juce::var ("abc"), button);
        window.click ({ 10.0f, 10.0f });
        EXPECT_EQ (core.current().getParameterTextValue (keyOf (names::label)), "abc");
    }

    // The same button was clicked four times with a new carer each time. Exactly four names show
    // that a carer whose block has ended no longer reacts to the button.
    EXPECT_EQ (snapshots(), juce::StringArray ({ "Level", "Mode", "Flag", "Label" }));
}

TEST_F (CarerFixture, ASyncSwitchFollowsAndWritesTheSyncState)
{
    juce::ToggleButton button ("sync");
    qx::ParameterSyncSwitchCarer carer (core, keyOf (names::sync), button);
    carer.refresh();
    EXPECT_FALSE (button.getToggleState());
    core.setParameterSynced (keyOf (names::sync), true);
    EXPECT_TRUE (button.getToggleState());

    // Sync is on by now, so inverting has to flip the button to off at once, with no refresh in
    // between.
    carer.setInverted (true);
    EXPECT_FALSE (button.getToggleState());
    TestWindow window (button);
    window.click ({ 10.0f, 10.0f }); // on, inverted: writes not synced
    EXPECT_FALSE (core.current().isParameterSynced (keyOf (names::sync)));
    EXPECT_EQ (snapshots(), juce::StringArray ("Sync"));
}

// Toggling without the mouse brings no press or release to bracket the edit, so the carer has to
// begin and end the gesture itself around the write.
TEST_F (CarerFixture, AKeyboardClickIsAGestureAndASnapshotOfItsOwn)
{
    juce::ToggleButton button ("switch");
    qx::ParameterSwitchCarer carer (core, keyOf (extra::flag), button);
    // Synchronous notification runs the listeners before it returns, which is why the checks below
    // need no drain.
    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (core.current().getParameterBoolValue (keyOf (extra::flag)));
    EXPECT_EQ (recorder.began, once (extra::flag));
    EXPECT_EQ (recorder.ended, once (extra::flag));
    EXPECT_EQ (snapshots(), juce::StringArray ("Flag"));
}

//==============================================================================
TEST_F (CarerFixture, AComboChoiceIsOneGestureAndADismissedPopupWritesNothing)
{
    juce::ComboBox combo ("combo");
    qx::ParameterComboCarer carer (core, keyOf (names::mode), combo);
    carer.refresh();
    ASSERT_EQ (combo.getNumItems(), 3);
    EXPECT_EQ (combo.getItemText (2), "C");
    // Item ids are the state index plus 1, because JUCE keeps id 0 for no selection: index 2 has
    // id 3.
    EXPECT_EQ (combo.getItemId (2), 3);
    TestWindow window (combo);

    window.press ({ 10.0f, 10.0f });
    window.release ({ 10.0f, 10.0f });
    // The gesture opens with the popup, before anything is chosen. So it has to be closed on both
    // ways out, a choice and a dismissal.
    EXPECT_EQ (recorder.began, once (names::mode));
    combo.setSelectedItemIndex (2, juce::sendNotificationSync); // the user's choice
    EXPECT_EQ (core.current().getParameterIndexValue (keyOf (names::mode)), 2);
    EXPECT_EQ (recorder.ended, once (names::mode));
    EXPECT_EQ (snapshots(), juce::StringArray ("Mode"));
    // The combo box keeps its own flag for an open popup and opens no other until it is cleared.
    // Waiting for it makes sure that the next press really opens the second popup.
    const auto popupGone = [&] { return ! combo.isPopupActive(); };
    closeEveryMenu ("the first popup to go", popupGone);

    // Opened, then dismissed without a choice.
    markHistory();
    window.press ({ 10.0f, 10.0f });
    window.release ({ 10.0f, 10.0f });
    EXPECT_EQ (recorder.began.size(), 2u);
    closeEveryMenu ("the second popup to go", popupGone);
    // The end of a dismissed popup's gesture can arrive in a later message, so it is waited for
    // and not checked straight away.
    EXPECT_TRUE (rxb2test::pumpUntil ("recorder.ended.size() == 2u", [&]
                                      { return recorder.ended.size() == 2u; }));
    EXPECT_EQ (core.current().getParameterIndexValue (keyOf (names::mode)), 2);
    EXPECT_TRUE (snapshots().isEmpty());
}

// menuClosed takes the menu's result: 0 when it was dismissed, otherwise the state index plus 1.
// The test calls it by hand to pick the result, while the real menu is still up and gives its own
// answer later.
TEST_F (CarerFixture, AValueMenuWritesTheChoiceAndADismissedMenuOnlyEndsTheGesture)
{
    juce::TextButton button ("menu");
    qx::ParameterValueMenuCarer carer (core, keyOf (names::mode), button);
    TestWindow window (button);

    window.click ({ 10.0f, 10.0f });
    ASSERT_TRUE (carer.isMenuOpen());
    EXPECT_EQ (recorder.began, once (names::mode));
    carer.menuClosed (0);
    EXPECT_EQ (recorder.ended, once (names::mode));
    EXPECT_TRUE (snapshots().isEmpty());
    EXPECT_FALSE (carer.isMenuOpen());
    closeEveryMenu ("the first menu to go"); // its late answer changes nothing

    window.click ({ 10.0f, 10.0f });
    // Result 3 is index 2. It writes the value, ends the gesture and takes the one snapshot.
    carer.menuClosed (3);
    EXPECT_EQ (core.current().getParameterIndexValue (keyOf (names::mode)), 2);
    EXPECT_EQ (recorder.ended.size(), 2u);
    EXPECT_EQ (snapshots(), juce::StringArray ("Mode"));

    // The real menu's answer comes late and changes nothing more.
    closeEveryMenu ("the second menu to go");
    EXPECT_EQ (recorder.began.size(), 2u);
    EXPECT_EQ (recorder.ended.size(), 2u);
    EXPECT_EQ (snapshots(), juce::StringArray ("Mode"));
}

TEST_F (CarerFixture, ClosingTheEditorWithAnOpenValueMenuIsClean)
{
    // Both are held by pointer so that the test can choose the moment and the order in which they
    // go.
    auto button = std::make_unique<juce::TextButton> ("menu");
    auto carer = std::make_unique<qx::ParameterValueMenuCarer> (core, keyOf (names::mode), *button);

    {
        TestWindow window (*button);
        window.click ({ 10.0f, 10.0f });
        ASSERT_TRUE (carer->isMenuOpen());
        rxb2test::drainMessages();

        // The panel goes: carer first, then its widget, with the menu on screen.
        carer.reset();
        // A carer destroyed with its menu open has to end the gesture it began, or the begin would
        // stay without its end.
        EXPECT_EQ (recorder.ended, once (names::mode));
    }

    // Comes after the block, because the window in it refers to the button.
    button.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    rxb2test::drainMessages();
    // The menu's answer is delivered when neither carer nor button exists. Counts still at one
    // show that it reached nothing and ended no gesture twice.
    EXPECT_EQ (recorder.began.size(), 1u);
    EXPECT_EQ (recorder.ended.size(), 1u);
    EXPECT_TRUE (snapshots().isEmpty());
}

//==============================================================================
TEST_F (CarerFixture, SpritesShowTheClampedStateFrame)
{
    // Three frames against a parameter with four states, so the highest index has no frame of its
    // own.
    qx::DrawableSpriteComponent sprite ("sprite", 3, 0);
    qx::ParameterSpriteCarer carer (core, keyOf (extra::four), sprite);

    core.setParameterIndexValue (keyOf (extra::four), 3); // beyond the last frame
    EXPECT_EQ (sprite.getFrame(), 2);
    carer.setReversed (true);
    carer.refresh();
    // Reversed counts from the last frame: index 3 is held to 2, and 2 - 2 gives 0. Index 1 below
    // gives 2 - 1 = 1, the middle frame either way.
    EXPECT_EQ (sprite.getFrame(), 0);
    core.setParameterIndexValue (keyOf (extra::four), 1);
    EXPECT_EQ (sprite.getFrame(), 1);

    // Synced asks for frame 1 and not synced for frame 0. A sprite with a single frame has no
    // frame 1 and must stay at 0.
    qx::DrawableSpriteComponent single ("single", 1, 0);
    qx::DrawableSpriteComponent pair ("pair", 2, 0);
    qx::ParameterSyncSpriteCarer singleCarer (core, keyOf (names::sync), single);
    qx::ParameterSyncSpriteCarer pairCarer (core, keyOf (names::sync), pair);
    core.setParameterSynced (keyOf (names::sync), true);
    EXPECT_EQ (pair.getFrame(), 1);
    EXPECT_EQ (single.getFrame(), 0);
    core.setParameterSynced (keyOf (names::sync), false);
    EXPECT_EQ (pair.getFrame(), 0);
}

TEST_F (CarerFixture, AnEmptyOrUnknownParameterLeavesTheWidgetAloneAndWritesNothing)
{
    // Two ways of having no parameter: an empty key, and a key whose name the core does not know.
    // Both must behave the same.
    const qx::ParameterKey keys[] = { {}, keyOf ("noSuchParameter") };

    for (const auto& key : keys)
    {
        SCOPED_TRACE (key.toString().toRawUTF8());
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        // The widgets get contents that a carer would not set by chance, such as 0.3, a label text
        // and an item id of 7, so that a stray write shows up.
        slider.setValue (0.3, juce::dontSendNotification);
        juce::Label label ({}, "untouched");
        juce::ComboBox combo;
        combo.addItem ("x", 7);
        juce::ToggleButton toggle, radio;
        toggle.setToggleState (true, juce::dontSendNotification);
        juce::TextButton set ("set"), spin ("spin"), menu ("menu");
        qx::DrawableSpriteComponent sprite ("sprite", 3, 1);

        qx::ParameterSliderCarer sliderCarer (core, key, slider);
        qx::ParameterDisplayCarer displayCarer (core, key, label);
        qx::ParameterComboCarer comboCarer (core, key, combo);
        qx::ParameterSwitchCarer switchCarer (core, key, toggle);
        qx::ParameterRadioCarer radioCarer (core, key, 1, radio);
        qx::SetParameterButtonCarer setCarer (core, key, juce::var (1), set);
        // Shares the toggle with the switch carer, as the two sprite carers share the sprite.
        // Neither of a pair may touch the widget.
        qx::ParameterSyncSwitchCarer syncCarer (core, key, toggle);
        qx::ParameterSpinnerCarer spinCarer (core, key, spin);
        qx::ParameterValueMenuCarer menuCarer (core, key, menu);
        qx::ParameterSpriteCarer spriteCarer (core, key, sprite);
        qx::ParameterSyncSpriteCarer syncSpriteCarer (core, key, sprite);

        // The element type is spelt out because the addresses are of different classes and no
        // common type could be deduced.
        for (qx::PluginWidgetCarer* carer : std::initializer_list<qx::PluginWidgetCarer*> {
                 &sliderCarer, &displayCarer, &comboCarer, &switchCarer, &radioCarer, &setCarer,
                 &syncCarer, &spinCarer, &menuCarer, &spriteCarer, &syncSpriteCarer })
            carer->refresh();

        // Saves the state and loads it straight back, so the widgets have to stay as they are
        // through a state load as well as through a plain refresh.
        juce::MemoryBlock state;
        core.getStateInformation (state);
        core.setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_DOUBLE_EQ (slider.getValue(), 0.3);
        EXPECT_EQ (label.getText(), "untouched");
        EXPECT_EQ (combo.getNumItems(), 1);
        EXPECT_TRUE (toggle.getToggleState());
        EXPECT_EQ (sprite.getFrame(), 1);

        markHistory();
        // Now the other direction: edits made on the widgets, with notification, must not reach
        // the core.
        slider.setValue (0.9, juce::sendNotificationSync);
        set.triggerClick();
        spin.triggerClick();
        menu.triggerClick();
        toggle.setToggleState (false, juce::sendNotificationSync);
        // triggerClick only posts a message, so without this drain the checks would run before the
        // clicks had happened.
        rxb2test::drainMessages();
        EXPECT_FALSE (menuCarer.isMenuOpen());
        // The recorder has not been cleared at any point, so the empty lists also cover
        // construction, the refreshes and the state load, for both keys.
        EXPECT_TRUE (recorder.began.empty());
        EXPECT_TRUE (recorder.changed.empty());
        EXPECT_TRUE (snapshots().isEmpty());
    }
}
