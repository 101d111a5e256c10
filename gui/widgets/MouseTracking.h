#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace qx
{

    /** Which components of a mouse region count. */
    struct MouseRegionOptions
    {
        bool onlyWhileShowing = true;
        bool onlyWhileEnabled = true;
        bool includeChildren = true; // the component's children count as inside
    };

    /** Watches the mouse anywhere on the screen and tells its listeners when it enters or leaves a set
    of components, optionally after a delay. Components are held weakly: a deleted one stops
    counting. Message thread. */
    class MouseRegion : private juce::MouseListener,
                        private juce::MultiTimer
    {
    public:
        using RegionOptions = MouseRegionOptions;

        class Listener
        {
        public:
            virtual void mouseEnteredRegion (MouseRegion&) {}
            virtual void mouseExitedRegion (MouseRegion&) {}
            virtual ~Listener() = default;
        };

        explicit MouseRegion (const juce::String& name);
        ~MouseRegion() override;

        const juce::String& getName() const noexcept { return name; }

        void addRegion (juce::Component& component, RegionOptions options = {});
        /** Listeners are not owned and must be removed before they are destroyed. */
        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

        /** The delay before an enter is reported (ms). */
        void setLongHoverDelay (int milliseconds) noexcept { enterDelay = milliseconds; }
        /** The delay before an exit is reported (ms). */
        void setShortHoverDelay (int milliseconds) noexcept { exitDelay = milliseconds; }

        bool isInside() const noexcept { return inside; }

        /** Re-reads the mouse position; with delays, a change waits for its timer. */
        void updateHover (bool useDelays);

        /** Whether a screen position lies in one of the regions (what updateHover tests). */
        bool containsScreenPoint (juce::Point<float> screenPosition) const;

        bool isEnterPending() const { return isTimerRunning (enterTimer); }
        bool isExitPending() const { return isTimerRunning (exitTimer); }

    protected:
        /** The main mouse position on the desktop (virtual so that tests can steer it). */
        virtual juce::Point<float> getMouseScreenPosition() const;

    private:
        enum TimerIds
        {
            enterTimer = 1,
            exitTimer = 2
        };

        void mouseMove (const juce::MouseEvent&) override { updateHover (true); }
        void mouseUp (const juce::MouseEvent&) override { updateHover (true); }
        void timerCallback (int) override { updateHover (false); }

        struct Region
        {
            juce::WeakReference<juce::Component> component;
            RegionOptions options;
        };

        juce::String name;
        juce::Array<Region> regions;
        bool inside = false;
        juce::ListenerList<Listener> listeners;
        int enterDelay = 0, exitDelay = 0;

        JUCE_DECLARE_NON_COPYABLE (MouseRegion)
    };

    /** Shows and hides a set of components when mouse rules match, fading them out. Add it as a mouse
    listener of the components whose events the rules watch. Neither owns nor deletes the managed
    components. Message thread. */
    class AutoHideManager : public juce::MouseListener
    {
    public:
        enum RuleKind
        {
            never = 0,
            onMouseDown = 1,
            onMouseUp = 2,
            whileOver = 3,
            whileOff = 4
        };

        enum WhichRule
        {
            showRule = 0,
            hideRule = 1
        };

        AutoHideManager (bool initiallyShown, int defaultFadeTimeMs);
        ~AutoHideManager() override;

        void add (juce::Component* component);
        void setFadeTime (juce::Component* component, int milliseconds);
        int getFadeTime (juce::Component* component) const;
        void remove (juce::Component* component);
        bool contains (juce::Component* component) const;
        void setAllFadeTimes (int milliseconds);
        void setDefaultFadeTime (int milliseconds) noexcept { defaultFadeTime = milliseconds; }

        void setRuleNever (WhichRule which);
        void setRuleOnMouseDown (WhichRule which, juce::Component* component = nullptr);
        void setRuleOnMouseDown (WhichRule which, juce::Component* component, juce::Rectangle<int> area);
        void setRuleOnMouseDown (WhichRule which, juce::Component* component, const juce::RectangleList<int>& area);
        void setRuleOnMouseUp (WhichRule which, juce::Component* component = nullptr);
        void setRuleOnMouseUp (WhichRule which, juce::Component* component, juce::Rectangle<int> area);
        void setRuleOnMouseUp (WhichRule which, juce::Component* component, const juce::RectangleList<int>& area);
        void setRuleWhileOver (WhichRule which, juce::Component* component);
        void setRuleWhileOver (WhichRule which, juce::Component* component, juce::Rectangle<int> area);
        void setRuleWhileOver (WhichRule which, juce::Component* component, const juce::RectangleList<int>& area);
        void setRuleWhileOff (WhichRule which, juce::Component* component);
        void setRuleWhileOff (WhichRule which, juce::Component* component, juce::Rectangle<int> area);
        void setRuleWhileOff (WhichRule which, juce::Component* component, const juce::RectangleList<int>& area);

        void showNow (bool force);
        void hideNow (bool force);
        bool isShown() const noexcept { return shown; }

        void mouseMove (const juce::MouseEvent& e) override { checkHover (e); }
        void mouseEnter (const juce::MouseEvent& e) override { checkHover (e); }
        void mouseExit (const juce::MouseEvent& e) override { checkHover (e); }
        void mouseDown (const juce::MouseEvent& e) override { checkClick (e, onMouseDown); }
        void mouseUp (const juce::MouseEvent& e) override { checkClick (e, onMouseUp); }

    private:
        struct Rule
        {
            int kind = never;
            juce::Component* component = nullptr;
            std::unique_ptr<juce::RectangleList<int>> area;
        };

        void setRule (WhichRule which, int kind, juce::Component* component, const juce::RectangleList<int>* area);
        Rule& activeRule() noexcept { return shown ? hide : show; }
        void checkHover (const juce::MouseEvent& e);
        void checkClick (const juce::MouseEvent& e, int kind);
        void fire();
        void doShow();
        void doHide();

        struct Managed
        {
            juce::Component::SafePointer<juce::Component> component; // a deleted one is skipped
            int fadeTime = 0;
        };

        int defaultFadeTime;
        std::map<juce::Component*, Managed> components;
        Rule show, hide;
        bool forcedShown = false, forcedHidden = false;
        bool shown;

        JUCE_DECLARE_NON_COPYABLE (AutoHideManager)
    };

    /** Both the event position and the mouse-down position lie in the rectangle. */
    bool isClickInRectangle (const juce::MouseEvent& e, juce::Rectangle<int> rectangle);
    bool isRightClickInside (const juce::MouseEvent& e, const juce::Component& component);
    bool isLeftClickInside (const juce::MouseEvent& e, const juce::Component& component);
    bool isRightClickInRectangle (const juce::MouseEvent& e, juce::Rectangle<int> rectangle);
    bool isLeftClickInRectangle (const juce::MouseEvent& e, juce::Rectangle<int> rectangle);

    /** Four corner radii: top-left, top-right, bottom-left, bottom-right. */
    struct CornerRadii
    {
        float topLeft = 0.0f, topRight = 0.0f, bottomLeft = 0.0f, bottomRight = 0.0f;

        CornerRadii() = default;
        explicit CornerRadii (float all) noexcept : topLeft (all), topRight (all), bottomLeft (all), bottomRight (all) {}
        CornerRadii (float tl, float tr, float bl, float br) noexcept : topLeft (tl), topRight (tr), bottomLeft (bl), bottomRight (br) {}

        CornerRadii withoutTopLeft() const noexcept { return { 0.0f, topRight, bottomLeft, bottomRight }; }
        CornerRadii withoutTopRight() const noexcept { return { topLeft, 0.0f, bottomLeft, bottomRight }; }
        CornerRadii withoutBottomLeft() const noexcept { return { topLeft, topRight, 0.0f, bottomRight }; }
        CornerRadii withoutBottomRight() const noexcept { return { topLeft, topRight, bottomLeft, 0.0f }; }
        /** Square corners on the edges where the button connects to its neighbours. */
        CornerRadii forConnectedEdges (const juce::Button& button) const noexcept;
    };

    /** A rectangle with four independent corner radii, each limited to half the smaller side. */
    juce::Path createRoundedRectanglePath (float x, float y, float width, float height, const CornerRadii& radii);
    void fillRoundedRectanglePath (juce::Graphics& g, float x, float y, float width, float height, const CornerRadii& radii);
    void fillRoundedRectanglePath (juce::Graphics& g, juce::Colour colour, float x, float y, float width, float height, const CornerRadii& radii);
    void strokeRoundedRectanglePath (juce::Graphics& g, float thickness, float x, float y, float width, float height, const CornerRadii& radii);

    /** The "fitAroundThis" component marker. */
    class FitAroundMarker
    {
    public:
        static constexpr const char* propertyName = "fitAroundThis";

        /** The property, or true when absent and the component is visible or the default is true. */
        bool isMarked (const juce::Component& component) const;
        static void mark (juce::Component& component, bool marked);
        static void unmark (juce::Component& component);
        void setDefault (bool newDefault) noexcept { defaultMarked = newDefault; }

    private:
        bool defaultMarked = false;
    };

    /** The top-level desktop component holding the component (itself when on the desktop), or null. */
    juce::Component* getTopLevelWindow (juce::Component* component);

    /** True when the component (or a child) has the keyboard focus, or when its window is the focused
    window of this process while the process is in the foreground. */
    bool isInForegroundWindow (const juce::Component& component);

} // namespace qx
