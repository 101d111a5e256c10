/*
 * Drives the plugin's panel from outside and checks the layout and binding of its widgets, the
 * linked controls, the input meter, the tap time labels, the zoom, the preferences and closing
 * while audio runs. A shared fixture holds the installed product, the core and either a bare
 * editor or a host component on screen; mouse clicks and keyboard focus need the latter. Most
 * tests change a value at one end, through the core or through a widget, and read it back at the
 * other. Posted work takes effect only while the message loop runs, so the on-screen tests pump it
 * before they look.
 */
#include "tests/common/DisplayPointer.h"
#include "tests/product/InstalledProduct.h"

#include "framework/core/PluginResources.h"
#include "framework/core/PluginSetup.h"
#include "gui/editor/PluginEditorComponent.h"
#include "gui/network/NewVersionCheck.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/editor/Editor.h"
#include "product/editor/PanelLookAndFeels.h"
#include "product/editor/SkinRegistry.h"
#include "product/engine/Core.h"
#include "product/engine/Setup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // The first part of the key is 0 for each parameter used here, so the name alone tells them
    // apart.
    qx::ParameterKey key (const juce::String& name) { return qx::ParameterKey (0, name); }

    // Looks at direct children only and returns the first match, or null. Names aren't unique:
    // "delay_mode" belongs to a sprite and to a button, so a caller that needs one of them must
    // check the type as well.
    juce::Component* findChild (juce::Component& parent, const juce::String& name)
    {
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                return child;
        return nullptr;
    }

    /** The product core with its panel; the panel sits in a window on the (virtual) screen so
        that mouse events reach it as a host's would. */
    class Panel : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A skip inside SetUp keeps gtest from running the test body, so a machine without a
            // display reports skipped tests, not failed ones.
            if (! rxb2test::installNonFatalXErrorHandler())
                GTEST_SKIP() << "no display";
            ASSERT_TRUE (Editor::checkGraphicResources());
            // Fixes the zoom at 100 so that sizes and positions in the tests are plain panel
            // pixels. Zoom tests overwrite the preference before they open the panel.
            preferences().setValue (qx::PreferenceIds::userScalePercent, 100, false, true);
        }

        void TearDown() override
        {
            if (window != nullptr)
            {
                // The short run of the message loop afterwards lets work posted during closing
                // finish while the core is still alive.
                window.reset(); // while still on screen
                rxb2test::runMessageLoopFor (20);
            }
            editor.reset();
        }

        qx::PreferencesSet& preferences() { return *qx::PluginResources::getInstance()->getPreferences(); }
        // Asks the core on each call and keeps no pointer, so it follows whichever setup is
        // current.
        qx::PluginSetup& setup() { return *core.currentSetup(); }

        // Builds the panel straight on the core with no window around it. That is enough for tests
        // that set values or call the panel's methods, but click can't be used, since it goes
        // through the window.
        Editor& open()
        {
            editor = std::make_unique<Editor> (core);
            return *editor;
        }

        /** The panel inside the host's editor component, on screen. */
        Editor& openOnScreen()
        {
            // The panel returned here belongs to this window and not to the editor member, so the
            // reference must not be used after window.reset().
            window = std::make_unique<qx::PluginEditorComponent> (core);
            window->addToDesktop (0);
            window->setVisible (true);
            // Gives the window system time to put the window up before events are sent to it.
            rxb2test::runMessageLoopFor (50);
            auto* content = dynamic_cast<Editor*> (window->getContent());
            EXPECT_NE (content, nullptr);
            return *content;
        }

        /** A left click through the window's peer, as the host's window system would deliver it. */
        void click (juce::Component& target, juce::ModifierKeys extra = {})
        {
            // Precondition: openOnScreen has been called, since the peer exists only for a
            // component that is on the desktop.
            auto* peer = window->getPeer();
            ASSERT_NE (peer, nullptr);
            // Maps the target's centre into window coordinates. The conversion goes through the
            // panel's transform, so the click hits its target at other zooms too.
            const auto position = window->getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
            const auto source = juce::MouseInputSource::InputSourceType::mouse;
            const auto time = juce::Time::currentTimeMillis();
            // A move with no button comes first, so the target is already under the mouse when the
            // press arrives. The press and the release follow at the same spot, one millisecond
            // apart, which makes a click and not a drag.
            peer->handleMouseEvent (source, position, extra, juce::MouseInputSource::defaultPressure, 0.0f, time);
            peer->handleMouseEvent (source, position, extra.withFlags (juce::ModifierKeys::leftButtonModifier),
                                    juce::MouseInputSource::defaultPressure, 0.0f, time + 1);
            peer->handleMouseEvent (source, position, extra, juce::MouseInputSource::defaultPressure, 0.0f, time + 2);
            rxb2test::runMessageLoopFor (10);
        }

        // The order of declaration is the order of lifetimes: editor and window are built on the
        // core, and the core on the installed product, so they must be destroyed in reverse.
        rxb2test::InstalledProduct product;
        Core core;
        std::unique_ptr<Editor> editor;
        std::unique_ptr<qx::PluginEditorComponent> window;
    };

    struct WidgetSpec
    {
        juce::String name;
        juce::Rectangle<int> bounds;
    };

    // Expected names and rectangles in the background's coordinates, where y = 0 lies just below
    // the toolbar. The fixed list has 24 entries, the six tap rows add 24 and the meter 8, 56 in
    // all.
    std::vector<WidgetSpec> panelWidgets()
    {
        std::vector<WidgetSpec> widgets = {
            { "in_level", { 101, 34, 61, 61 } },
            { "dry_left", { 169, 34, 61, 61 } },
            { "dry_right", { 301, 34, 61, 61 } },
            { "wet_left", { 169, 155, 61, 61 } },
            { "wet_right", { 301, 155, 61, 61 } },
            { "out_level", { 363, 34, 61, 61 } },
            { "age", { 363, 155, 61, 61 } },
            { "quantize", { 506, 155, 61, 61 } },
            { "regen_level", { 716, 34, 61, 61 } },
            { "regen_hicut", { 778, 34, 61, 61 } },
            { "regen_tap", { 840, 34, 61, 61 } },
            { "delay_fixed", { 716, 155, 61, 61 } },
            { "delay_mix", { 778, 155, 61, 61 } },
            { "delay_sweep", { 840, 155, 61, 61 } },
            { "delay_sweep_mode", { 902, 155, 61, 61 } },
            { "input_mode", { 118, 163, 28, 41 } },
            { "regen_power", { 666, 42, 28, 41 } },
            { "link_dry", { 250, 42, 28, 41 } },
            { "link_wet", { 250, 163, 28, 41 } },
            { "link_tap", { 523, 42, 28, 41 } },
            { "delay_mode", { 666, 163, 28, 41 } },
            { "regen_stereo_mode", { 924, 42, 28, 41 } },
            { "delay_synced", { 659, 210, 44, 17 } },
            { "timeSyncedButton", { 659, 210, 44, 17 } },
        };
        for (int n = 1; n <= 6; ++n)
        {
            // Rows are 30 pixels apart and 30 high, so they touch: row 1 starts at 35 and row 6 at
            // 185.
            const auto y = 35 + 30 * (n - 1);
            const auto row = juce::String (n);
            // On the left, the assign switch comes first and the power switch joins it: 442 + 40 =
            // 482.
            for (const auto& [prefix, x, w] : { std::tuple { "tap_assign_", 442, 40 }, std::tuple { "tap_power_", 482, 28 } })
                widgets.push_back ({ prefix + row + "L", { x, y, w, 30 } });
            // The right side is the mirror image: the power switch starts at 563 and ends at 563 +
            // 28 = 591, where the assign switch begins.
            for (const auto& [prefix, x, w] : { std::tuple { "tap_assign_", 591, 40 }, std::tuple { "tap_power_", 563, 28 } })
                widgets.push_back ({ prefix + row + "R", { x, y, w, 30 } });
        }
        // LED 1 is at the top, y = 62, and LED 8 at 62 + 15 * 7 = 167. Each is 17 high at a step
        // of 15, so neighbours overlap by 2 pixels.
        for (int k = 1; k <= 8; ++k)
            widgets.push_back ({ "input_meter_led_0" + juce::String (k), { 58, 62 + 15 * (k - 1), 18, 17 } });
        return widgets;
    }

    // Counts direct children only, which shows where one name is shared by several widgets.
    int countNamed (juce::Component& parent, const juce::String& name)
    {
        int n = 0;
        for (auto* child : parent.getChildren())
            n += child->getName() == name ? 1 : 0;
        return n;
    }
}

TEST_F (Panel, EveryWidgetSitsAtItsRectangleOnTheBackground)
{
    auto& panel = open();
    auto& background = panel.getBackground();

    for (const auto& spec : panelWidgets())
    {
        SCOPED_TRACE (spec.name);
        // Name and rectangle must match on the same child. Looking up by name alone could stop at
        // a different widget that shares the name.
        bool found = false;
        for (auto* child : background.getChildren())
            if (child->getName() == spec.name && child->getBounds() == spec.bounds)
                found = true;
        EXPECT_TRUE (found);
    }

    // 15 knobs, 29 switches.
    int knobs = 0, switches = 0;
    // The 29 switches are the 24 in the tap rows plus input_mode, regen_power, link_dry, link_wet
    // and link_tap.
    for (auto* child : background.getChildren())
    {
        // The two casts are tested independently of each other, and children of neither type, such
        // as the sprites, add nothing.
        knobs += dynamic_cast<qx::ProSlider*> (child) != nullptr ? 1 : 0;
        switches += dynamic_cast<qx::RichTextButton*> (child) != nullptr ? 1 : 0;
    }
    EXPECT_EQ (knobs, 15);
    EXPECT_EQ (switches, 29 + 2);                         // the two mode selectors' transparent buttons are rich text buttons too
    EXPECT_EQ (countNamed (background, "delay_mode"), 2); // the sprite and its spinner button
}

TEST_F (Panel, TheEditorIsTheBackgroundWithTheToolbarAbove)
{
    auto& panel = open();
    // Expected sizes are taken from the skin's own image, so artwork of another size doesn't break
    // the test; only the toolbar height of 40 is fixed.
    const auto image = skin::root::getArchive().getImage ("background");
    ASSERT_FALSE (image.isNull());

    EXPECT_EQ (panel.getWidth(), image.getWidth());
    EXPECT_EQ (panel.getHeight(), image.getHeight() + 40);
    EXPECT_EQ (panel.getToolbar().getBounds(), juce::Rectangle<int> (0, 0, image.getWidth(), 40));
    // The background keeps the image's size and moves down by the toolbar's height, so a point in
    // the background lies 40 pixels lower in the panel.
    EXPECT_EQ (panel.getBackground().getBounds(), image.getBounds().withPosition (0, 40));
    EXPECT_EQ (panel.getContentArea(), juce::Rectangle<int> (0, 40, panel.getWidth(), image.getHeight()));
    EXPECT_NE (panel.getPreferencesWindow(), nullptr);
    EXPECT_EQ (panel.getPreferencesPanel().getBounds().getWidth(), 400);
    EXPECT_EQ (panel.getPreferencesPanel().getBounds().getHeight(), 176);
}

TEST_F (Panel, EveryKnobSwitchAndSpriteIsBoundToTheParameterItIsNamedAfter)
{
    auto& panel = open();
    int knobs = 0, switches = 0, sprites = 0;

    // Goes by what the background really holds, not by a list, and uses each child's name as the
    // parameter key. A widget bound to a parameter of another name therefore fails on its own
    // line.
    for (auto* child : panel.getBackground().getChildren())
    {
        const auto name = child->getName();
        SCOPED_TRACE (name.toStdString());

        if (auto* slider = dynamic_cast<qx::ProSlider*> (child))
        {
            // Two values, so a knob that happens to stand at one of them already can't pass
            // without moving.
            for (const auto v : { 0.25f, 0.8f })
            {
                core.setParameterNormalisedValue (key (name), v, true);
                // Compared with what the setup reports and not with v itself, so a parameter that
                // rounds to steps would still agree with its knob.
                EXPECT_NEAR (slider->getValue(), setup().getParameterNormalisedValue (key (name)), 1.0e-6);
            }
            ++knobs;
        }
        else if (auto* button = dynamic_cast<qx::RichTextButton*> (child); button != nullptr && button->getClickingTogglesState())
        {
            // On, off, on makes at least two real changes whatever the starting state. The
            // toggling condition above keeps out the mode selectors' buttons, which step through
            // values and don't hold a state.
            for (const auto on : { true, false, true })
            {
                core.setParameterBoolValue (key (name), on, true);
                EXPECT_EQ (button->getToggleState(), on);
            }
            ++switches;
        }
        else if (auto* sprite = dynamic_cast<qx::box::SpriteComponent*> (child); sprite != nullptr && ! name.startsWith ("input_meter"))
        {
            if (name == "regen_power" || name.startsWith ("link_"))
            {
                // These sprites show an on/off parameter: frame 0 for off and frame 1 for on. A
                // sprite with a single frame would be held at frame 0 by the jmin.
                core.setParameterBoolValue (key (name), false, true);
                EXPECT_EQ (sprite->getFrame(), 0);
                core.setParameterBoolValue (key (name), true, true);
                EXPECT_EQ (sprite->getFrame(), juce::jmin (1, sprite->getNumFrames() - 1));
            }
            else
            {
                // The other sprites show one frame per index. The check for more than 2 frames
                // below makes sure that index 2 was shown as frame 2 and not clipped to a lower
                // one.
                core.setParameterIndexValue (key (name), 2);
                EXPECT_EQ (sprite->getFrame(), juce::jmin (2, sprite->getNumFrames() - 1));
                EXPECT_GT (sprite->getNumFrames(), 2);
            }
            ++sprites;
        }
    }

    // The totals guard against a loop that passes because it found nothing to test.
    EXPECT_EQ (knobs, 15);
    EXPECT_EQ (switches, 29);
    EXPECT_EQ (sprites, 7);
}

TEST_F (Panel, WidgetsFollowTheirParametersBothWays)
{
    auto& panel = open();
    auto& background = panel.getBackground();

    // The core moves a knob, a switch, an LED and a mode display.
    core.setParameterNormalisedValue (key ("delay_mix"), 0.25f, true);
    core.setParameterBoolValue (key ("regen_power"), false, true);
    core.setParameterIndexValue (key ("regen_stereo_mode"), 2);

    auto* mix = dynamic_cast<juce::Slider*> (findChild (background, "delay_mix"));
    ASSERT_NE (mix, nullptr);
    EXPECT_NEAR (mix->getValue(), 0.25, 1.0e-6);

    // The name is shared by the switch and its LED sprite; the cast and the assertion make sure
    // that the switch was found, and the loop below picks out the sprite.
    auto* power = dynamic_cast<juce::Button*> (findChild (background, "regen_power"));
    ASSERT_NE (power, nullptr);
    EXPECT_FALSE (power->getToggleState());

    // Only sprites pass the cast, so the switch with the same name is skipped here.
    for (auto* child : background.getChildren())
    {
        if (auto* sprite = dynamic_cast<qx::AbstractSpriteComponent*> (child))
        {
            if (child->getName() == "regen_power")
            {
                EXPECT_EQ (sprite->getFrame(), 0);
            }
            if (child->getName() == "regen_stereo_mode")
            {
                EXPECT_EQ (sprite->getFrame(), 2);
            }
        }
    }

    // The user moves a knob: the parameter follows.
    mix->setValue (0.75, juce::sendNotificationSync);
    // The synchronous notification reaches the knob's listeners before setValue returns, so the
    // parameter can be read without running the message loop.
    EXPECT_NEAR (setup().getParameterNormalisedValue (key ("delay_mix")), 0.75f, 1.0e-6f);
}

TEST_F (Panel, ClicksReachTheSwitchesAndTheModeSelectorsStepWithWrapAround)
{
    auto& panel = openOnScreen();
    auto& background = panel.getBackground();

    // The starting state is read, not assumed; the click only has to flip it.
    const auto before = setup().getParameterBoolValue (key ("input_mode"));
    click (*findChild (background, "input_mode"));
    EXPECT_NE (setup().getParameterBoolValue (key ("input_mode")), before);

    // Starting at 1, two clicks must give 2 and then 0, which shows both the step and the wrap
    // after the last mode.
    core.setParameterIndexValue (key ("delay_mode"), 1);
    // Two children are called "delay_mode"; the one that is a button takes the clicks, while the
    // other only shows the mode.
    juce::Component* spinner = nullptr;
    for (auto* child : background.getChildren())
        if (child->getName() == "delay_mode" && dynamic_cast<juce::Button*> (child) != nullptr)
            spinner = child;
    ASSERT_NE (spinner, nullptr);

    click (*spinner);
    EXPECT_EQ (setup().getParameterIndexValue (key ("delay_mode")), 2);
    click (*spinner);
    EXPECT_EQ (setup().getParameterIndexValue (key ("delay_mode")), 0);
}

namespace
{
    /** What a switch's edit tells the core's listeners, the host and the undo history, in order. */
    struct EditRecorder : public qx::PluginCore::Listener,
                          public juce::AudioProcessorListener
    {
        explicit EditRecorder (qx::PluginCore& c) : core (c)
        {
            // The recorder is two kinds of listener at once, and the cast chooses which
            // addListener overload is called.
            core.addListener (static_cast<qx::PluginCore::Listener*> (this));
            core.addListener (static_cast<juce::AudioProcessorListener*> (this));
        }

        ~EditRecorder() override
        {
            // Removes both registrations, so the core never calls a dead recorder. For the same
            // reason the recorder has to go before the core it refers to.
            core.removeListener (static_cast<juce::AudioProcessorListener*> (this));
            core.removeListener (static_cast<qx::PluginCore::Listener*> (this));
        }

        // Each callback adds one line, so the order of the list is the order of the notifications.
        // Core events carry the parameter's name and host events its index; neither carries the
        // value.
        void parameterGestureBegan (qx::PluginCore&, const qx::ParameterKey& k) override { events.add ("began " + k.getParameterName()); }
        void parameterGestureEnded (qx::PluginCore&, const qx::ParameterKey& k) override { events.add ("ended " + k.getParameterName()); }
        void parameterValueChanged (qx::PluginCore&, const qx::ParameterKey& k) override { events.add ("value " + k.getParameterName()); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("host value " + juce::String (index)); }
        // The listener interface requires this method; general processor changes aren't part of
        // what is recorded.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("host begin " + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("host end " + juce::String (index)); }

        /** The events and undo steps since the last call. */
        juce::StringArray take()
        {
            // Undo steps are looked up here and not announced as they happen, so they always stand
            // after the events of the same call.
            auto& history = core.getUndoHistory();
            for (int i = snapshots; i < history.getNumSnapshots(); ++i)
                events.add ("undo " + history.getDescription (i));
            // Remembers how far the history has been read. The count starts at 0, so the first
            // call also reports steps made before the recorder existed; a test that compares lists
            // calls take once beforehand to drop them.
            snapshots = history.getNumSnapshots();

            auto result = events;
            events.clear();
            return result;
        }

        qx::PluginCore& core;
        juce::StringArray events;
        int snapshots = 0;
    };
}

TEST_F (Panel, EverySwitchTogglesOnAClickAndTakesTheKeyboardFocus)
{
    auto& panel = openOnScreen();
    std::vector<PanelSwitch*> switches;
    // Cast to the switch class itself, so the mode selectors' buttons are left out and the count
    // is 29, not 31.
    for (auto* child : panel.getBackground().getChildren())
        if (auto* button = dynamic_cast<PanelSwitch*> (child))
            switches.push_back (button);
    EXPECT_EQ (switches.size(), 29u);

    // Each switch clicked twice: it flips its parameter and back, and after each click it holds
    // the keyboard focus (the previous click gave it to another switch).
    for (auto* button : switches)
    {
        const auto name = button->getName();
        SCOPED_TRACE (name);
        const auto before = setup().getParameterBoolValue (key (name));
        // Switch and parameter must agree before the first click, or the two expected values below
        // would mean nothing.
        ASSERT_EQ (button->getToggleState(), before);

        // The second click brings the parameter back, so each switch leaves the panel as it found
        // it for the next one.
        for (const auto expected : { ! before, before })
        {
            click (*button);
            ASSERT_TRUE (rxb2test::pumpUntil ("the clicked switch's parameter flipped", [&]
                                              { return setup().getParameterBoolValue (key (name)) == expected; }));
            EXPECT_EQ (button->getToggleState(), expected);
            // The false asks for focus on the switch itself, not on one of its children.
            EXPECT_TRUE (button->hasKeyboardFocus (false));
        }
    }
}

TEST_F (Panel, SpaceOrReturnTogglesAFocusedSwitchAsAClickDoes)
{
    auto& panel = openOnScreen();
    auto* power = dynamic_cast<juce::Button*> (findChild (panel.getBackground(), "regen_power"));
    ASSERT_NE (power, nullptr);
    EditRecorder recorder (core);
    // Empties the recorder, so the next list holds the click's own events and undo step and
    // nothing older.
    recorder.take();

    // A click, then each key: every edit flips the switch and its parameter, inside one host
    // gesture with one undo step, and tells everyone the same as the click.
    click (*power);
    // The click's list is the yardstick for the keys: each key press has to produce exactly the
    // same one.
    const auto byClick = recorder.take();
    const auto began = byClick.indexOf ("began regen_power"), value = byClick.indexOf ("value regen_power");
    // A missing entry has index -1. Once "began" is known to be present, the two comparisons below
    // also prove that "value" and "ended" are, since both must be greater than an index of at
    // least 0.
    ASSERT_GE (began, 0);
    EXPECT_LT (began, value);
    EXPECT_LT (value, byClick.indexOf ("ended regen_power"));
    // Counts entries by the start of their text, because the rest holds a parameter index or an
    // undo description that the test doesn't fix.
    const auto count = [&byClick] (const char* prefix)
    { return std::count_if (byClick.begin(), byClick.end(), [prefix] (const juce::String& e)
                            { return e.startsWith (prefix); }); };
    EXPECT_EQ (count ("host begin "), 1);
    EXPECT_EQ (count ("host end "), 1);
    EXPECT_EQ (count ("undo "), 1);

    for (const auto keyCode : { juce::KeyPress::spaceKey, juce::KeyPress::returnKey })
    {
        SCOPED_TRACE (keyCode);
        // A key sent to the window's peer goes to whichever component has the focus, so the switch
        // must hold it first.
        power->grabKeyboardFocus();
        ASSERT_TRUE (power->hasKeyboardFocus (false));
        const auto before = setup().getParameterBoolValue (key ("regen_power"));

        // The result says whether some component used the key; a refused key would end the test
        // here and not in the wait below.
        ASSERT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress (keyCode)));
        ASSERT_TRUE (rxb2test::pumpUntil ("regen_power switched by the key", [&]
                                          { return setup().getParameterBoolValue (key ("regen_power")) != before; }));
        EXPECT_EQ (power->getToggleState(), ! before);
        // Compares whole lists, order and undo description included. The direction of the change
        // doesn't matter, because the entries hold no values.
        EXPECT_EQ (recorder.take(), byClick);
    }
}

TEST_F (Panel, AKeyOnALinkedTapSwitchSwitchesItsPartnerInAGestureOfItsOwn)
{
    auto& panel = openOnScreen();
    auto& background = panel.getBackground();
    // Both sides start off, so in the linked pass a partner that turns on can only have been
    // switched by the link.
    core.setParameterBoolValue (key ("tap_power_3L"), false, true);
    core.setParameterBoolValue (key ("tap_power_3R"), false, true);

    // The second pass carries on from the first. Linked, left and right both go from off to on;
    // unlinked, left goes back to off and right stays on.
    for (const bool linked : { true, false })
    {
        SCOPED_TRACE (linked);
        core.setParameterBoolValue (key ("link_tap"), linked, true);
        const auto before = setup().getParameterBoolValue (key ("tap_power_3L"));
        const auto partner = setup().getParameterBoolValue (key ("tap_power_3R"));
        // Created after the link has been set, so that change isn't among the recorded parameter
        // events.
        EditRecorder recorder (core);

        auto* left = findChild (background, "tap_power_3L");
        left->grabKeyboardFocus();
        ASSERT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
        ASSERT_TRUE (rxb2test::pumpUntil ("tap_power_3L switched by the key", [&]
                                          { return setup().getParameterBoolValue (key ("tap_power_3L")) != before; }));

        const auto events = recorder.take();
        // With the link on the partner takes the new state of the left switch; with it off it
        // keeps the value read before the key press.
        EXPECT_EQ (setup().getParameterBoolValue (key ("tap_power_3R")), linked ? ! before : partner);
        EXPECT_EQ (events.contains ("began tap_power_3R"), linked);
        EXPECT_EQ (events.contains ("ended tap_power_3R"), linked);
        if (linked)
        {
            // The partner's value may change only after its own gesture has begun. Both entries
            // have to be there for the order to mean anything, which is why presence is checked
            // first.
            EXPECT_LT (events.indexOf ("began tap_power_3R"), events.indexOf ("value tap_power_3R"));
        }
    }
}

TEST_F (Panel, TheInputLedsLightAtTheirThresholds)
{
    auto& panel = open();
    struct Case
    {
        float level;
        const char* lit; // LEDs 1 to 8, top first
    };
    // Thresholds count as reached: -36 lights the bottom LED and -36.5 lights none, while 0 is
    // needed for the top one. At -12 the lower four light up, and the columns fill from the bottom
    // without gaps.
    const Case cases[] = {
        { -12.0f, "00001111" },
        { -36.0f, "00000001" },
        { -3.0f, "01111111" },
        { 0.0f, "11111111" },
        { -36.5f, "00000000" },
        { -10000.0f, "00000000" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        panel.showInputLevel (c.level);
        juce::String seen;
        // A frame is 0 for dark or 1 for lit, so appending the eight numbers, top LED first, gives
        // a string of the same form as the expected one.
        for (int k = 0; k < 8; ++k)
            seen << panel.getMeterLed (k).getFrame();
        EXPECT_EQ (seen, c.lit);
    }
}

TEST_F (Panel, TheMeterTimerReadsTheLevelTheAudioSidePublished)
{
    auto& panel = open();
    // The processor must be prepared with the rate and block size used below before the first
    // block is processed.
    core.prepareToPlay (48000.0, 512);

    // A steady sine through the product's processor; the model publishes its input level.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;
    // 200 blocks of 512 samples are 102400 samples, a little over two seconds at 48 kHz, which
    // gives the level time to settle.
    for (int block = 0; block < 200; ++block)
    {
        // The phase runs on from block to block, so the sine has no jumps at block edges. The
        // buffer is filled again each time because processing writes its output into the same
        // buffer.
        for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.3f * (float) std::sin (phase));
        core.processBlock (buffer, midi);
    }

    // The leading :: is needed: gtest's Test class has a member called Setup, meant to catch a
    // misspelt SetUp, and it would hide the product's class here.
    const auto level = dynamic_cast<::Setup&> (setup()).getInputLevel();
    // Above -36 the bottom LED must light, and below 0 the top one must not, so the pattern
    // compared below has both lit and dark LEDs.
    ASSERT_GT (level, -36.0f);
    ASSERT_LT (level, 0.0f);

    // Calls the timer's handler directly, so the test needs neither the message loop nor the
    // timer's interval.
    panel.timerCallback (Editor::meterTimer);
    juce::String seen, expected;
    for (int k = 0; k < 8; ++k)
    {
        seen << panel.getMeterLed (k).getFrame();
        // The expected pattern comes from the editor's own thresholds, with an equal level counted
        // as lit.
        expected << (level >= Editor::ledThresholds[(size_t) k] ? 1 : 0);
    }
    EXPECT_EQ (seen, expected);
    EXPECT_TRUE (seen.contains ("1") && seen.contains ("0")) << seen;
    core.releaseResources();
}

TEST_F (Panel, TapTimesShowInMillisecondsWhileTheMouseRestsOnTheDelayKnobOutsideSync)
{
    auto& panel = open();
    core.setParameterIndexValue (key ("delay_mode"), 0);

    // Times are in seconds and are rounded, not cut off: 0.3756 s is 375.6 ms and shows as 376 ms.
    EXPECT_EQ (Editor::formatTapTime (0.375f), "375 ms");
    EXPECT_EQ (Editor::formatTapTime (0.3756f), "376 ms");

    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE (panel.getTapTimeLabel (i).isVisible());

    // Calls the handler that the region would call, so the labels appear at once, with no pointer
    // and no waiting.
    panel.mouseEnteredRegion (panel.getDelayTimeRegion());
    EXPECT_TRUE (panel.areTapTimesShown());
    // A timer runs as long as the labels are up and has to stop with them, which is checked again
    // after the exit.
    EXPECT_TRUE (panel.isTimerRunning (Editor::tapTimesTimer));
    auto& times = dynamic_cast<::Setup&> (setup());
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (panel.getTapTimeLabel (i).isVisible());
        EXPECT_EQ (panel.getTapTimeLabel (i).getText(), Editor::formatTapTime (times.getTapDelayTime (i)));
        // One label per tap row at the rows' step of 30: label 0 is at y = 38 and label 5 at 38 +
        // 150 = 188.
        EXPECT_EQ (panel.getTapTimeLabel (i).getBounds(), juce::Rectangle<int> (504, 38 + 30 * i, 64, 24));
    }

    panel.mouseExitedRegion (panel.getDelayTimeRegion());
    EXPECT_FALSE (panel.getTapTimeLabel (0).isVisible());
    EXPECT_FALSE (panel.isTimerRunning (Editor::tapTimesTimer));

    // Sync: the taps follow the tempo and their times stay hidden.
    core.setParameterIndexValue (key ("delay_mode"), 2);
    // The pointer enters the same region as before, so only the mode can be what keeps the times
    // hidden.
    panel.mouseEnteredRegion (panel.getDelayTimeRegion());
    EXPECT_FALSE (panel.areTapTimesShown());
    EXPECT_FALSE (panel.getTapTimeLabel (0).isVisible());
}

TEST_F (Panel, TheDryAndWetKnobsMoveTogetherOnlyWhileLinked)
{
    auto& panel = open();
    auto& background = panel.getBackground();
    auto* left = dynamic_cast<juce::Slider*> (findChild (background, "dry_left"));
    ASSERT_NE (left, nullptr);

    core.setParameterBoolValue (key ("link_dry"), true, true);
    // The right side is put at 0.7 so that reading 0.5 after the left knob's move can only come
    // from the link.
    core.setParameterNormalisedValue (key ("dry_right"), 0.7f, true);
    left->setValue (0.5, juce::sendNotificationSync);
    EXPECT_NEAR (setup().getParameterNormalisedValue (key ("dry_right")), 0.5f, 1.0e-5f);

    core.setParameterBoolValue (key ("link_dry"), false, true);
    // Now the left knob goes to 0.2 while the right one has to stay at the 0.5 it got when they
    // were linked.
    left->setValue (0.2, juce::sendNotificationSync);
    EXPECT_NEAR (setup().getParameterNormalisedValue (key ("dry_right")), 0.5f, 1.0e-5f);

    // The wet pair is moved from the right, which shows that the link works in both directions.
    auto* wet = dynamic_cast<juce::Slider*> (findChild (background, "wet_right"));
    core.setParameterBoolValue (key ("link_wet"), true, true);
    wet->setValue (0.9, juce::sendNotificationSync);
    EXPECT_NEAR (setup().getParameterNormalisedValue (key ("wet_left")), 0.9f, 1.0e-5f);
}

TEST_F (Panel, CtrlAltMovesTheOutputLevelAgainstTheInputLevel)
{
    auto& panel = open();
    auto* in = dynamic_cast<juce::Slider*> (findChild (panel.getBackground(), "in_level"));
    ASSERT_NE (in, nullptr);
    core.setParameterNormalisedValue (key ("in_level"), 0.3f, true);
    core.setParameterNormalisedValue (key ("out_level"), 0.6f, true);

    // The current modifiers are global in JUCE. They are put back straight after the move, or
    // later tests would run as if the keys were still held.
    const auto saved = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    // The input goes up by 0.1, from 0.3 to 0.4, so the output has to come down by the same
    // amount, from 0.6 to 0.5.
    in->setValue (0.4, juce::sendNotificationSync);
    juce::ModifierKeys::currentModifiers = saved;

    EXPECT_NEAR (setup().getParameterNormalisedValue (key ("out_level")), 0.5f, 1.0e-5f);

    // Without the keys the output stays.
    in->setValue (0.1, juce::sendNotificationSync);
    // The input has fallen by 0.3, from 0.4 to 0.1. With the keys still in force the output would
    // now be at 0.8.
    EXPECT_NEAR (setup().getParameterNormalisedValue (key ("out_level")), 0.5f, 1.0e-5f);
}

TEST_F (Panel, TheTapLinkMirrorsARowsSwitchOnTheOtherSide)
{
    auto& panel = openOnScreen();
    auto& background = panel.getBackground();

    // A known start with both sides off, so the click has to turn the pair on together.
    core.setParameterBoolValue (key ("tap_power_3L"), false, true);
    core.setParameterBoolValue (key ("tap_power_3R"), false, true);

    core.setParameterBoolValue (key ("link_tap"), true, true);
    click (*findChild (background, "tap_power_3L"));
    EXPECT_TRUE (setup().getParameterBoolValue (key ("tap_power_3L")));
    EXPECT_TRUE (setup().getParameterBoolValue (key ("tap_power_3R")));
    // Not only the partner's parameter but also its button on the panel has to follow.
    EXPECT_TRUE (dynamic_cast<juce::Button*> (findChild (background, "tap_power_3R"))->getToggleState());

    // Clicks the right side this time. The left side must end up equal to the new right value,
    // whatever it was before, because the link copies the state and doesn't flip each side
    // separately.
    const auto assign = setup().getParameterBoolValue (key ("tap_assign_3R"));
    click (*findChild (background, "tap_assign_3R"));
    EXPECT_NE (setup().getParameterBoolValue (key ("tap_assign_3R")), assign);
    EXPECT_EQ (setup().getParameterBoolValue (key ("tap_assign_3L")), ! assign);

    // Without the link the left switch turns off alone, and the right one keeps the on state from
    // the linked click.
    core.setParameterBoolValue (key ("link_tap"), false, true);
    click (*findChild (background, "tap_power_3L"));
    EXPECT_FALSE (setup().getParameterBoolValue (key ("tap_power_3L")));
    EXPECT_TRUE (setup().getParameterBoolValue (key ("tap_power_3R")));
    EXPECT_EQ (dynamic_cast<juce::Button*> (findChild (background, "tap_power_3L"))->getToggleState(), false);
}

TEST_F (Panel, APowerSwitchShowsTheSideItsRowsAssignSwitchFeeds)
{
    auto& panel = open();
    auto* power3L = findChild (panel.getBackground(), "tap_power_3L");
    auto* power3R = findChild (panel.getBackground(), "tap_power_3R");
    ASSERT_NE (power3L, nullptr);

    // The same checks with the power off and on show that only the assign switch chooses the
    // look-and-feel.
    for (const bool powered : { false, true })
    {
        core.setParameterBoolValue (key ("tap_power_3L"), powered, true);
        core.setParameterBoolValue (key ("tap_assign_3L"), true, true);
        // Compares addresses: the switch must use this very look-and-feel object. Assign on
        // selects the R variant and assign off the L variant.
        EXPECT_EQ (&power3L->getLookAndFeel(), &panelLaF::tap_row3_left_powerR());
        core.setParameterBoolValue (key ("tap_assign_3L"), false, true);
        EXPECT_EQ (&power3L->getLookAndFeel(), &panelLaF::tap_row3_left_powerL());
    }

    core.setParameterBoolValue (key ("tap_assign_3R"), false, true);
    // The right-hand switch follows the same rule from its own row's assign switch, with objects
    // of its own.
    EXPECT_EQ (&power3R->getLookAndFeel(), &panelLaF::tap_row3_right_powerL());
    core.setParameterBoolValue (key ("tap_assign_3R"), true, true);
    EXPECT_EQ (&power3R->getLookAndFeel(), &panelLaF::tap_row3_right_powerR());
}

TEST_F (Panel, TheZoomScalesTheHostWindow)
{
    // Set before the window opens, so this first part tests that a stored zoom is applied on
    // opening.
    preferences().setValue (qx::PreferenceIds::userScalePercent, 125, false, true);
    auto& panel = openOnScreen();
    // The window encloses the scaled panel.
    EXPECT_EQ (window->getWidth(), (int) std::ceil (panel.getWidth() * 1.25));
    // The panel's own size stays unscaled, as the zoom is in its transform. Rounding up keeps the
    // last partly covered pixel inside: a size of 1001 would need 1251.25 and get 1252.
    EXPECT_EQ (window->getHeight(), (int) std::ceil (panel.getHeight() * 1.25));
    EXPECT_FLOAT_EQ (panel.getTransform().mat00, 1.25f);

    // Choosing 150 % in the preferences panel stores it and scales at once.
    auto* zoom = dynamic_cast<juce::ComboBox*> (findChild (panel.getPreferencesPanel(), "Choose scale percent"));
    ASSERT_NE (zoom, nullptr);
    // The item ids are the percentages themselves, so selecting id 150 means 150 %. The
    // synchronous notification makes the new size readable on the next lines.
    zoom->setSelectedId (150, juce::sendNotificationSync);
    EXPECT_EQ ((int) preferences().getValue (qx::PreferenceIds::userScalePercent), 150);
    EXPECT_EQ (window->getWidth(), (int) std::ceil (panel.getWidth() * 1.5));
}

// Doesn't use the Panel fixture, because its SetUp runs the resource check and the answer for the
// file would be settled before the damage is done.
TEST (PanelResources, ADamagedSkinContainerShowsTheErrorLabelInsteadOfThePanel)
{
    // Damaged before anything checked it (the check's answers are kept per file).
    rxb2test::InstalledProduct product;
    // One flipped byte in the skin file of a single knob is enough for the whole panel to be
    // refused.
    product.flipByte ("assets_box/" + juce::String (skin::delay_mix::getPath()), 100);
    Core core;

    // The core hands over ownership of the content, and callers must cope with either kind: the
    // panel or the error label.
    std::unique_ptr<juce::Component> content (core.createEditorContent());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getName(), "error message");
    EXPECT_EQ (dynamic_cast<Editor*> (content.get()), nullptr);
    EXPECT_TRUE (dynamic_cast<juce::Label*> (content.get())->getText().startsWith ("Error loading graphic resources."));
}

TEST_F (Panel, OpeningAndClosingWhileAudioRunsLeavesNothingBehind)
{
    core.prepareToPlay (48000.0, 256);
    // Both flags are shared by the audio thread and the test thread, so they have to be atomic.
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // The thread uses the locals above and the core by reference. Nothing between here and the
    // join may return early, so no ASSERT belongs in the loop: destroying a running std::thread
    // ends the program.
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           while (! stop.load())
                           {
                               buffer.clear();
                               // One non-zero sample per block after a clear, so the model has a
                               // signal to work on and to meter.
                               buffer.setSample (0, 0, 0.5f);
                               core.processBlock (buffer, midi);
                               ++blocks;
                           } });

    // Opens and closes repeatedly, so that closing falls at different points of the audio thread's
    // work.
    for (int i = 0; i < 12; ++i)
    {
        auto& panel = openOnScreen();
        panel.mouseEnteredRegion (panel.getDelayTimeRegion()); // timer 1 running too
        rxb2test::runMessageLoopFor (30);
        // Destroys the panel while blocks are still being processed and a timer is running, which
        // is the situation under test.
        window.reset();
        rxb2test::runMessageLoopFor (5);
    }

    // The audio thread must have ended before the resources are released, since it calls
    // processBlock until it sees the flag.
    stop = true;
    audio.join();
    // Makes sure that audio really was running alongside the panels.
    EXPECT_GT (blocks.load(), 0);
    // Timers and posted callbacks of the closed panels find nothing to touch.
    rxb2test::runMessageLoopFor (150);
    core.releaseResources();
}

TEST_F (Panel, SnapshotsOfTheDefaultPanelAtOneAndTwoTimesZoom)
{
    const auto folder = rxb2test::buildDir().getChildFile ("panel-snapshots");
    folder.createDirectory();

    // The second pass repeats the same probes at twice the size, so they have to hold at both
    // zooms.
    for (const int percent : { 100, 200 })
    {
        SCOPED_TRACE (percent);
        preferences().setValue (qx::PreferenceIds::userScalePercent, percent, false, true);
        auto& panel = openOnScreen();
        // Picks the slot explicitly, because the check further down expects the "A" button to be
        // lit.
        core.selectAbSlot (1);
        core.setParameterBoolValue (key ("link_dry"), false, true);
        // Taken from the same window just before the link goes on, so the two images can be
        // compared pixel for pixel at the LED.
        const auto unlit = window->createComponentSnapshot (window->getLocalBounds());
        core.setParameterBoolValue (key ("link_dry"), true, true);
        const auto image = window->createComponentSnapshot (window->getLocalBounds());

        const auto scale = percent / 100.0f;
        EXPECT_EQ (image.getWidth(), (int) std::ceil (panel.getWidth() * scale));

        juce::FileOutputStream out (folder.getChildFile ("panel-" + juce::String (percent) + ".png"));
        // JUCE opens an existing file for writing at its end. Going back to the start and
        // truncating replaces the picture of an earlier run and doesn't append to it.
        out.setPosition (0);
        out.truncate();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

        // Takes a point in unscaled window pixels and finds it in the scaled image: (265, 79) is
        // read at (530, 158) when the zoom is 200 %.
        const auto at = [&] (const juce::Image& im, int x, int y)
        { return im.getPixelAt (juce::roundToInt ((float) x * scale), juce::roundToInt ((float) y * scale)); };

        // The toolbar is black between redo and the burger menu.
        EXPECT_EQ (at (image, 700, 20).getARGB(), 0xff000000u);
        // "A" is lit: the accent fills its button.
        const auto a = at (image, 506, 8);
        // A tolerance of 6 per channel allows for small differences in drawing and scaling.
        EXPECT_NEAR (a.getRed(), 0xEB, 6) << a.toDisplayString (true);
        EXPECT_NEAR (a.getGreen(), 0x60, 6) << a.toDisplayString (true);
        // The dry link's LED is lit: brighter than when the link is off.
        const auto lit = at (image, 265, 40 + 39), dark = at (unlit, 265, 40 + 39);
        // The probe is at y = 39 in the background, plus 40 for the toolbar, which is just above
        // the dry link's switch at y = 42. The margin of 0.2 demands a clear difference, not a
        // rounding one.
        EXPECT_GT (lit.getBrightness(), dark.getBrightness() + 0.2f) << lit.toDisplayString (true) << " " << dark.toDisplayString (true);

        if (percent == 100)
        {
            // The preferences window as the burger menu shows it.
            auto* preferencesWindow = panel.getPreferencesWindow();
            preferencesWindow->setVisible (true);
            const auto prefs = preferencesWindow->createComponentSnapshot (preferencesWindow->getLocalBounds());
            juce::FileOutputStream prefsOut (folder.getChildFile ("preferences.png"));
            prefsOut.setPosition (0);
            prefsOut.truncate();
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (prefs, prefsOut));
            // Hidden again, so the window is left as it was found before the panel closes.
            preferencesWindow->setVisible (false);
        }

        // Closed before the next pass, which stores another zoom and opens a fresh window with it.
        window.reset();
        rxb2test::runMessageLoopFor (10);
    }
}

TEST_F (Panel, TheDivisionButtonOpensTheDivisionMenuInsideAGesture)
{
    auto& panel = openOnScreen();
    // Notes names only, since the test asks whether a gesture of delay_synced began and ended, not
    // how often.
    struct Gestures : public qx::PluginCore::Listener
    {
        void parameterGestureBegan (qx::PluginCore&, const qx::ParameterKey& k) override { began.add (k.getParameterName()); }
        void parameterGestureEnded (qx::PluginCore&, const qx::ParameterKey& k) override { ended.add (k.getParameterName()); }
        juce::StringArray began, ended;
    } gestures;
    core.addListener (&gestures);

    auto* button = findChild (panel.getBackground(), "timeSyncedButton");
    ASSERT_NE (button, nullptr);
    click (*button);
    // Checked before the menu is waited for: the gesture is opened by the click, not by the choice
    // of a division.
    EXPECT_TRUE (gestures.began.contains ("delay_synced"));
    // The menu shows asynchronously, as a modal component.
    EXPECT_TRUE (rxb2test::pumpUntil ("juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0", []
                                      { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    // Returns true only if there was a menu to close. Nothing has been chosen, so this is also the
    // case of a user who backs out.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The menu's result arrives through the message loop, so the end of the gesture has to be
    // waited for. It must come even without a choice, or the host would be left with an open
    // gesture.
    rxb2test::pumpUntil ("the end of a delay_synced gesture", [&]
                         { return gestures.ended.contains ("delay_synced"); });
    EXPECT_TRUE (gestures.ended.contains ("delay_synced"));
    // The listener is a local object and has to be taken off the core before it goes out of scope.
    core.removeListener (&gestures);
}

TEST_F (Panel, ThePreferencesPanelWritesItsPreferences)
{
    auto& panel = open();
    auto& panelComponent = panel.getPreferencesPanel();

    struct Case
    {
        const char* text;
        int preference;
        juce::Rectangle<int> bounds;
    };
    // The toggles are found by their text, which is also their component name, and stand in rows
    // 30 pixels apart.
    const Case cases[] = {
        { "Ask confirmation when losing unsaved changes", qx::PreferenceIds::confirmLosingChanges, { 30, 30, 340, 20 } },
        { "Ask confirmation when overwriting another preset", qx::PreferenceIds::confirmOverwritingPreset, { 30, 60, 340, 20 } },
        { "Show scribbles", qx::PreferenceIds::showScribbles, { 30, 90, 340, 20 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto* toggle = dynamic_cast<juce::ToggleButton*> (findChild (panelComponent, c.text));
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getBounds(), c.bounds);
        // The toggle has to start out showing the stored preference, whichever value that is.
        EXPECT_EQ (toggle->getToggleState(), preferences().getBoolValue (c.preference));

        // Asks for the opposite of the present state, so the write is a real change with either
        // default.
        const bool wanted = ! toggle->getToggleState();
        toggle->setToggleState (wanted, juce::sendNotificationSync);
        EXPECT_EQ (preferences().getBoolValue (c.preference), wanted);
    }

    auto* zoomLabel = dynamic_cast<juce::Label*> (findChild (panelComponent, "Zoom percentage"));
    ASSERT_NE (zoomLabel, nullptr);
    EXPECT_EQ (zoomLabel->getText(), "Zoom:");
    auto* zoom = dynamic_cast<juce::ComboBox*> (findChild (panelComponent, "Choose scale percent"));
    ASSERT_NE (zoom, nullptr);
    EXPECT_EQ (zoom->getNumItems(), 7);
    // Matches the 100 that SetUp stored, which shows that the box is filled from the preference.
    EXPECT_EQ (zoom->getSelectedId(), 100);

    // The window shows the panel and hides on close.
    auto* preferencesWindow = dynamic_cast<FensEditor::PreferencesWindow*> (panel.getPreferencesWindow());
    ASSERT_NE (preferencesWindow, nullptr);
    EXPECT_FALSE (preferencesWindow->isVisible());
    // The window shows the very component that the panel hands out, not a second copy of it.
    EXPECT_EQ (preferencesWindow->getContentComponent(), &panelComponent);
    // The window is a child of the panel and not a desktop window of its own, so it is shown
    // inside the panel.
    EXPECT_EQ (preferencesWindow->getParentComponent(), &panel);
}

TEST_F (Panel, RestingThePointerOnTheDelayKnobShowsTheTapTimesUnlessInSync)
{
    // Moves the display's real pointer, unlike the tests that call the region's handlers, so enter
    // and exit come by way of the window system.
    rxb2test::Pointer pointer;
    if (! pointer.isAvailable())
        GTEST_SKIP() << "no XTEST";

    auto& panel = openOnScreen();
    window->setTopLeftPosition (50, 50);
    // Lets the move of the window take effect before positions on the screen are read from it.
    rxb2test::runMessageLoopFor (50);
    auto* knob = findChild (panel.getBackground(), "delay_fixed");
    ASSERT_NE (knob, nullptr);
    const auto onKnob = knob->getScreenBounds().getCentre();
    const auto away = panel.getToolbar().getScreenBounds().getCentre();

    // Returns whether the condition came true before the wait ran out. The caller decides whether
    // that matters.
    const auto moveAndWait = [&] (juce::Point<int> p, std::function<bool()> done)
    {
        // A small step first, so the window system sees motion inside the window.
        pointer.moveTo (p + juce::Point<int> (1, 1));
        rxb2test::runMessageLoopFor (30);
        pointer.moveTo (p);
        return rxb2test::pumpUntil ("the pointer's move to take effect", done);
    };

    auto& region = panel.getDelayTimeRegion();
    core.setParameterIndexValue (key ("delay_mode"), 0);
    // Brings the region to a known start: the pointer is outside and no delayed enter is still
    // waiting to fire.
    moveAndWait (away, [&]
                 { return ! region.isInside() && ! region.isEnterPending(); });
    EXPECT_TRUE (moveAndWait (onKnob, [&]
                              { return panel.areTapTimesShown(); }));
    // Looks at the last label here and the first one below, so both ends of the column are
    // covered.
    EXPECT_TRUE (panel.getTapTimeLabel (5).isVisible());
    EXPECT_TRUE (panel.getTapTimeLabel (0).getText().endsWith (" ms"));

    EXPECT_TRUE (moveAndWait (away, [&]
                              { return ! panel.areTapTimesShown(); }));
    EXPECT_FALSE (panel.getTapTimeLabel (0).isVisible());

    // In Sync the region still reports the pointer (after its delay), and nothing shows.
    core.setParameterIndexValue (key ("delay_mode"), 2);
    // Waits for the region itself to report the pointer. Without that, the two checks below could
    // pass simply because nothing had happened yet.
    EXPECT_TRUE (moveAndWait (onKnob, [&]
                              { return region.isInside(); }));
    EXPECT_FALSE (panel.areTapTimesShown());
    EXPECT_FALSE (panel.getTapTimeLabel (0).isVisible());
    // Takes the pointer off the panel, so it doesn't rest on a knob when the next window opens.
    pointer.moveTo ({ 0, 0 });
}

// The once-only flag belongs to the process, and an earlier test may have used it up, so it is
// reset before the panel opens. The server address has to be changed before that too, because
// opening is what starts the check.
TEST_F (Panel, OpeningThePanelStartsTheNewVersionCheckOncePerProcess)
{
    // A local address that refuses at once: the check's thread ends without waiting.
    qx::resetNewVersionCheckForTesting();
    qx::setUpdateServerEndpoint (juce::URL ("http://127.0.0.1:9/api/rpc2.php"));

    auto& panel = open();
    // Runs the delayed step directly, so there is no waiting for it to come due.
    panel.runPendingCheck();                                      // the content opens: scribbles, then the check
    EXPECT_FALSE (qx::launchNewVersionCheck (3010, {}, nullptr)); // already started by the panel

    // Address and flag are shared by the whole process, so both are set back for the tests that
    // follow.
    qx::setUpdateServerEndpoint (juce::URL());
    qx::resetNewVersionCheckForTesting();
}
