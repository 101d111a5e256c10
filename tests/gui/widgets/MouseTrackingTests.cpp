/*
 * Checks hover regions, click tests, rounded paths, automatic hiding and visibility marks, mostly
 * with positions the tests choose themselves. Hover tests place a steered pointer in screen
 * coordinates, call updateHover and read the events a listener recorded. They need a real window
 * to convert those coordinates, and skip without a display. The click and auto-hide tests pass in
 * made-up mouse events instead, with positions relative to a component.
 */
#include "gui/widgets/MouseTracking.h"
#include "tests/gui/GuiTestHelpers.h"

namespace
{
    // Replaces the pointer position with a field, so the hover logic runs the same wherever the
    // real mouse is. The field holds screen coordinates, hence the window.screen() calls in the
    // tests.
    struct SteeredRegion : qx::MouseRegion
    {
        using qx::MouseRegion::MouseRegion;
        juce::Point<float> mouse;
        juce::Point<float> getMouseScreenPosition() const override { return mouse; }
    };

    // Keeps the events in order, so one comparison shows missing, extra and swapped calls.
    struct Recorder : qx::MouseRegion::Listener
    {
        void mouseEnteredRegion (qx::MouseRegion&) override { events.add ("enter"); }
        void mouseExitedRegion (qx::MouseRegion&) override { events.add ("exit"); }
        juce::StringArray events;
    };

}

TEST (MouseRegion, EntersAtOnceWithoutDelayAndNotBetweenItsOwnRegions)
{
    guitest::DesktopWindow window;
    if (! window.isAvailable())
        GTEST_SKIP() << "needs a display";

    juce::Component a, b;
    window.add (a, { 0, 0, 10, 10 });
    window.add (b, { 10, 0, 10, 10 });
    SteeredRegion region ("knob");
    region.addRegion (a);
    region.addRegion (b);
    Recorder recorder;
    region.addListener (&recorder);

    region.mouse = window.screen (5.0f, 5.0f);
    region.updateHover (true);
    // x = 15 lies in `b`, next to `a`. Both belong to the same region, so crossing from one to the
    // other must produce neither an exit nor a second enter.
    region.mouse = window.screen (15.0f, 5.0f);
    region.updateHover (true);
    region.mouse = window.screen (50.0f, 5.0f);
    region.updateHover (true);
    EXPECT_EQ (recorder.events, juce::StringArray ({ "enter", "exit" }));
    // The recorder is declared after the region and so is destroyed first; without this call the
    // region would be left holding a dangling listener.
    region.removeListener (&recorder);
}

TEST (MouseRegion, AnEarlyExitCancelsADelayedEnter)
{
    guitest::DesktopWindow window;
    if (! window.isAvailable())
        GTEST_SKIP() << "needs a display";

    juce::Component knob;
    window.add (knob, { 0, 0, 10, 10 });
    SteeredRegion region ("knob");
    region.addRegion (knob);
    region.setLongHoverDelay (400);
    region.setShortHoverDelay (200);
    Recorder recorder;
    region.addListener (&recorder);

    region.mouse = window.screen (5.0f, 5.0f);
    region.updateHover (true);
    // With a delay set, entering starts a timer, and isInside() stays false until it fires.
    EXPECT_TRUE (region.isEnterPending());
    region.mouse = window.screen (50.0f, 5.0f);
    region.updateHover (true);
    EXPECT_FALSE (region.isEnterPending());
    EXPECT_FALSE (region.isInside());

    // A delayed enter that is not cancelled arrives when its timer fires.
    region.mouse = window.screen (5.0f, 5.0f);
    region.updateHover (true);
    EXPECT_TRUE (rxb2test::pumpUntil ("region.isInside()", [&]
                                         { return region.isInside(); }));
    // A single "enter" covers both visits: the cancelled one reported no enter, and no exit for an
    // enter that was not announced.
    EXPECT_EQ (recorder.events, juce::StringArray ({ "enter" }));
    region.removeListener (&recorder);
}

TEST (MouseRegion, HiddenAndDeletedComponentsDoNotCount)
{
    guitest::DesktopWindow window;
    if (! window.isAvailable())
        GTEST_SKIP() << "needs a display";

    auto component = std::make_unique<juce::Component>();
    window.add (*component, { 0, 0, 10, 10 });
    SteeredRegion region ("r");
    region.addRegion (*component);
    const auto inside = window.screen (5.0f, 5.0f);
    EXPECT_TRUE (region.containsScreenPoint (inside));

    component->setVisible (false);
    EXPECT_FALSE (region.containsScreenPoint (inside));
    component->setVisible (true);
    component->setEnabled (false);
    // A disabled component is ignored even though it is visible again and the point still lies
    // within it.
    EXPECT_FALSE (region.containsScreenPoint (inside));

    // The component is deleted without being taken out of the region, which therefore has to
    // notice the deletion by itself.
    component.reset();
    EXPECT_FALSE (region.containsScreenPoint (inside));
}

TEST (ClickTests, AClickReleasedOutsideIsNotAClickInside)
{
    juce::Component c;
    c.setBounds (0, 0, 20, 20);

    struct Case
    {
        const char* name;
        juce::Point<float> down, up;
        juce::ModifierKeys mods;
        bool left, right;
    };

    // Bounds are half open: with a width of 20, x = 19 is inside and x = 20 is not, so the last
    // case fails at both press and release.
    const Case cases[] = {
        { "left inside", { 5, 5 }, { 6, 6 }, guitest::left, true, false },
        { "right inside", { 5, 5 }, { 6, 6 }, guitest::right, false, true },
        { "released outside", { 5, 5 }, { 25, 6 }, guitest::left, false, false },
        { "right edge is outside", { 20, 5 }, { 20, 5 }, guitest::left, false, false },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // The event stands for a release: its position is where the button came up, and the press
        // position travels along as the last argument.
        const auto e = guitest::mouseEvent (c, k.up, k.mods, k.down);
        EXPECT_EQ (qx::isLeftClickInside (e, c), k.left);
        EXPECT_EQ (qx::isRightClickInside (e, c), k.right);
        EXPECT_EQ (qx::isLeftClickInRectangle (e, c.getLocalBounds()), k.left);
    }
}

TEST (CornerRadii, RadiiAreLimitedToHalfTheSmallerSide)
{
    // The smaller side is 10, so the requested radius of 8 is cut to 5. The top left arc is then
    // centred on (5, 5): (0.8, 0.8) is about 5.9 away and outside, while (0.5, 5) is 4.5 away and
    // inside.
    const auto path = qx::createRoundedRectanglePath (0.0f, 0.0f, 20.0f, 10.0f, qx::CornerRadii (8.0f));
    EXPECT_EQ (path.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 20.0f, 10.0f));
    EXPECT_TRUE (path.contains (0.5f, 5.0f));  // radius 5 touches the left edge at mid-height
    EXPECT_FALSE (path.contains (0.8f, 0.8f)); // the corner is cut
    EXPECT_TRUE (path.contains (10.0f, 0.5f));

    const auto square = qx::createRoundedRectanglePath (0.0f, 0.0f, 20.0f, 10.0f, qx::CornerRadii (8.0f).withoutTopLeft());
    // With the corner rounded this point would be about 6.6 from the arc's centre and outside, so
    // it shows that the corner is really square.
    EXPECT_TRUE (square.contains (0.3f, 0.3f));

    juce::TextButton button;
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    // A button joined to a neighbour on its left needs a straight left edge, so both left radii
    // drop to 0 and the right ones keep their 4.
    const auto radii = qx::CornerRadii (4.0f).forConnectedEdges (button);
    EXPECT_EQ (radii.topLeft, 0.0f);
    EXPECT_EQ (radii.bottomLeft, 0.0f);
    EXPECT_EQ (radii.topRight, 4.0f);
}

TEST (AutoHideManager, ShowsOnMouseDownInsideAndHidesWhenTheMouseLeaves)
{
    guitest::DesktopWindow window;
    if (! window.isAvailable())
        GTEST_SKIP() << "needs a display";

    juce::Component area, panel;
    window.add (area, { 0, 0, 50, 50 });
    panel.setVisible (false);
    qx::AutoHideManager manager (false, 0);
    manager.add (&panel);
    // The rectangle is smaller than the area, so a press at (30, 30) is inside the component but
    // does not trigger the rule.
    manager.setRuleOnMouseDown (qx::AutoHideManager::showRule, &area, juce::Rectangle<int> (0, 0, 20, 20));
    manager.setRuleWhileOff (qx::AutoHideManager::hideRule, &area);

    manager.mouseDown (guitest::mouseEvent (area, { 30, 30 }, guitest::left));
    EXPECT_FALSE (panel.isVisible());
    manager.mouseDown (guitest::mouseEvent (area, { 5, 5 }, guitest::left));
    EXPECT_TRUE (panel.isVisible());
    manager.mouseMove (guitest::mouseEvent (area, { 10, 10 }, {}));
    EXPECT_TRUE (manager.isShown());
    // The area is 50 wide, so x = 70 is off it and the hide rule applies; the move to (10, 10)
    // before it was still on the area and changed nothing.
    manager.mouseMove (guitest::mouseEvent (area, { 70, 10 }, {}));
    EXPECT_FALSE (manager.isShown());
    EXPECT_FALSE (panel.isVisible()); // fade time 0: hidden at once

    // A managed component deleted by its owner is skipped, not touched.
    auto gone = std::make_unique<juce::Component>();
    manager.add (gone.get());
    gone.reset();
    // Showing goes through the managed components while one of them no longer exists; the panel
    // still has to be shown.
    manager.showNow (true);
    EXPECT_TRUE (panel.isVisible());
}

TEST (FitAroundMarker, DefaultsToVisibilityOrTheMarkersDefault)
{
    juce::Component c;
    qx::FitAroundMarker marker;
    // A new JUCE component starts out invisible, so without an explicit mark it counts as
    // unmarked.
    EXPECT_FALSE (marker.isMarked (c));
    c.setVisible (true);
    EXPECT_TRUE (marker.isMarked (c));
    // An explicit mark outranks visibility: the component is still visible here, yet counts as
    // unmarked.
    qx::FitAroundMarker::mark (c, false);
    EXPECT_FALSE (marker.isMarked (c));
    qx::FitAroundMarker::unmark (c);
    c.setVisible (false);
    marker.setDefault (true);
    // Once a default is set it replaces the visibility rule, so even a hidden component without a
    // mark of its own counts as marked.
    EXPECT_TRUE (marker.isMarked (c));
    // The component was not put on the desktop and has no parent, so there is no window to find.
    EXPECT_EQ (qx::getTopLevelWindow (&c), nullptr);
    EXPECT_FALSE (qx::isInForegroundWindow (c));
}
