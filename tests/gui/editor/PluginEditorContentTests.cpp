/*
 * Checks how the generic editor content carries changes both ways between widgets and a
 * ContentCore. Controls made by the content's create functions hold their parameter in component
 * properties; the tests feed clicks, drags, typed text and taps to the content's handlers and then
 * read the result from core.current(). In the other direction, core changes arrive at the virtual
 * hooks, which TestContent overrides to log them or to look widgets up by key. GestureRecorder
 * notes which parameters began, changed and ended. The content and the preset view write to one
 * call list, so the order between their notifications can be compared as well.
 */
#include "gui/editor/PluginEditorContent.h"
#include "gui/widgets/SpriteComponents.h"

#include "EditorTestSupport.h"
#include "tests/gui/GuiTestHelpers.h"

using namespace editortest;

namespace
{
    qx::ParameterKey keyOf (const char* name) { return qx::ParameterKey (0, name); }

    /** A generic content with one widget of each kind the tests need, found by key. */
    class TestContent : public juce::Component,
                        public qx::PluginEditorContent
    {
    public:
        explicit TestContent (qx::PluginCore& c) : qx::PluginEditorContent (c) { setSize (300, 200); }

        // Logs the name instead of touching a widget, so a test that wants the slider brought up
        // to date has to call updateSlider itself.
        void updateParameterWidgets (const qx::ParameterKey& key) override { updated.push_back (key.getParameterName()); }
        bool hasTapButton (const qx::ParameterKey& key) override { return tapButtons.count (key.getParameterName()) > 0; }
        // Reads the same map as hasTapButton, so the two cannot disagree about whether a button
        // exists. The map does not own the buttons; the test that enters one keeps it alive while
        // the content may ask for it.
        juce::Component* findTapButton (const qx::ParameterKey& key) override
        {
            auto found = tapButtons.find (key.getParameterName());
            return found != tapButtons.end() ? found->second : nullptr;
        }
        // Knows a single slider at a time. Set slider and sliderKey together: a matching key
        // without a slider still answers null.
        juce::Slider* findSlider (const qx::ParameterKey& key) override { return key == sliderKey ? slider : nullptr; }
        void historyChanged() override { calls.push_back ("history"); }

        using qx::PluginEditorContent::setPresetManagerComponent;

        std::vector<juce::String> updated;
        std::map<juce::String, juce::Component*> tapButtons;
        qx::ParameterKey sliderKey;
        juce::Slider* slider = nullptr;
        std::vector<juce::String> calls; // shared with the preset view, in order
    };

    /** Records what the content tells a preset manager panel. */
    struct PresetView : public qx::PresetManagerView
    {
        explicit PresetView (std::vector<juce::String>& c) : calls (c) {}

        // Folds the flag into one word, so { "dirty", "clean" } in the log means the corner button
        // was shown and then hidden.
        void setCornerButtonVisible (bool visible) override { calls.push_back (visible ? "dirty" : "clean"); }
        void selectPresetById (const juce::String& id) override { calls.push_back ("select " + id); }
        void setLoadedPresetText (const juce::String& text) override { calls.push_back ("text " + text); }

        // Refers to the content's own list, so the content has to outlive any call made on the
        // view.
        std::vector<juce::String>& calls;
    };

    struct ContentFixture : public ::testing::Test
    {
        // The core is declared first because the recorder and the content are built from it.
        // Members go in reverse order, so both are gone before the core is.
        ContentCore core;
        GestureRecorder recorder { core };
        TestContent content { core };
    };
}

// The outputs start with unusual values (42, 1.5, "unchanged") so that a reader which wrote a
// default such as 0 before answering false would be noticed.
TEST (ControlTags, ReadsAnswerFalseAndLeaveTheOutputWhenAbsent)
{
    juce::Component c;
    juce::String type = "unchanged";
    int index = 42;
    double value = 1.5;
    EXPECT_FALSE (qx::readControlType (c, type));
    EXPECT_FALSE (qx::readRadioIndex (c, index));
    EXPECT_FALSE (qx::readEventValue (c, value));
    EXPECT_EQ (type, "unchanged");
    EXPECT_EQ (index, 42);
    EXPECT_EQ (value, 1.5);

    qx::setControlType (c, "pRadio");
    qx::setRadioIndex (c, 3);
    qx::writeEventValue (c, 0.25);
    ASSERT_TRUE (qx::readControlType (c, type));
    ASSERT_TRUE (qx::readRadioIndex (c, index));
    ASSERT_TRUE (qx::readEventValue (c, value));
    EXPECT_EQ (type, "pRadio");
    EXPECT_EQ (index, 3);
    EXPECT_EQ (value, 0.25);
    // Reads the tag by its literal name too. Renaming the property in both the setter and the
    // reader would pass the round trip above but fail here.
    EXPECT_EQ (c.getProperties()["qx_controlType"].toString(), "pRadio");

    // Identifiers are joined with semicolons: type and key for most controls, with the radio index
    // as a third part, as in "pRadio;" + key + ";2".
    EXPECT_EQ (qx::makeControlIdentifier ("pSlider", keyOf ("gain")), "pSlider;" + keyOf ("gain").toString());
    EXPECT_EQ (qx::makeRadioIdentifier (keyOf ("mode"), 2), "pRadio;" + keyOf ("mode").toString() + ";2");
}

TEST_F (ContentFixture, ButtonsStepListsAndFlipBools)
{
    // The button comes back as a raw pointer that the caller owns. As locals, the buttons are
    // destroyed before the fixture's content.
    std::unique_ptr<juce::Button> list (content.createButton ("list", keyOf (names::mode), {}));
    std::unique_ptr<juce::Button> flag (content.createButton ("flag", keyOf (extra::flag), {}));
    std::unique_ptr<juce::Button> event (content.createButton ("event", keyOf (names::tap), {}));
    qx::writeEventValue (*event, 0.75);

    juce::String type;
    ASSERT_TRUE (qx::readControlType (*list, type));
    EXPECT_EQ (type, "pButton");

    // Index 2 is the last entry of the list, so one click has to wrap round to 0 instead of
    // stopping or running on to 3.
    core.setParameterIndexValue (keyOf (names::mode), 2);
    content.buttonClicked (list.get());
    EXPECT_EQ (core.current().getParameterIndexValue (keyOf (names::mode)), 0);

    core.setParameterBoolValue (keyOf (extra::flag), true, true);
    content.buttonClicked (flag.get());
    EXPECT_FALSE (core.current().getParameterBoolValue (keyOf (extra::flag)));

    content.buttonClicked (event.get()); // an event parameter takes the button's value
    EXPECT_FALSE (recorder.changed.empty());
}

// Each kind of control gets its new value from a different place: a switch from its toggle state,
// a radio button from the index it was created with, a combo box from its selection and a text
// editor from its parsed text.
TEST_F (ContentFixture, SwitchesRadiosAndCombosWriteThroughTheirTags)
{
    std::unique_ptr<juce::Button> toggle (content.createSwitch ("switch", keyOf (extra::flag), nullptr));
    // Set silently, so that the write checked below comes from the one buttonClicked call made by
    // hand.
    toggle->setToggleState (true, juce::dontSendNotification);
    content.buttonClicked (toggle.get());
    EXPECT_TRUE (core.current().getParameterBoolValue (keyOf (extra::flag)));

    std::unique_ptr<juce::Button> radio (content.createRadioButton ("radio", keyOf (extra::four), 3, {}));
    content.buttonClicked (radio.get());
    EXPECT_EQ (core.current().getParameterIndexValue (keyOf (extra::four)), 3);

    std::unique_ptr<juce::ComboBox> combo (content.createComboBox ("combo", keyOf (names::mode)));
    // Item ids start at 1 because JUCE reserves 0 for "nothing selected", while parameter indices
    // start at 0. Selecting item index 1 picks "B" with id 2 and must store 1, not 2.
    combo->addItemList ({ "A", "B", "C" }, 1);
    // No handler is called by hand here; the synchronous notification has to find its own way from
    // the combo box to the parameter.
    combo->setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (core.current().getParameterIndexValue (keyOf (names::mode)), 1);
    // The recorder has been running since the start of the test, so equality with one entry also
    // says that the switch and radio clicks recorded no gesture.
    EXPECT_EQ (recorder.began, std::vector<juce::String> { names::mode });
    EXPECT_EQ (recorder.ended, std::vector<juce::String> { names::mode });

    auto editor = content.createTextEditor ("editor", keyOf (extra::level), {});
    editor->setText ("-6 dB");
    content.textEditorReturnKeyPressed (*editor);
    EXPECT_FLOAT_EQ (core.current().getParameterPlainValue (keyOf (extra::level)), -6.0f);
    // Text without a number must leave the parameter alone: it stays at -6 and does not drop to 0.
    editor->setText ("loud");
    content.textEditorReturnKeyPressed (*editor);
    EXPECT_FLOAT_EQ (core.current().getParameterPlainValue (keyOf (extra::level)), -6.0f);
}

TEST_F (ContentFixture, TapTempoWritesTheMeasuredPeriodOrRateByUnit)
{
    // The clock function captures this local by reference, so adding to it moves time on for the
    // content. The content keeps the function, so no tap may follow once the test body has ended.
    juce::int64 now = 100000;
    content.setTapClock ([&]
                         { return now; });

    struct Case
    {
        const char* name;
        const char* parameter;
        int intervalMs;
        float expected; // < 0: unchanged
    };

    // Taps 500 ms apart mean a period of 0.5 s, or a rate of 1 / 0.5 = 2 Hz. The unit of the
    // parameter decides which is written, and a parameter in some other unit is not written at
    // all.
    const Case cases[] = { { "time in seconds", extra::time, 500, 0.5f },
                           { "rate in hertz", extra::rate, 500, 2.0f },
                           { "another unit", extra::amount, 500, -1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::Button> tap (content.createTapButton ("tap", keyOf (c.parameter), {}));
        const auto before = core.current().getParameterPlainValue (keyOf (c.parameter));

        // Four taps give three equal intervals of 500 ms, so averaging them or taking just the
        // last yields the same period.
        for (int i = 0; i < 4; ++i)
        {
            content.buttonClicked (tap.get());
            now += c.intervalMs;
        }

        EXPECT_EQ (content.getLastTapKey(), keyOf (c.parameter));
        EXPECT_NEAR (core.current().getParameterPlainValue (keyOf (c.parameter)), c.expected < 0 ? before : c.expected, 1e-3f);
        // Together with the last 500 ms step this leaves 10.5 s between the cases, far longer than
        // the interval being measured.
        now += 10000;
    }
}

TEST_F (ContentFixture, TappingAnotherParameterStartsCountingAgain)
{
    juce::int64 now = 100000;
    content.setTapClock ([&]
                         { return now; });
    std::unique_ptr<juce::Button> time (content.createTapButton ("time", keyOf (extra::time), {}));
    std::unique_ptr<juce::Button> rate (content.createTapButton ("rate", keyOf (extra::rate), {}));
    const auto before = core.current().getParameterPlainValue (keyOf (extra::rate));

    content.buttonClicked (time.get());
    now += 500;
    content.buttonClicked (time.get());
    now += 500;
    content.buttonClicked (rate.get()); // would complete a measurement if the count went on
    EXPECT_FLOAT_EQ (core.current().getParameterPlainValue (keyOf (extra::rate)), before);
    // The rate button was first tapped 1000 ms after the start and is tapped again at 1500 and
    // 2000 ms. These three taps of its own give 500 ms, hence 2 Hz.
    now += 500;
    content.buttonClicked (rate.get());
    now += 500;
    content.buttonClicked (rate.get());
    EXPECT_NEAR (core.current().getParameterPlainValue (keyOf (extra::rate)), 2.0f, 1e-3f);
}

TEST_F (ContentFixture, AComponentWithoutAParameterNameIsIgnoredEverywhere)
{
    std::unique_ptr<juce::Button> button (content.createButton ("button", keyOf (extra::flag), {}));
    std::unique_ptr<juce::Slider> slider (content.createSlider ("slider", keyOf (names::gain), {}));
    std::unique_ptr<juce::ComboBox> combo (content.createComboBox ("combo", keyOf (names::mode)));
    auto editor = content.createTextEditor ("editor", keyOf (extra::level), {});
    combo->addItemList ({ "A", "B", "C" }, 1);

    // Only the parameter name goes; the other tags stay. The handlers are therefore still entered
    // with a plausible control and have to give up when they find no name.
    for (juce::Component* c : std::initializer_list<juce::Component*> { button.get(), slider.get(), combo.get(), editor.get() })
        c->getProperties().remove ("qx_parameterName");

    content.buttonClicked (button.get());
    content.sliderDragStarted (slider.get());
    slider->setValue (0.3, juce::sendNotificationSync);
    content.sliderDragEnded (slider.get());
    combo->setSelectedItemIndex (2, juce::sendNotificationSync);
    editor->setText ("3");
    content.textEditorReturnKeyPressed (*editor);

    // Has a control type but never had a parameter name, which puts the mouse helpers in the same
    // position as the handlers above.
    juce::Label plain;
    qx::setControlType (plain, "pDisplay");
    content.getRightClickHelper().mouseUp (guitest::mouseEvent (plain, { 1.0f, 1.0f }, guitest::right));
    content.getGestureHelper().mouseDown (guitest::mouseEvent (plain, { 1.0f, 1.0f }, guitest::left));

    // Nothing in this test writes to the core directly, so the recorder needs no clearing and an
    // entry could come only from one of the handlers.
    EXPECT_TRUE (recorder.began.empty());
    EXPECT_TRUE (recorder.changed.empty());
}

TEST_F (ContentFixture, CoreChangesReachTheUpdaterHookAndTheSliderUpdater)
{
    std::unique_ptr<qx::ProSlider> slider (content.createSlider ("steps", keyOf (extra::steps), {}));
    // updateSlider finds its widget through findSlider, so both fields must be set before it is
    // called.
    content.slider = slider.get();
    content.sliderKey = keyOf (extra::steps);

    core.setParameterIndexValue (keyOf (extra::steps), 2);
    ASSERT_FALSE (content.updated.empty());
    EXPECT_EQ (content.updated.back(), extra::steps);

    content.updateSlider (keyOf (extra::steps));
    // Five states lie 1 / 4 = 0.25 apart on the slider, so index 2 shows as 2 * 0.25 = 0.5, and
    // the drag to 0.75 below stores index 3.
    EXPECT_DOUBLE_EQ (slider->getInterval(), 0.25);
    EXPECT_NEAR (slider->getValue(), 0.5, 1e-6);
    EXPECT_TRUE (slider->hasDoubleClickDefault());

    // A slider drag is one gesture.
    content.sliderDragStarted (slider.get());
    slider->setValue (0.75, juce::sendNotificationSync);
    content.sliderDragEnded (slider.get());
    EXPECT_EQ (core.current().getParameterIndexValue (keyOf (extra::steps)), 3);
    EXPECT_EQ (recorder.began, std::vector<juce::String> { extra::steps });
    EXPECT_EQ (recorder.ended, std::vector<juce::String> { extra::steps });
}

TEST_F (ContentFixture, TheTapButtonShowsWhileTheMouseRestsOverItsControlAndFadesAfter)
{
    juce::TextButton tapButton ("tapButton");
    // Added without being made visible, so the helper alone can be what shows it.
    content.addChildComponent (tapButton);
    content.tapButtons[extra::time] = &tapButton;
    std::unique_ptr<qx::ProSlider> knob (content.createSlider ("knob", keyOf (extra::time), {}));
    content.addAndMakeVisible (*knob);
    juce::Label elsewhere;
    content.addAndMakeVisible (elsewhere);

    auto& helper = content.getTapButtonHelper();
    helper.mouseEnter (guitest::mouseEvent (*knob, { 1.0f, 1.0f }, {}));
    EXPECT_TRUE (tapButton.isVisible());
    EXPECT_EQ (helper.getShownButton(), &tapButton);
    EXPECT_FLOAT_EQ (tapButton.getAlpha(), 1.0f);

    // check is handed the component under the mouse, which lets the test move the pointer without
    // a real one. Resting on the tap button must count as staying, or it would vanish before it
    // could be clicked.
    helper.check (knob.get()); // still over the knob
    EXPECT_EQ (helper.getShownButton(), &tapButton);
    helper.check (&tapButton); // over the button itself
    EXPECT_EQ (helper.getShownButton(), &tapButton);
    // Only the helper's pointer is checked, since the button fades out here; the state load below
    // has to clear its visibility at once.
    helper.check (&elsewhere);
    EXPECT_EQ (helper.getShownButton(), nullptr);

    // A state load hides it at once.
    helper.mouseEnter (guitest::mouseEvent (*knob, { 1.0f, 1.0f }, {}));
    juce::MemoryBlock state;
    // The core gets back its own state, so the hiding must follow from the load itself and not
    // from a changed value.
    core.getStateInformation (state);
    core.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (tapButton.isVisible());
    // Detaches the children without deleting them, as they belong to this test.
    content.removeAllChildren();
}

TEST_F (ContentFixture, APresetManagerPanelFollowsTheDirtyFlagAndThePresetSource)
{
    // Without a panel nothing is told and nothing breaks.
    EXPECT_EQ (content.getPresetManagerComponent(), nullptr);
    core.setDirty (true, true);
    core.setDirty (false, true);
    core.setPresetSource ("bank", "first", "41");
    EXPECT_TRUE (content.calls.empty());

    auto view = std::make_unique<PresetView> (content.calls);
    content.setPresetManagerComponent (view.get());
    EXPECT_EQ (content.getPresetManagerComponent(), view.get());

    core.setDirty (true, true);
    core.setDirty (false, true);
    core.setPresetSource ("bank", "second", "42");
    // One preset source change makes two calls, the id first and then the name. The bank is not
    // passed on.
    EXPECT_EQ (content.calls, (std::vector<juce::String> { "dirty", "clean", "select 42", "text second" }));

    // Every state load tells the panel the preset source, before the history hook, except the
    // undo form (mode 2), which leaves the preset source as it was.
    struct Case
    {
        int mode;
        std::vector<juce::String> expected;
    };
    const Case cases[] = { { 0, { "history", "select 42", "text second", "history" } }, // a full load also starts a new history
                           { 1, { "select 42", "text second", "history" } },
                           { 2, { "dirty", "history" } } }; // the undo form also marks the state dirty

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        const auto state = core.getStateXml (c.mode);
        ASSERT_NE (state, nullptr);
        // Done before the log is emptied, so it leaves no entry of its own, and in mode 2 the step
        // to dirty is a real change.
        core.setDirty (false, false);
        content.calls.clear();
        EXPECT_TRUE (core.loadStateXml (*state, c.mode).isEmpty());
        EXPECT_EQ (content.calls, c.expected);
    }

    // A panel that goes is no longer told.
    view.reset();
    // The panel was deleted without telling the content, which has to notice by itself. A plain
    // pointer kept there would dangle and the calls below would use it.
    EXPECT_EQ (content.getPresetManagerComponent(), nullptr);
    content.calls.clear();
    core.setDirty (true, true);
    core.setPresetSource ("bank", "third", "43");
    EXPECT_TRUE (content.calls.empty());
}
