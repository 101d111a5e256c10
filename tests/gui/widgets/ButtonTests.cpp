/*
 * Drives buttons, a waiting wheel, a dirty dot and text editors by calling their handlers directly
 * with made-up mouse and focus events, then reads back their state. Plain components are enough
 * for most cases. The wheel's ticking and the floating editor depend on a component really being
 * on screen, so those tests open a desktop window and skip themselves when no display exists.
 * Where a result arrives from a timer, the test pumps the message loop until it shows up.
 */
#include "gui/skin/StuffRepository.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/TextEditors.h"
#include "tests/gui/GuiTestHelpers.h"

TEST (LeftClickOnly, ARightClickNeverTogglesOrClicksAndCallsOnRightClickOnRelease)
{
    qx::LeftClickOnly<juce::TextButton> button ("b");
    button.setBounds (0, 0, 40, 20);
    button.setVisible (true);
    // With toggling on, a right click that leaked through to the JUCE button would show up twice:
    // in the toggle state and in the click count.
    button.setClickingTogglesState (true);
    int clicks = 0, rightClicks = 0;
    button.onClick = [&clicks]
    { ++clicks; };
    button.onRightClick = [&rightClicks] (const juce::MouseEvent&)
    { ++rightClicks; };

    const juce::Point<float> p (5.0f, 5.0f);
    button.mouseDown (guitest::mouseEvent (button, p, guitest::right));
    // The press itself has to be held back, not just the release, or the button would be drawn as
    // pressed under a right click.
    EXPECT_FALSE (button.isDown());
    button.mouseUp (guitest::mouseEvent (button, p, guitest::right));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (clicks, 0);
    EXPECT_EQ (rightClicks, 1);

    // The left button still reaches the JUCE button.
    button.mouseDown (guitest::mouseEvent (button, p, guitest::left));
    EXPECT_TRUE (button.isDown());
    button.mouseUp (guitest::mouseEvent (button, p, guitest::left));
    EXPECT_EQ (rightClicks, 1);
}

TEST (RichTextButton, SettingsReachTheButtonAndTheTextStaysEmpty)
{
    qx::ButtonSettings settings;
    settings.clickingTogglesState = true;
    settings.radioGroupId = 7;
    settings.wantsKeyboardFocus = true;
    settings.colours[juce::TextButton::buttonColourId] = juce::Colours::green;
    settings.properties.set ("qx_parameterName", "regen_power");
    // The factory returns a raw pointer that the caller owns, so it goes straight into a
    // unique_ptr.
    std::unique_ptr<qx::RichTextButton> button (qx::createRichTextButton ("regen_power", settings));

    EXPECT_EQ (button->getName(), "regen_power");
    // A JUCE button takes its name as its text by default, so the text has to be cleared while the
    // name is kept.
    EXPECT_TRUE (button->getButtonText().isEmpty());
    EXPECT_TRUE (button->getClickingTogglesState());
    EXPECT_EQ (button->getRadioGroupId(), 7);
    EXPECT_TRUE (button->getWantsKeyboardFocus());
    EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), juce::Colours::green);
    EXPECT_EQ (button->getProperties()["qx_parameterName"].toString(), "regen_power");

    button->setBounds (0, 0, 20, 20);
    // The radius comes first, then the centre. From (10, 10) the point (15, 10) is exactly 5 away
    // and still counts as a hit, while (1, 1) is about 12.7 away and misses although it lies
    // inside the bounds.
    button->setCircle (5.0f, 10.0f, 10.0f);
    EXPECT_TRUE (button->hitTest (15, 10)); // on the circle
    EXPECT_FALSE (button->hitTest (1, 1));
}

TEST (TallyButton, ShowsTheNextFrameWhilePressedAndStepsWhenClicked)
{
    qx::StuffRepository repository;
    auto sprite = std::make_unique<qx::Sprite> (3);
    for (int i = 0; i < 3; ++i)
        sprite->setFrame (i, qx::HiDpiImage::createBlank (4, 4, 1));
    // The button below is called "mode" and this sprite "mode.sprite", so the frame checks depend
    // on the button finding its sprite through the repository.
    repository.addSprite ("mode.sprite", std::move (sprite));

    qx::TallyButton button ("mode", repository);
    button.setBounds (0, 0, 10, 10);
    button.setVisible (true);
    button.setValue (2);
    EXPECT_EQ (button.getSpriteComponent().getFrame(), 2);
    EXPECT_EQ (button.getSpriteComponent().getBounds(), button.getLocalBounds());
    // Starting from value 2, an offset of -4 gives -2, which wraps to 1 over three frames. A bare
    // C++ % would leave -2, which is no valid frame index.
    EXPECT_EQ (button.getShownFrame (-4), 1);

    button.mouseDown (guitest::mouseEvent (button, { 5.0f, 5.0f }, guitest::left));
    // The press previews (2 + 1) % 3 = 0 without changing the value. Had the press already stepped
    // it to 0, the clicked() call below would move it on to 1.
    EXPECT_EQ (button.getSpriteComponent().getFrame(), 0);
    button.clicked();
    EXPECT_EQ (button.getValue(), 0);
}

TEST (WaitingWheel, RunsNoTimerWhileHiddenOrStopped)
{
    qx::WaitingWheel wheel ("wait");
    // The start request is remembered although the wheel has no window yet: once it is showing, it
    // ticks without a second start().
    wheel.start();
    EXPECT_FALSE (wheel.isTicking()); // not showing

    guitest::DesktopWindow window;
    if (! window.isAvailable())
        GTEST_SKIP() << "needs a display";

    window.add (wheel, { 0, 0, 40, 40 });
    EXPECT_TRUE (wheel.isTicking());
    const auto first = wheel.getStep();
    // Timer callbacks arrive through the message loop, so the step cannot change until the loop is
    // pumped.
    EXPECT_TRUE (rxb2test::pumpUntil ("wheel.getStep() != first", [&]
                                         { return wheel.getStep() != first; }));
    // Steps run from 0 to 11, so 11 is followed by 0. The check expects the pump to return before
    // a second tick.
    EXPECT_EQ (wheel.getStep(), (first + 1) % 12);

    wheel.setVisible (false);
    EXPECT_FALSE (wheel.isTicking());
    // The wheel is shown again before stop(), so the last check tests stop() and not the hidden
    // state.
    wheel.setVisible (true);
    wheel.stop();
    EXPECT_FALSE (wheel.isTicking());
}

TEST (PresetDirtyIndicator, TheDotFollowsTheJustification)
{
    qx::PresetDirtyIndicator dot ("presetDirtyIndicator");
    dot.setSize (30, 10);

    struct Case
    {
        int flags;
        juce::Rectangle<int> expected;
    };

    // The dot is a square as high as the component, here 10. That leaves 30 - 10 = 20 pixels of
    // free width, so x is 0 on the left, 20 / 2 = 10 in the centre and 20 on the right. There is
    // no free height, so y stays 0 whatever the vertical flags say.
    const Case cases[] = {
        { juce::Justification::topLeft, { 0, 0, 10, 10 } },
        { juce::Justification::centred, { 10, 0, 10, 10 } },
        { juce::Justification::right, { 20, 0, 10, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        dot.setJustification (c.flags);
        EXPECT_EQ (dot.getDotArea(), c.expected);
    }
}

TEST (TextEditorFactory, TracktionAndCakewalkHostsGetAPlainEditor)
{
    using H = juce::PluginHostType;

    struct Case
    {
        H::HostType host;
        bool plain;
    };

    // An unrecognised host is treated like an ordinary one and gets the floating editor; a host
    // has to be singled out to get the plain one.
    constexpr Case cases[] = { { H::TracktionWaveform, true }, { H::CakewalkByBandlab, true }, { H::MagixSamplitude, true }, { H::Reaper, false }, { H::UnknownHost, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.host);
        auto editor = qx::createTextEditorForHost (c.host, "name", 0);
        EXPECT_EQ (dynamic_cast<qx::HackedTextEditor1*> (editor.get()) == nullptr, c.plain);
    }

    qx::TextEditorSettings settings;
    settings.passwordChar = '*';
    settings.border = juce::BorderSize<int> (3);
    settings.colours[juce::TextEditor::textColourId] = juce::Colours::red;
    auto editor = qx::createTextEditorFromSettings ("pw", settings);
    EXPECT_EQ (editor->getPasswordCharacter(), (juce::juce_wchar) '*');
    EXPECT_EQ (editor->getBorder(), juce::BorderSize<int> (3));
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::red);
}

TEST (HackedTextEditor1, ReturnsHomeAfterFloatingButNotIntoADeletedParent)
{
    guitest::DesktopWindow window;
    if (! window.isAvailable())
        GTEST_SKIP() << "needs a display";

    qx::HackedTextEditor1 editor ("name");
    juce::Component home;
    window.add (home, { 10, 10, 100, 50 });
    home.addAndMakeVisible (editor);
    editor.setBounds (5, 5, 60, 20);

    // Calling the focus handlers directly keeps the test independent of whether the system really
    // gives the window keyboard focus.
    editor.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (editor.isFloating());
    // Leaving the parent must not move the editor on screen, so its position has to equal its old
    // (5, 5) converted from the parent to screen coordinates.
    EXPECT_EQ (editor.getScreenPosition(), home.localPointToGlobal (juce::Point<int> (5, 5)));
    editor.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FALSE (editor.isFloating());
    EXPECT_EQ (editor.getParentComponent(), &home);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (5, 5, 60, 20));

    // The parent goes while the editor floats: the editor stays on its own instead of touching it.
    auto parent = std::make_unique<juce::Component>();
    window.add (*parent, { 0, 0, 100, 50 });
    // Adding the editor here takes it away from `home`, so the next float has to remember the new
    // parent instead of the first one.
    parent->addAndMakeVisible (editor);
    editor.focusGained (juce::Component::focusChangedDirectly);
    ASSERT_TRUE (editor.isFloating());
    // While floating, the editor is not a child of this component, so the remembered parent has to
    // become null by itself when the parent is deleted.
    parent.reset();
    EXPECT_EQ (editor.getHomeParent(), nullptr);
    editor.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (editor.getParentComponent(), nullptr);
    editor.removeFromDesktop();
}
