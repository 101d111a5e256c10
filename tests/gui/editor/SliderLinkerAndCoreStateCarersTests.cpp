/*
 * Checks that linked sliders move with the one being dragged, and that small carer objects keep
 * buttons, labels and marks in step with the core. A linked move runs from the dragged slider's
 * notification to the linker, which writes the other parameter in the core; that parameter's carer
 * then moves its slider. The tests look at both ends, the parameter and the slider. Drags are
 * played through the linker's juce::Slider::Listener interface. A linker has to be destroyed
 * before the carers it links, which decides the order of declarations throughout.
 */
#include "gui/editor/CaredSlidersLinker.h"
#include "gui/editor/CoreStateCarers.h"
#include "gui/widgets/Buttons.h"

#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    qx::ParameterKey keyOf (const char* name) { return qx::ParameterKey (0, name); }

    /** Two carers' sliders and a linker whose linking switch is the "flag" parameter. */
    struct LinkerFixture : public ::testing::Test
    {
        // Both sliders run from 0 to 1, so their values can be compared directly with normalised
        // parameter values.
        LinkerFixture()
        {
            first.setRange (0.0, 1.0);
            second.setRange (0.0, 1.0);
        }

        void place (float a, float b)
        {
            core.setParameterNormalisedValue (firstKey, a, true);
            core.setParameterNormalisedValue (secondKey, b, true);
        }

        float valueOf (const qx::ParameterKey& key) { return core.current().getParameterNormalisedValue (key); }

        /** The user drags the first slider through the values. */
        void dragFirst (std::initializer_list<double> values)
        {
            // Called through the base reference, where these methods are public whatever access
            // the linker gives its overrides. Only the linker hears of the drag's start and end;
            // the value changes reach it through the slider's own notifications. A value equal to
            // the current one sends nothing, so consecutive values must differ.
            juce::Slider::Listener& l = linker;
            l.sliderDragStarted (&first);
            for (auto v : values)
                first.setValue (v, juce::sendNotificationSync);
        }

        void endDrag()
        {
            juce::Slider::Listener& l = linker;
            l.sliderDragEnded (&first);
        }

        // The order matters for destruction, which runs backwards: the linker goes before the
        // carers, and the carers before the sliders, the recorder and the core.
        ContentCore core;
        GestureRecorder recorder { core };
        qx::ParameterKey firstKey = keyOf (names::gain), secondKey = keyOf (extra::steps);
        juce::Slider first, second;
        qx::ParameterSliderCarer firstCarer { core, firstKey, first };
        qx::ParameterSliderCarer secondCarer { core, secondKey, second };
        qx::CaredSlidersLinker linker { core, keyOf (extra::flag) };
    };
}

TEST_F (LinkerFixture, LinkTypesMoveTheOtherSliderFromItsStartValue)
{
    // "steps" has five states; its normalised values land on quarters, so the cases use them.
    secondKey = keyOf (extra::mix);
    // The carer keeps its own key, so it must be told as well; changing secondKey alone would
    // redirect just place and valueOf.
    secondCarer.setKey (secondKey);
    linker.addSlider (&firstCarer);
    linker.addSlider (&secondCarer);
    linker.addSlider (&secondCarer); // a second addition is ignored
    core.setParameterBoolValue (keyOf (extra::flag), true, true);

    // Makes sure the parameter can hold 0.7 without snapping to a step. Otherwise every
    // expectation below would be off for a reason unrelated to linking.
    const float probe = [&]
    {
        core.setParameterNormalisedValue (secondKey, 0.7f, true);
        return valueOf (secondKey);
    }();
    ASSERT_NEAR (probe, 0.7f, 1e-4f);

    struct Case
    {
        const char* name;
        int type;
        std::initializer_list<double> moves;
        float expected;
    };

    // The first slider starts at 0.2 and the second at 0.7. Inverted gives 1 - 0.3 = 0.7; relative
    // gives 0.7 + (0.5 - 0.2) = 1.0; inverse relative gives 0.7 - 0.3 = 0.4. Moving on to 0.6
    // would give 1.1 and is held at 1.0, yet going back to 0.2 returns to 0.7, because each move
    // is reckoned from the start values and not from the limited result.
    const Case cases[] = {
        { "same", 0, { 0.5 }, 0.5f },
        { "inverted", 1, { 0.3 }, 0.7f },
        { "relative", 2, { 0.5 }, 1.0f },
        { "relative, on past the top", 2, { 0.5, 0.6 }, 1.0f },
        { "relative, back to the start", 2, { 0.5, 0.6, 0.2 }, 0.7f },
        { "inverse relative", 3, { 0.5 }, 0.4f },
        { "unknown type keeps the start", 7, { 0.9 }, 0.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        linker.setLinkType (c.type);
        place (0.2f, 0.7f);
        // Both sliders must be back at their starting positions before the drag. One relative case
        // ends at 0.5 and the next begins with 0.5, which would be no change, and so no
        // notification, if the slider were still there.
        firstCarer.refresh();
        secondCarer.refresh();

        dragFirst (c.moves);
        EXPECT_EQ (linker.getGrabbedIndex(), 0);
        EXPECT_NEAR (linker.getStartValue (1), 0.7f, 1e-4f);
        EXPECT_NEAR (valueOf (secondKey), c.expected, 1e-4f);
        EXPECT_NEAR (second.getValue(), c.expected, 1e-4f);
        endDrag();
        // Between drags -1 stands for "nothing grabbed" in the index and for "no start value" in
        // the list, so no start value carries over into the next drag.
        EXPECT_EQ (linker.getGrabbedIndex(), -1);
        EXPECT_FLOAT_EQ (linker.getStartValue (1), -1.0f);
    }

    // The linker opens and closes the moved parameter's gestures; the dragged slider's own are
    // its carer's business.
    EXPECT_EQ (std::count (recorder.began.begin(), recorder.began.end(), juce::String (extra::mix)), 7);
    // Seven cases give seven pairs. Several moves in one drag share a gesture, the carer that was
    // added twice counts once, and the unknown type opens a gesture although its slider stays put.
    EXPECT_EQ (std::count (recorder.ended.begin(), recorder.ended.end(), juce::String (extra::mix)), 7);
}

TEST_F (LinkerFixture, AnInactiveLinkMovesNothingAndOpensNoGestures)
{
    linker.addSlider (&firstCarer);
    linker.addSlider (&secondCarer);
    core.setParameterBoolValue (keyOf (extra::flag), false, true);
    place (0.2f, 0.75f);
    // Read back after placing, so the exact comparison below holds whatever rounding the parameter
    // applies.
    const auto before = valueOf (secondKey);

    dragFirst ({ 0.5 });
    endDrag();
    EXPECT_EQ (valueOf (secondKey), before);
    EXPECT_TRUE (recorder.began.empty());
    EXPECT_TRUE (recorder.ended.empty());
}

TEST_F (LinkerFixture, ModifierKeysMustMatchExactly)
{
    // Made without a core or a switch parameter, so the held keys alone decide whether this link
    // is active.
    qx::CaredSlidersLinker keyLinker;
    // The mouse button is included on purpose. The link is active with or without it being held,
    // so mouse buttons do not take part in the match, whereas an extra shift breaks it.
    keyLinker.setModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);
    keyLinker.addSlider (&firstCarer);
    keyLinker.addSlider (&secondCarer);
    keyLinker.setLinkType (qx::CaredSlidersLinker::invertedLink);

    struct Case
    {
        const char* name;
        int held;
        bool active;
    };

    const Case cases[] = {
        { "ctrl+alt", juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier, true },
        { "ctrl+alt with the mouse button", juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier, true },
        { "ctrl+alt+shift", juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, false },
        { "ctrl alone", juce::ModifierKeys::ctrlModifier, false },
        { "nothing", 0, false },
    };

    // currentModifiers is global to JUCE, so it is put back after the loop. Keep to EXPECT in
    // between: a failing ASSERT would return early and leave the changed keys to later tests.
    const auto saved = juce::ModifierKeys::currentModifiers;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (c.held);
        EXPECT_EQ (keyLinker.isLinkActive(), c.active);

        // An active inverted link gives 1 - 0.5 = 0.5 and an inactive one leaves 0.25. Both are
        // quarters, which the five-state parameter can hold exactly.
        place (0.25f, 0.25f);
        juce::Slider::Listener& l = keyLinker;
        l.sliderDragStarted (&first);
        first.setValue (0.5, juce::sendNotificationSync);
        l.sliderDragEnded (&first);
        EXPECT_NEAR (valueOf (secondKey), c.active ? 0.5f : 0.25f, 1e-4f);
    }

    juce::ModifierKeys::currentModifiers = saved;
}

TEST_F (LinkerFixture, ALinkThatBecomesActiveMidMovementStartsThere)
{
    linker.addSlider (&firstCarer);
    linker.addSlider (&secondCarer);
    core.setParameterBoolValue (keyOf (extra::flag), false, true);
    place (0.2f, 0.5f);

    // The drag starts with the link off, so nothing is grabbed. Switching the flag on does not
    // move anything yet; the next value change grabs slider 0 and copies its 0.75.
    dragFirst ({ 0.3 });
    EXPECT_EQ (linker.getGrabbedIndex(), -1);
    core.setParameterBoolValue (keyOf (extra::flag), true, true);
    first.setValue (0.75, juce::sendNotificationSync);
    EXPECT_EQ (linker.getGrabbedIndex(), 0);
    EXPECT_NEAR (valueOf (secondKey), 0.75f, 1e-4f);

    core.setParameterBoolValue (keyOf (extra::flag), false, true);
    // The first change after the link goes off releases the grab and leaves the second parameter
    // at 0.75 instead of following to 0.
    first.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (linker.getGrabbedIndex(), -1);
    EXPECT_NEAR (valueOf (secondKey), 0.75f, 1e-4f);
    endDrag();
    // The link was released before the drag ended, so endDrag must not close the gesture a second
    // time, nor may the release leave it open.
    EXPECT_EQ (recorder.began.size(), recorder.ended.size());
}

// The second and third sliders share one parameter. Counting gestures by slider would record it
// twice, so the linker has to count by parameter, while both sliders still show the new value.
TEST_F (LinkerFixture, TwoLinkedSlidersOfOneParameterOpenOneGesture)
{
    juce::Slider third;
    third.setRange (0.0, 1.0);
    qx::ParameterSliderCarer thirdCarer (core, secondKey, third);
    qx::CaredSlidersLinker local (core, keyOf (extra::flag)); // goes before the carers it links
    local.addSlider (&firstCarer);
    local.addSlider (&secondCarer);
    local.addSlider (&thirdCarer);
    core.setParameterBoolValue (keyOf (extra::flag), true, true);

    juce::Slider::Listener& l = local;
    l.sliderDragStarted (&first);
    first.setValue (0.5, juce::sendNotificationSync);
    l.sliderDragEnded (&first);
    EXPECT_EQ (recorder.began, std::vector<juce::String> { extra::steps });
    EXPECT_EQ (recorder.ended, std::vector<juce::String> { extra::steps });
    EXPECT_NEAR (third.getValue(), 0.5, 1e-4);
}

TEST_F (LinkerFixture, SyncLinkKeepsTheSyncSwitchesEqual)
{
    juce::Slider syncSlider;
    syncSlider.setRange (0.0, 1.0);
    qx::ParameterSliderCarer syncCarer (core, keyOf (names::sync), syncSlider);
    juce::ToggleButton syncButton;
    qx::ParameterSyncSwitchCarer switchCarer (core, keyOf (names::sync), syncButton);
    qx::CaredSlidersLinker local (core, keyOf (extra::flag)); // goes before the carers it links

    local.addSlider (&syncCarer);
    local.addSlider (&firstCarer);
    local.addSyncSwitch (&switchCarer);
    local.setSyncLink (true);
    core.setParameterBoolValue (keyOf (extra::flag), true, true);

    // A click on a registered sync switch sets every sync switch and, for type 0, copies the
    // clicked parameter's value to the others.
    core.setParameterNormalisedValue (keyOf (names::sync), 0.4f, true);
    // The notification makes this act like a click, which is what sets the linker going.
    syncButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (core.current().isParameterSynced (keyOf (names::sync)));
    // Compares with the clicked parameter's value as it is after the click, not with 0.4, so the
    // check does not depend on what switching sync does to that value.
    EXPECT_NEAR (valueOf (firstKey), valueOf (keyOf (names::sync)), 1e-4f);
}

//==============================================================================
TEST (CoreStateCarers, UndoAndRedoButtonsFollowTheHistory)
{
    ContentCore core;
    // Starts the history with a single entry, so there is nothing to go back or forward to and
    // both buttons begin disabled.
    core.resetUndoHistory ("Initial Preset");
    juce::TextButton undo ("undo"), redo ("redo");
    qx::UndoRedoButtonCarer undoCarer (core, undo, false);
    qx::UndoRedoButtonCarer redoCarer (core, redo, true);
    undoCarer.refresh();
    redoCarer.refresh();
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());

    // A finished edit: value, then the snapshot.
    core.setParameterNormalisedValue (keyOf (names::gain), 0.25f, true);
    core.pushUndoSnapshot ("Gain", true);
    EXPECT_TRUE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());

    // triggerClick only posts a message, so the message loop has to run before anything happens.
    // Waiting for the opposite button to become enabled shows that the history has really moved.
    undo.triggerClick();
    rxb2test::pumpUntil ("redo.isEnabled()", [&]
                            { return redo.isEnabled(); });
    EXPECT_TRUE (redo.isEnabled());
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_NE (core.current().getParameterNormalisedValue (keyOf (names::gain)), 0.25f);

    redo.triggerClick();
    rxb2test::pumpUntil ("undo.isEnabled()", [&]
                            { return undo.isEnabled(); });
    EXPECT_NEAR (core.current().getParameterNormalisedValue (keyOf (names::gain)), 0.25f, 1e-6f);
}

TEST (CoreStateCarers, PresetNameShowsTheBankOnlyWhenAskedAndPresent)
{
    ContentCore core;
    juce::Label label;
    qx::CurrentPresetNameDisplayCarer carer (core, label);

    struct Case
    {
        const char* name;
        const char* bank;
        const char* preset;
        bool showBank;
        const char* shown;
    };

    // The separator belongs to the bank: with an empty bank name the label reads "Lonely", not " -
    // Lonely".
    const Case cases[] = {
        { "preset alone", "Factory", "Warm", false, "Warm" },
        { "bank and preset", "Factory", "Warm", true, "Factory - Warm" },
        { "empty bank name", "", "Lonely", true, "Lonely" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        carer.setShowBankName (c.showBank);
        // No refresh follows, so the label has to change through the core's own notification.
        core.setPresetSource (c.bank, c.preset, "1");
        EXPECT_EQ (label.getText(), c.shown);
    }
}

TEST (CoreStateCarers, TheDirtyMarkIsVisibleExactlyWhileTheStateIsDirty)
{
    ContentCore core;
    qx::PresetDirtyIndicator indicator ("dirty");
    qx::CurrentPresetDirtyIndicatorCarer carer (core, indicator);
    core.setDirty (false, true);
    // Sets the starting look explicitly, as a core that is already clean may have no change to
    // report. From here on the mark must follow without help.
    carer.refresh();
    EXPECT_FALSE (indicator.isVisible());
    core.setDirty (true, true);
    EXPECT_TRUE (indicator.isVisible());
    core.setDirty (false, true);
    EXPECT_FALSE (indicator.isVisible());
}
