#pragma once

#include "gui/skin/BoxArchive.h"

namespace qx::box
{

    /** Colour id whose alpha is the opacity of a disabled box widget (0.5 by default). */
    constexpr int disabledColourId = 0x2000a000;

    /** Base of the look-and-feels that draw from a sprite container. The archive is not owned.
    Message thread. */
    class LookAndFeelBase : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeelBase (BoxArchive& archive, int purgeDelaySeconds);
        ~LookAndFeelBase() override;

        /** By default the archive's hit mask decides. */
        virtual bool hitTest (juce::Component& component, int x, int y);

        BoxArchive& getArchive() const noexcept { return archive; }

    protected:
        float getOpacityFor (const juce::Component& c) const;

        BoxArchive& archive;
        int purgeDelay = -1;
    };

    class StationaryWidgetLookAndFeelBase : public LookAndFeelBase
    {
    public:
        using LookAndFeelBase::LookAndFeelBase;
    };

    /** A push button drawn from the container's "normal"/"released", "over", "pressed" and "disabled"
    images. */
    class ButtonLaF : public StationaryWidgetLookAndFeelBase
    {
    public:
        ButtonLaF (BoxArchive& archive, int purgeDelaySeconds);

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                                   bool highlighted, bool down) override;

        struct StateSet
        {
            HiDpiImage normal, over, pressed, disabled;
        };
        const StateSet& getStates() const noexcept { return states; }

    private:
        StateSet states;
    };

    /** A knob drawn as one of the container's frames: frame = (int) ((n - 1) × position + 0.5). */
    class KnobLaF : public StationaryWidgetLookAndFeelBase
    {
    public:
        explicit KnobLaF (BoxArchive& archive);

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                               float startAngle, float endAngle, juce::Slider&) override;

        /** The frame a proportional position shows for n frames. */
        static int frameForPosition (int numFrames, float position) noexcept;
    };

    /** A two-state switch: `onSet` while the button's toggle state is on, `offSet` while off, each
    with normal, over, pressed and disabled images named after the kind's base names. */
    class SwitchLaF : public StationaryWidgetLookAndFeelBase
    {
    public:
        SwitchLaF (BoxArchive& archive, int kind);

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                                   bool highlighted, bool down) override;

        struct StateSet
        {
            HiDpiImage normal, over, pressed, disabled;
        };
        const StateSet& getOnSet() const noexcept { return onSet; }
        const StateSet& getOffSet() const noexcept { return offSet; }

    private:
        StateSet loadSet (const juce::String& base);
        StateSet onSet, offSet;
    };

    /** The thumb of a linear fader drawn from "vthumb", "hthumb" or "thumb"; the container's hit mask
    marks the point that shows the value and the part that answers clicks. */
    class FaderThumbLaF : public LookAndFeelBase
    {
    public:
        struct Options
        {
            int purgeDelay = -1;
            int thumbOffset = 0;
            bool hasThumbOffset = false;
            int extraTop = 0, extraLeft = 0, extraBottom = 0, extraRight = 0;
        };

        FaderThumbLaF (BoxArchive& archive, int purgeDelaySeconds);
        FaderThumbLaF (BoxArchive& archive, const Options& options);

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float position,
                               float minPosition, float maxPosition, juce::Slider::SliderStyle, juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
        bool hitTest (juce::Component& component, int x, int y) override;

        /** The area the thumb covers while its marked point moves over the range. */
        juce::Rectangle<int> getThumbSweep (bool vertical, int coordinate, juce::Range<int> range) const;

        const HiDpiImage& getThumbImage() const noexcept { return thumbImage; }
        int getThumbOffset() const noexcept { return thumbOffset; }
        juce::BorderSize<int> getInsets() const noexcept { return { insetTop, insetLeft, insetBottom, insetRight }; }

    private:
        HiDpiImage thumbImage;
        int thumbOffset = 0;
        int insetTop = 0, insetLeft = 0, insetBottom = 0, insetRight = 0;
    };

} // namespace qx::box
