/*
 * Answers questions about the mouse: whether it is over a group of components, whether a group of
 * components should be on view, and whether a click landed in a given place. MouseRegion hears
 * events from the whole application but uses them only as a cue to read the current position
 * again; a change reaches its listeners at once, or after a timer has looked once more.
 * AutoHideManager keeps a show rule and a hide rule and tests only the one that would change its
 * present state. The rest are small helpers for clicks, corner paths, component markers and window
 * focus.
 */
#include "gui/widgets/MouseTracking.h"

// juce::ListenerList links a stack iterator into the list while it calls the listeners (that is
// what makes removal during a call safe); GCC 12 reports that as a dangling pointer.
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
#    pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace qx
{

    //==============================================================================
    MouseRegion::MouseRegion (const juce::String& regionName) : name (regionName)
    {
        // Registered with the desktop because leaving a region often shows up only as movement
        // over some unrelated component, whose events would not reach this object otherwise.
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }

    // The desktop holds a plain pointer to this listener, so the registration has to end before
    // the object does.
    MouseRegion::~MouseRegion()
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
        stopTimer (enterTimer);
        stopTimer (exitTimer);
    }

    // Regions are combined with "or", so adding a component twice does no harm; the looser options
    // win. Adding does not re-check the hover state, which waits for the next mouse event or
    // updateHover call.
    void MouseRegion::addRegion (juce::Component& component, RegionOptions options)
    {
        regions.add ({ &component, options });
    }

    bool MouseRegion::containsScreenPoint (juce::Point<float> screenPosition) const
    {
        for (const auto& region : regions)
        {
            auto* component = region.component.get();

            if (component == nullptr)
                continue;

            if (region.options.onlyWhileShowing && ! component->isShowing())
                continue;

            if (region.options.onlyWhileEnabled && ! component->isEnabled())
                continue;

            // A null source means that the point is in screen coordinates, so the conversion also
            // works across different windows.
            const auto local = component->getLocalPoint (nullptr, screenPosition).roundToInt();

            // Unlike contains, reallyContains also fails where another component covers this one,
            // so a region hidden behind an overlay does not count at that point.
            if (component->reallyContains (local, region.options.includeChildren))
                return true;
        }

        return false;
    }

    juce::Point<float> MouseRegion::getMouseScreenPosition() const
    {
        return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    }

    // Compares the position now with the last reported state and reports only a difference. With
    // delays, a change merely starts a timer; its callback comes back here without delays and
    // reports the change if it still holds.
    void MouseRegion::updateHover (bool useDelays)
    {
        const auto nowInside = containsScreenPoint (getMouseScreenPosition());

        // The mouse has gone back before the opposite change was reported, so that change is
        // dropped. With an enter delay of 500 ms, a pass of 200 ms over the region produces
        // neither an enter nor an exit.
        if (nowInside && isTimerRunning (exitTimer))
            stopTimer (exitTimer);
        else if (! nowInside && isTimerRunning (enterTimer))
            stopTimer (enterTimer);

        if (nowInside == inside)
            return;

        const auto delay = nowInside ? enterDelay : exitDelay;
        const auto timerId = nowInside ? enterTimer : exitTimer;

        if (useDelays && delay > 0)
        {
            // A running timer is left alone, because starting it again would restart its countdown
            // and a mouse that keeps moving would never be reported.
            if (! isTimerRunning (timerId))
                startTimer (timerId, delay);

            return;
        }

        // Set before the listeners run, so that isInside() already gives the new state in the
        // callback, and a nested updateHover at the same position returns early instead of
        // reporting twice.
        inside = nowInside;

        if (inside)
            listeners.call ([this] (Listener& l)
                            { l.mouseEnteredRegion (*this); });
        else
            listeners.call ([this] (Listener& l)
                            { l.mouseExitedRegion (*this); });
    }

    //==============================================================================
    AutoHideManager::AutoHideManager (bool initiallyShown, int defaultFadeTimeMs)
        : defaultFadeTime (defaultFadeTimeMs), shown (initiallyShown)
    {
    }

    AutoHideManager::~AutoHideManager() = default;

    // emplace leaves an existing entry untouched, so adding a component again keeps the fade time
    // it was given earlier. The component's visibility is not adjusted to the present state.
    void AutoHideManager::add (juce::Component* component)
    {
        if (component != nullptr)
            components.emplace (component, Managed { component, defaultFadeTime });
    }

    // Also starts managing a component that was not added before, since the map creates the
    // missing entry.
    void AutoHideManager::setFadeTime (juce::Component* component, int milliseconds)
    {
        if (component != nullptr)
            components[component] = Managed { component, milliseconds };
    }

    // Gives 0 for an unmanaged component as well as for one that hides without fading; contains()
    // tells the two apart.
    int AutoHideManager::getFadeTime (juce::Component* component) const
    {
        const auto it = components.find (component);
        return it != components.end() ? it->second.fadeTime : 0;
    }

    void AutoHideManager::remove (juce::Component* component) { components.erase (component); }
    bool AutoHideManager::contains (juce::Component* component) const { return components.count (component) > 0; }

    // Reaches only the components managed now; later ones still get defaultFadeTime.
    void AutoHideManager::setAllFadeTimes (int milliseconds)
    {
        for (auto& entry : components)
            entry.second.fadeTime = milliseconds;
    }

    // Replaces the whole rule, so a null area also discards the area of the previous one. The list
    // is copied, which lets the overloads below pass a local list. The component is kept as a
    // plain pointer and has to outlive the rule.
    void AutoHideManager::setRule (WhichRule which, int kind, juce::Component* component, const juce::RectangleList<int>* area)
    {
        auto& rule = which == showRule ? show : hide;
        rule.kind = kind;
        rule.component = component;
        rule.area.reset (area != nullptr ? new juce::RectangleList<int> (*area) : nullptr);
    }

    void AutoHideManager::setRuleNever (WhichRule which) { setRule (which, never, nullptr, nullptr); }
    void AutoHideManager::setRuleOnMouseDown (WhichRule which, juce::Component* c) { setRule (which, onMouseDown, c, nullptr); }

    void AutoHideManager::setRuleOnMouseDown (WhichRule which, juce::Component* c, juce::Rectangle<int> area)
    {
        const juce::RectangleList<int> list (area);
        setRule (which, onMouseDown, c, &list);
    }

    void AutoHideManager::setRuleOnMouseDown (WhichRule which, juce::Component* c, const juce::RectangleList<int>& area) { setRule (which, onMouseDown, c, &area); }
    void AutoHideManager::setRuleOnMouseUp (WhichRule which, juce::Component* c) { setRule (which, onMouseUp, c, nullptr); }

    void AutoHideManager::setRuleOnMouseUp (WhichRule which, juce::Component* c, juce::Rectangle<int> area)
    {
        const juce::RectangleList<int> list (area);
        setRule (which, onMouseUp, c, &list);
    }

    void AutoHideManager::setRuleOnMouseUp (WhichRule which, juce::Component* c, const juce::RectangleList<int>& area) { setRule (which, onMouseUp, c, &area); }
    void AutoHideManager::setRuleWhileOver (WhichRule which, juce::Component* c) { setRule (which, whileOver, c, nullptr); }

    void AutoHideManager::setRuleWhileOver (WhichRule which, juce::Component* c, juce::Rectangle<int> area)
    {
        const juce::RectangleList<int> list (area);
        setRule (which, whileOver, c, &list);
    }

    void AutoHideManager::setRuleWhileOver (WhichRule which, juce::Component* c, const juce::RectangleList<int>& area) { setRule (which, whileOver, c, &area); }
    void AutoHideManager::setRuleWhileOff (WhichRule which, juce::Component* c) { setRule (which, whileOff, c, nullptr); }

    void AutoHideManager::setRuleWhileOff (WhichRule which, juce::Component* c, juce::Rectangle<int> area)
    {
        const juce::RectangleList<int> list (area);
        setRule (which, whileOff, c, &list);
    }

    void AutoHideManager::setRuleWhileOff (WhichRule which, juce::Component* c, const juce::RectangleList<int>& area) { setRule (which, whileOff, c, &area); }

    // Acts only when the flag changes: a repeated showNow (true) returns at once, and showNow
    // (false) clears the flag without hiding anything. Forcing one state clears the other's flag,
    // so both are never set together.
    void AutoHideManager::showNow (bool force)
    {
        if (force == forcedShown)
            return;

        forcedShown = force;

        if (force)
        {
            forcedHidden = false;
            doShow();
        }
    }

    void AutoHideManager::hideNow (bool force)
    {
        if (force == forcedHidden)
            return;

        forcedHidden = force;

        if (force)
        {
            forcedShown = false;
            doHide();
        }
    }

    // Tests the active rule against the position of a move, enter or exit. With "show while over"
    // and "hide while off" on one panel, entering shows, further moves inside test the hide rule
    // and do nothing, and leaving hides.
    void AutoHideManager::checkHover (const juce::MouseEvent& e)
    {
        auto& rule = activeRule();

        if (rule.kind != whileOver && rule.kind != whileOff)
            return;

        // With neither a component nor an area there is nothing to test against, and the component
        // would be dereferenced as null below.
        if (rule.component == nullptr && rule.area == nullptr)
            return;

        // The area is relative to the rule's component or, without one, to whichever component
        // received the event.
        const auto point = rule.component != nullptr ? e.getEventRelativeTo (rule.component).getPosition() : e.getPosition();
        const auto isInside = rule.area != nullptr ? rule.area->containsPoint (point)
                                                   : rule.component->contains (point);

        // Fires for "over" and inside (true == true) or for "off" and outside (false == false);
        // the mixed cases do nothing.
        if ((rule.kind == whileOver) == isInside)
            fire();
    }

    // Without a rule component, each click of the right kind that reaches this listener fires. A
    // press that shows makes the hide rule active before the release arrives, so "show on mouse
    // down" with "hide on mouse up" shows only while the button is held.
    void AutoHideManager::checkClick (const juce::MouseEvent& e, int kind)
    {
        auto& rule = activeRule();

        if (rule.kind != kind)
            return;

        if (rule.component != nullptr)
        {
            const auto point = e.getEventRelativeTo (rule.component).getPosition();
            const auto isInside = rule.area != nullptr ? rule.area->containsPoint (point)
                                                       : rule.component->getLocalBounds().contains (point);

            if (! isInside)
                return;
        }

        fire();
    }

    // Toggling is enough here because activeRule() has already picked the rule that leads out of
    // the present state.
    void AutoHideManager::fire()
    {
        if (shown)
            doHide();
        else
            doShow();
    }

    void AutoHideManager::doHide()
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();

        for (const auto& entry : components)
        {
            auto* component = entry.second.component.getComponent();

            if (component == nullptr)
                continue;

            // A fade time of 0 or less hides at once and leaves the alpha as it was.
            if (entry.second.fadeTime < 1)
                component->setVisible (false);
            else
                animator.fadeOut (component, entry.second.fadeTime);
        }

        shown = false;
    }

    void AutoHideManager::doShow()
    {
        for (const auto& entry : components)
        {
            if (auto* component = entry.second.component.getComponent())
            {
                // A fade-out takes the alpha down to 0, so making the component visible again
                // would not be enough to see it.
                component->setAlpha (1.0f);
                component->setVisible (true);
            }
        }

        shown = true;
    }

    //==============================================================================
    bool isClickInRectangle (const juce::MouseEvent& e, juce::Rectangle<int> rectangle)
    {
        // Both positions are relative to the component that received the event, so the rectangle
        // must be in its coordinates. Testing the press too rejects a drag that began elsewhere
        // and merely ended here.
        return rectangle.contains (e.getPosition()) && rectangle.contains (e.getMouseDownPosition());
    }

    bool isRightClickInside (const juce::MouseEvent& e, const juce::Component& component)
    {
        // A listener can also receive events from child components, whose positions are relative
        // to the child; the eventComponent check keeps those from being compared with this
        // component's bounds.
        return e.mods.isRightButtonDown() && e.eventComponent == &component && isClickInRectangle (e, component.getLocalBounds());
    }

    bool isLeftClickInside (const juce::MouseEvent& e, const juce::Component& component)
    {
        return e.mods.isLeftButtonDown() && e.eventComponent == &component && isClickInRectangle (e, component.getLocalBounds());
    }

    bool isRightClickInRectangle (const juce::MouseEvent& e, juce::Rectangle<int> rectangle)
    {
        return e.mods.isRightButtonDown() && isClickInRectangle (e, rectangle);
    }

    bool isLeftClickInRectangle (const juce::MouseEvent& e, juce::Rectangle<int> rectangle)
    {
        return e.mods.isLeftButtonDown() && isClickInRectangle (e, rectangle);
    }

    //==============================================================================
    CornerRadii CornerRadii::forConnectedEdges (const juce::Button& button) const noexcept
    {
        // Works on a copy, and each connected edge squares its two corners. With 4 everywhere and
        // a connection on the left, the left corners become 0 and the right ones stay 4; connected
        // on top as well, only the bottom right stays round.
        auto result = *this;

        if (button.isConnectedOnTop())
            result.topLeft = result.topRight = 0.0f;

        if (button.isConnectedOnBottom())
            result.bottomLeft = result.bottomRight = 0.0f;

        if (button.isConnectedOnLeft())
            result.topLeft = result.bottomLeft = 0.0f;

        if (button.isConnectedOnRight())
            result.topRight = result.bottomRight = 0.0f;

        return result;
    }

    juce::Path createRoundedRectanglePath (float x, float y, float w, float h, const CornerRadii& radii)
    {
        // Two arcs on one side can then meet but not overlap. For 100 by 20 the limit is 10, so a
        // radius of 15 becomes 10.
        const auto limit = juce::jmin (w * 0.5f, h * 0.5f);
        auto clampRadius = [limit] (float r)
        { return juce::jmin (r, limit); };
        const auto tl = clampRadius (radii.topLeft), tr = clampRadius (radii.topRight);
        const auto bl = clampRadius (radii.bottomLeft), br = clampRadius (radii.bottomRight);
        constexpr auto pi = juce::MathConstants<float>::pi;

        juce::Path p;

        // Angles run clockwise from twelve o'clock, so this arc goes from the left edge to the
        // top. Only the first corner starts a sub-path; each later one is joined to it by a
        // straight line, which forms the edges. A zero or negative radius gives a square corner.
        if (tl > 0.0f)
            p.addCentredArc (x + tl, y + tl, tl, tl, 0.0f, -pi * 0.5f, 0.0f, true);
        else
            p.startNewSubPath (x, y);

        if (tr > 0.0f)
            p.addCentredArc (x + w - tr, y + tr, tr, tr, 0.0f, 0.0f, pi * 0.5f, false);
        else
            p.lineTo (x + w, y);

        if (br > 0.0f)
            p.addCentredArc (x + w - br, y + h - br, br, br, 0.0f, pi * 0.5f, pi, false);
        else
            p.lineTo (x + w, y + h);

        if (bl > 0.0f)
            p.addCentredArc (x + bl, y + h - bl, bl, bl, 0.0f, pi, pi * 1.5f, false);
        else
            p.lineTo (x, y + h);

        // Draws the left edge, from the bottom-left corner back to the start.
        p.closeSubPath();
        return p;
    }

    void fillRoundedRectanglePath (juce::Graphics& g, float x, float y, float w, float h, const CornerRadii& radii)
    {
        g.fillPath (createRoundedRectanglePath (x, y, w, h, radii));
    }

    void fillRoundedRectanglePath (juce::Graphics& g, juce::Colour colour, float x, float y, float w, float h, const CornerRadii& radii)
    {
        // Restores the caller's colour on return.
        juce::Graphics::ScopedSaveState state (g);
        g.setColour (colour);
        fillRoundedRectanglePath (g, x, y, w, h, radii);
    }

    void strokeRoundedRectanglePath (juce::Graphics& g, float thickness, float x, float y, float w, float h, const CornerRadii& radii)
    {
        // The stroke is centred on the outline, so half the thickness falls outside the rectangle:
        // a thickness of 2 at x = 0 covers -1 to 1. Inset the rectangle if it must stay within the
        // component's bounds.
        g.strokePath (createRoundedRectanglePath (x, y, w, h, radii), juce::PathStrokeType (thickness));
    }

    //==============================================================================
    bool FitAroundMarker::isMarked (const juce::Component& component) const
    {
        // A stored false wins even for a visible component; visibility and the default matter only
        // while the property is absent. Hence mark (component, false) and unmark (component) are
        // not the same.
        return component.getProperties().getWithDefault (propertyName, component.isVisible() || defaultMarked);
    }

    void FitAroundMarker::mark (juce::Component& component, bool marked) { component.getProperties().set (propertyName, marked); }
    void FitAroundMarker::unmark (juce::Component& component) { component.getProperties().remove (propertyName); }

    //==============================================================================
    juce::Component* getTopLevelWindow (juce::Component* component)
    {
        if (component == nullptr)
            return nullptr;

        auto* top = component->getTopLevelComponent();
        // A component tree that was never put on the desktop still has a topmost parent, but that
        // is not a window.
        return top->isOnDesktop() ? top : nullptr;
    }

    bool isInForegroundWindow (const juce::Component& component)
    {
        if (component.hasKeyboardFocus (true))
            return true;

        // The cast only satisfies the helper's signature; nothing is modified through the pointer.
        auto* top = getTopLevelWindow (const_cast<juce::Component*> (&component));

        if (top == nullptr)
            return false;

        auto* peer = top->getPeer();
        return peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess();
    }

} // namespace qx
