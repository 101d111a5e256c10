#pragma once

#include "framework/core/PluginCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qx
{
    class AbstractSpriteComponent;

    /** Binds a widget to the core: listens to the core and brings the widget up to date in
        updateWidget(). The owner (the panel) creates the widget first, then the carer, and
        destroys the carer before the widget and before the core. Message thread only. */
    class PluginWidgetCarer : public PluginCore::Listener
    {
    public:
        explicit PluginWidgetCarer (PluginCore& core);
        ~PluginWidgetCarer() override;

        /** Brings the widget up to date. */
        virtual void refresh() { updateWidget(); }
        virtual void updateWidget() = 0;

        PluginCore& getCore() const noexcept { return core; }

    protected:
        PluginCore& core;

        JUCE_DECLARE_NON_COPYABLE (PluginWidgetCarer)
    };

    /** A carer of one parameter of the current setup. Every read of the setup first checks that
        the setup has the parameter, so a key that names no parameter leaves the widget alone;
        a key with an empty name ignores both the user and the core. */
    class SingleParameterWidgetCarer : public PluginWidgetCarer
    {
    public:
        SingleParameterWidgetCarer (PluginCore& core, const ParameterKey& key);

        void parameterValueChanged (PluginCore&, const ParameterKey&) override;
        void parameterSyncChanged (PluginCore&, const ParameterKey&) override;
        void stateLoaded (PluginCore&, int mode) override;

        /** Nothing when equal to the current key; otherwise stores it and calls keyChanged(). */
        void setKey (const ParameterKey& newKey);
        const ParameterKey& getKey() const noexcept { return key; }
        virtual void keyChanged() { refresh(); }

        void setRefreshOnStateLoad (bool shouldRefresh) noexcept { refreshOnStateLoad = shouldRefresh; }

        /** True when the notification's key is this carer's (and its name is not empty). */
        bool matches (const ParameterKey& other) const noexcept;

    protected:
        bool hasName() const noexcept { return key.getParameterName().isNotEmpty(); }
        /** The current setup when it holds the key's parameter, else null (no name test). */
        PluginSetup* setupWithParameter() const;
        /** A parameter that can be read: the name is not empty and the setup holds it. */
        PluginSetup* boundSetup() const { return hasName() ? setupWithParameter() : nullptr; }

        /** The end of one finished user edit: one undo snapshot named after the parameter's
            display name (unless the core pushes its own at the end of a gesture). */
        void editEnded();

        ParameterKey key;
        bool refreshOnStateLoad = true;
    };

    //==============================================================================
    /** A slider following a parameter's normalised value. A press-drag-release is one host
        gesture and one undo snapshot (at the release); a burst of wheel steps is one gesture
        and one snapshot, closed wheelEditTimeoutMs after the last step, or at once when the
        mouse goes down or leaves the slider. */
    class ParameterSliderCarer : public SingleParameterWidgetCarer,
                                 private juce::Slider::Listener,
                                 private juce::MouseListener,
                                 private juce::Timer,
                                 private juce::AsyncUpdater
    {
    public:
        static constexpr int wheelEditTimeoutMs = 1500;

        /** What measures the wheel edit's pause. The default is the carer's own timer; a test
            can put a clock it drives itself in its place. */
        struct WheelEditClock
        {
            virtual ~WheelEditClock() = default;
            virtual void restart (int milliseconds) = 0;
            virtual void stop() = 0;
        };

        ParameterSliderCarer (PluginCore& core, const ParameterKey& key, juce::Slider& slider);
        ~ParameterSliderCarer() override;

        void updateWidget() override;
        void keyChanged() override;
        void parameterSyncChanged (PluginCore&, const ParameterKey&) override;

        juce::Slider& getSlider() const noexcept { return slider; }
        bool isWheelEditPending() const noexcept { return wheelEditPending; }

        /** Not owned; null gives the carer's own timer back. */
        void setWheelEditClock (WheelEditClock* clock) noexcept { wheelClock = clock; }
        /** The wheel edit's pause is over (the timer's expiry). */
        void wheelEditTimedOut() { finishWheelEdit(); }

        /** Sets the slider's interval (and a pro slider's double-click default) for the key. */
        void configure();

    private:
        void sliderValueChanged (juce::Slider*) override;
        void sliderDragStarted (juce::Slider*) override;
        void sliderDragEnded (juce::Slider*) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        void timerCallback() override { wheelEditTimedOut(); }
        void handleAsyncUpdate() override;

        void beginGesture();
        void endGesture();
        void finishWheelEdit();

        juce::Slider& slider;
        WheelEditClock* wheelClock = nullptr;
        bool wheelEditPending = false;
        bool gestureOpen = false;
        bool dragEndPending = false;
    };

    //==============================================================================
    /** A label showing a parameter's value text; optionally shown only while a gesture on the
        parameter is open (from any widget). */
    class ParameterDisplayCarer : public SingleParameterWidgetCarer
    {
    public:
        ParameterDisplayCarer (PluginCore& core, const ParameterKey& key, juce::Label& label);

        void updateWidget() override;
        void parameterGestureBegan (PluginCore&, const ParameterKey&) override;
        void parameterGestureEnded (PluginCore&, const ParameterKey&) override;

        void setShowOnlyWhileEditing (bool shouldShowOnlyWhileEditing);
        void setValueTextFlag (bool flag) noexcept { valueTextFlag = flag; }
        int getOpenGestures() const noexcept { return openGestures; }

    private:
        void applyVisibility();

        juce::Label& label;
        bool valueTextFlag = true;
        bool showOnlyWhileEditing = false;
        int openGestures = 0;
    };

    //==============================================================================
    /** A combo box listing a parameter's states (item id = state index + 1). A choice is one
        gesture (from the press) and one snapshot; a popup dismissed without a choice closes
        its gesture and writes nothing. */
    class ParameterComboCarer : public SingleParameterWidgetCarer,
                                private juce::ComboBox::Listener,
                                private juce::MouseListener,
                                private juce::Timer
    {
    public:
        ParameterComboCarer (PluginCore& core, const ParameterKey& key, juce::ComboBox& comboBox);
        ~ParameterComboCarer() override;

        void updateWidget() override;
        void keyChanged() override;

    private:
        void fill();
        void comboBoxChanged (juce::ComboBox*) override;
        void mouseDown (const juce::MouseEvent&) override;
        void timerCallback() override;

        juce::ComboBox& comboBox;
        bool gestureOpen = false;
    };

    //==============================================================================
    /** A sprite showing the frame of a parameter's state index (clamped to the frames). */
    class ParameterSpriteCarer : public SingleParameterWidgetCarer
    {
    public:
        ParameterSpriteCarer (PluginCore& core, const ParameterKey& key, AbstractSpriteComponent& sprite);

        void updateWidget() override;
        void setReversed (bool shouldBeReversed);

    private:
        AbstractSpriteComponent& sprite;
        bool reversed = false;
    };

    /** A sprite showing frame 1 while the parameter is synced, else frame 0. */
    class ParameterSyncSpriteCarer : public SingleParameterWidgetCarer
    {
    public:
        ParameterSyncSpriteCarer (PluginCore& core, const ParameterKey& key, AbstractSpriteComponent& sprite);

        void updateWidget() override;

    private:
        AbstractSpriteComponent& sprite;
    };

    //==============================================================================
    /** A button that opens a menu of choices for a parameter. Opening the menu opens the host
        gesture; closing it ends the gesture and, when the choice changed something, pushes one
        snapshot. The menu's answer may come after the carer is gone: it then does nothing. */
    class ParameterMenuCarerBase : public SingleParameterWidgetCarer,
                                   private juce::Button::Listener
    {
    public:
        ParameterMenuCarerBase (PluginCore& core, const ParameterKey& key, juce::Button& button);
        ~ParameterMenuCarerBase() override;

        void updateWidget() override {}

        /** Neither is owned; either may be null. */
        void setMenuLookAndFeel (juce::LookAndFeel* lookAndFeel) noexcept { menuLookAndFeel = lookAndFeel; }
        void setTarget (juce::Component* target) noexcept { menuTarget = target; }

        bool isMenuOpen() const noexcept { return menu != nullptr; }
        /** The menu closed with this result (0: dismissed). */
        void menuClosed (int result);

    protected:
        virtual void fillMenu (juce::PopupMenu& menu) = 0;
        /** Answers whether the result changed something. */
        virtual bool handleMenuResult (int result) = 0;

        juce::Button& button;

    private:
        void buttonClicked (juce::Button*) override;

        std::unique_ptr<juce::PopupMenu> menu;
        juce::LookAndFeel* menuLookAndFeel = nullptr;
        juce::Component* menuTarget = nullptr;
        bool gestureOpen = false;
        int menuGeneration = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterMenuCarerBase)
    };

    /** A menu of the parameter's states, the current one ticked. */
    class ParameterValueMenuCarer : public ParameterMenuCarerBase
    {
    public:
        ParameterValueMenuCarer (PluginCore& core, const ParameterKey& key, juce::Button& button);

    protected:
        void fillMenu (juce::PopupMenu& menu) override;
        bool handleMenuResult (int result) override;
    };

    //==============================================================================
    /** Button carers: a press and release is one host gesture and one snapshot; the button's
        own click (which writes the value) comes before the release. A click that does not
        come from the mouse (the keyboard) is a gesture and a snapshot of its own. */
    class ParameterButtonCarerBase : public SingleParameterWidgetCarer,
                                     private juce::MouseListener,
                                     private juce::Button::Listener
    {
    public:
        ParameterButtonCarerBase (PluginCore& core, const ParameterKey& key, juce::Button& button);
        ~ParameterButtonCarerBase() override;

        /** The origin the carer names to the core's setters (no listener reads it). */
        void setChangeSource (const void* source) noexcept { changeSource = source; }
        const void* getChangeSource() const noexcept { return changeSource; }

        juce::Button& getButton() const noexcept { return button; }

    protected:
        /** Writes the click's value, calling beginWrite() just before each write. */
        virtual void applyClick() = 0;
        /** Opens the gesture of a click that did not come with a press (none when one is open). */
        void beginWrite();

        juce::Button& button;
        const void* changeSource = nullptr;

    private:
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void buttonClicked (juce::Button*) override;

        bool gestureOpen = false;
        bool clickGestureOpen = false;
        ParameterKey gestureKey;
    };

    /** A toggle following a bool parameter or a list of two states. */
    class ParameterSwitchCarer : public ParameterButtonCarerBase
    {
    public:
        ParameterSwitchCarer (PluginCore& core, const ParameterKey& key, juce::Button& button);

        void updateWidget() override;
        void setInverted (bool shouldBeInverted);

    protected:
        void applyClick() override;

    private:
        bool inverted = false;
    };

    /** One button of a radio group: on while the parameter's state index is its own. */
    class ParameterRadioCarer : public ParameterButtonCarerBase
    {
    public:
        ParameterRadioCarer (PluginCore& core, const ParameterKey& key, int radioIndex, juce::Button& button);

        void updateWidget() override;
        void setRadioIndex (int index);
        /** A click on the button of the current state writes alternateIndex instead. */
        void setToggleBack (bool shouldToggleBack, int alternate) noexcept;

    protected:
        void applyClick() override;

    private:
        int radioIndex;
        bool toggleBack = false;
        int alternateIndex = 0;
    };

    /** A button that writes one fixed value. */
    class SetParameterButtonCarer : public ParameterButtonCarerBase
    {
    public:
        SetParameterButtonCarer (PluginCore& core, const ParameterKey& key, const juce::var& value, juce::Button& button);

        void updateWidget() override {}

    protected:
        void applyClick() override;

    private:
        juce::var value;
    };

    /** A toggle following a syncable parameter's tempo-sync switch. */
    class ParameterSyncSwitchCarer : public ParameterButtonCarerBase
    {
    public:
        ParameterSyncSwitchCarer (PluginCore& core, const ParameterKey& key, juce::Button& button);

        void updateWidget() override;
        void setInverted (bool shouldBeInverted);
        bool isInverted() const noexcept { return inverted; }

    protected:
        void applyClick() override;

    private:
        bool inverted = false;
    };

    /** A button that steps through a parameter's states, wrapping at both ends. */
    class ParameterSpinnerCarer : public ParameterButtonCarerBase
    {
    public:
        ParameterSpinnerCarer (PluginCore& core, const ParameterKey& key, juce::Button& button);

        void updateWidget() override {}
        void setStep (int newStep) noexcept { step = newStep; }

    protected:
        void applyClick() override;

    private:
        int step = 1;
    };
}
