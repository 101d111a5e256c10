#pragma once

#include "framework/ui/SettableHitArea.h"
#include "gui/widgets/SpriteComponents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>

namespace qx
{

    class StuffRepository;

    /** A JUCE button that reacts to the left mouse button only; a right click calls onRightClick on
    release and never toggles or clicks the button. */
    template <class ButtonType>
    class LeftClickOnly : public ButtonType
    {
    public:
        using ButtonType::ButtonType;

        std::function<void (const juce::MouseEvent&)> onRightClick;

        void mouseDown (const juce::MouseEvent& e) override
        {
            if (e.mods.isLeftButtonDown())
                ButtonType::mouseDown (e);
        }

        void mouseDrag (const juce::MouseEvent& e) override
        {
            if (e.mods.isLeftButtonDown())
                ButtonType::mouseDrag (e);
        }

        void mouseUp (const juce::MouseEvent& e) override
        {
            if (e.mods.isLeftButtonDown())
                ButtonType::mouseUp (e);
            else if (e.mods.isRightButtonDown() && onRightClick)
                onRightClick (e);
        }

        void focusGained (juce::Component::FocusChangeType cause) override
        {
            // Focus taken by a right press (the mouse is down without the left button) is ignored.
            if (juce::Desktop::getInstance().getNumDraggingMouseSources() > 0
                && ! juce::ModifierKeys::currentModifiers.isLeftButtonDown())
                return;

            ButtonType::focusGained (cause);
        }
    };

    /** What a RichTextButton is built from. */
    struct ButtonSettings
    {
        bool clickingTogglesState = false;
        juce::LookAndFeel* lookAndFeel = nullptr; // not owned
        int radioGroupId = 0;
        std::map<int, juce::Colour> colours;
        juce::NamedValueSet properties;
        bool wantsKeyboardFocus = false;
    };

    /** A left-click-only text button with a settable hit area, built from a settings record. */
    class RichTextButton : public LeftClickOnly<juce::TextButton>,
                           public SettableHitArea
    {
    public:
        RichTextButton (const juce::String& name, const ButtonSettings& settings);
        RichTextButton (const juce::String& name, const juce::String& buttonText);

        bool hitTest (int px, int py) override;
    };

    /** A new button (owned by the caller). */
    RichTextButton* createRichTextButton (const juce::String& name, const ButtonSettings& settings);

    /** A button that cycles through the frames of a sprite, showing the next value while pressed. */
    class TallyButton : public juce::Button
    {
    public:
        /** The sprite is the repository's sprite named after the button with ".sprite" appended. */
        TallyButton (const juce::String& name, const StuffRepository& repository);

        void setValue (int newValue);
        int getValue() const noexcept { return value; }
        /** (value + k) mod frame count, k first raised by whole counts until not negative. */
        int getShownFrame (int k) const noexcept;
        SpriteComponent& getSpriteComponent() noexcept { return *sprite; }

        void resized() override;
        void paintButton (juce::Graphics&, bool, bool) override {}
        void clicked() override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

    private:
        void refresh();

        std::unique_ptr<SpriteComponent> sprite;
        int value = 0;
    };

    /** A raw drawable button whose image is inset by JUCE's edge indent. */
    class DrawableButton : public juce::DrawableButton
    {
    public:
        explicit DrawableButton (const juce::String& name);
        juce::Rectangle<float> getImageBounds() const override;
    };

    /** A spinning wheel of spokes; its 50 ms timer runs exactly while it spins and shows. */
    class WaitingWheel : public juce::Component,
                         private juce::Timer
    {
    public:
        explicit WaitingWheel (const juce::String& name);
        WaitingWheel (const juce::String& name, juce::Colour spokeColour, int spokeCount);
        ~WaitingWheel() override { stopTimer(); }

        void start();
        void stop();
        bool isSpinning() const noexcept { return spinning; }
        bool isTicking() const noexcept { return isTimerRunning(); }
        int getStep() const noexcept { return step; }
        void setSpokeCount (int count);
        void setSpokeColour (juce::Colour colour);
        void setBackgroundColour (juce::Colour colour);
        void setMaximumRadius (float radius);

        void paint (juce::Graphics&) override;
        void visibilityChanged() override { updateTimer(); }
        void parentHierarchyChanged() override { updateTimer(); }

    private:
        void timerCallback() override;
        void updateTimer();

        int spokeCount = 12;
        juce::Colour spokeColour { 0xffffffff };
        juce::Colour backgroundColour { 0x00000000 };
        float maximumRadius = 0.0f;
        bool spinning = false;
        int step = 0;
    };

    /** A dot that shows the dirty state by being visible. Colour: dotColourId (found through the parents). */
    class PresetDirtyIndicator : public juce::Component,
                                 public juce::SettableTooltipClient
    {
    public:
        enum ColourIds
        {
            dotColourId = 0x20002390
        };

        explicit PresetDirtyIndicator (const juce::String& name);

        void setJustification (juce::Justification newJustification);
        juce::Justification getJustification() const noexcept { return justification; }
        /** The dot's square within the bounds. */
        juce::Rectangle<int> getDotArea() const;

        void paint (juce::Graphics&) override;

    private:
        juce::Justification justification { juce::Justification::topLeft };
    };

} // namespace qx
