#pragma once

#include "framework/ui/SettableHitArea.h"
#include "gui/skin/HiDpiImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace qx
{

    /** The framework's knob and fader: snap zones, a modifier for fine dragging and one that suspends
    snapping, reset to a default by double click or by a modifier click, an optional reversed
    direction, a hidden pointer while dragging, a shaped hit area and right-button drag and drop.
    Message thread. */
    class ProSlider : public juce::Slider,
                      public SettableHitArea
    {
    public:
        /** What a slider is built from. */
        struct Settings
        {
            double minimum = 0.0, maximum = 1.0, interval = 0.0;
            juce::Slider::SliderStyle sliderStyle = juce::Slider::RotaryVerticalDrag;
            int incDecButtonsMode = 0;
            bool hideMouseWhileDragging = true;
            bool putMouseBackAfterDrag = false;
            bool snapsToMousePosition = false;
            bool reversed = false;
            int resetModifiers = juce::ModifierKeys::ctrlModifier;
            int noSnapModifiers = juce::ModifierKeys::altModifier;
            int fineModifiers = juce::ModifierKeys::shiftModifier;
            int dragSensitivity = 0; // pixels; 0 keeps JUCE's
            juce::Slider::TextEntryBoxPosition valueBoxPosition = juce::Slider::NoTextBox;
            bool valueBoxReadOnly = true;
            int valueBoxWidth = 0, valueBoxHeight = 0;
            juce::LookAndFeel* lookAndFeel = nullptr; // not owned
            std::map<int, juce::Colour> colours;
            juce::NamedValueSet properties;
        };

        /** A value maps to the zone's target when low < v < high, or it equals an inclusive bound. */
        struct SnapZone
        {
            double target = 0.0;
            double low = 0.0;
            bool lowInclusive = false;
            double high = 0.0;
            bool highInclusive = false;

            bool contains (double v) const noexcept
            {
                return (low < v && v < high) || (v == low && lowInclusive) || (v == high && highInclusive);
            }

            /** The same test with the value and both bounds rounded to single precision. */
            bool containsInSinglePrecision (double v) const noexcept
            {
                const auto f = (float) v, l = (float) low, h = (float) high;
                return (l < f && f < h) || (f == l && lowInclusive) || (f == h && highInclusive);
            }
        };

        ProSlider (const juce::String& name, const Settings& settings);
        explicit ProSlider (const juce::String& name);

        void addSnapZone (double target, double low, bool lowInclusive, double high, bool highInclusive);
        /** Target `centre`, bounds centre ± width / 2, both inclusive. */
        void addSnapZone (double centre, double zoneWidth);
        void clearSnapZones() { snapZones.clearQuick(); }
        int getNumSnapZones() const noexcept { return snapZones.size(); }

        void setDoubleClickDefault (double value) noexcept;
        void clearDoubleClickDefault() noexcept { hasDefault = false; }
        bool hasDoubleClickDefault() const noexcept { return hasDefault; }
        double getDoubleClickDefault() const noexcept { return defaultValue; }
        void setDoubleClickResets (bool shouldReset) noexcept { doubleClickResets = shouldReset; }

        /** Mouse-button flags are removed. */
        void setResetModifiers (juce::ModifierKeys modifiers) noexcept;
        void setFineModifiers (int modifierFlags) noexcept { fineModifiers = modifierFlags; }
        void setNoSnapModifiers (int modifierFlags) noexcept { noSnapModifiers = modifierFlags; }
        void setDragSensitivity (int pixels) noexcept { baseSensitivity = pixels; }
        int getDragSensitivity() const noexcept { return baseSensitivity; }

        void setHideMouseWhileDragging (bool hide, bool putMouseBack) noexcept;
        void setHideMouseWhileDragging (bool hide) noexcept { hideMouse = hide; }
        void setReversed (bool shouldBeReversed);
        bool isReversed() const noexcept { return reversed; }

        /** An empty description means the component's name. */
        void setDragSource (bool enabled, const juce::String& description, const juce::Image& image);

        bool isSnappingSuspended() const noexcept { return snappingSuspended; }

        double valueToProportionOfLength (double value) override;
        double proportionOfLengthToValue (double proportion) override;
        double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void startedDragging() override;
        void stoppedDragging() override;
        bool hitTest (int px, int py) override;

    private:
        void initialiseVelocityMode();

        juce::Array<SnapZone> snapZones;
        bool snappingSuspended = false;
        int noSnapModifiers = 0, resetModifiers = 0, fineModifiers = 0;
        double defaultValue = 0.0;
        bool hasDefault = false;
        bool doubleClickResets = false;
        int baseSensitivity = 250;
        bool hideMouse = false, putMouseBack = false, reversed = false;
        juce::Point<int> dragStartPoint;
        bool dragSourceEnabled = false;
        juce::String dragDescription;
        juce::Image dragImage;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProSlider)
    };

    /** A new slider (owned by the caller). */
    ProSlider* createProSlider (const juce::String& name, const ProSlider::Settings& settings);

    /** A slider of that style without a value box; ctrl resets, alt suspends snapping. */
    ProSlider* createProSliderSimple (juce::Slider::Listener* listener, const juce::String& name,
                                      juce::Slider::SliderStyle style, bool hideMouse, int sensitivity);

    /** A needle from a pivot at an angle (radians, counter-clockwise from the positive x axis).
    Colours: needleColourId, shadowColourId (set on the meter or its look-and-feel). */
    class NeedleMeter : public juce::Component,
                        public juce::SettableTooltipClient
    {
    public:
        enum ColourIds
        {
            needleColourId = 0x20002010,
            shadowColourId = 0x20002011
        };

        explicit NeedleMeter (const juce::String& name = {});

        void setAngle (float radians);
        void setNeedle (juce::Point<float> pivot, float length, float thickness);
        void setShadow (juce::Point<float> offset, float thickness);
        float getAngle() const noexcept { return angle; }

        void paint (juce::Graphics&) override;

    private:
        float pivotX = 0.0f, pivotY = 0.0f, needleLength = 0.0f, needleThickness = 0.0f;
        float shadowThickness = 0.0f, shadowOffsetX = 0.0f, shadowOffsetY = 0.0f;
        float angle = 0.0f;
    };

    /** A segmented bar revealed from a lit image, with a falling level and a clip light held for a
    time after the last full-scale input. Fed from a message-thread timer. */
    class BarMeter : public juce::Component,
                     public juce::SettableTooltipClient
    {
    public:
        enum Orientation
        {
            verticalUp = 0,
            horizontalLeft = 1,
            verticalDown = 2,
            horizontalRight = 3
        };

        BarMeter (const juce::String& name, const HiDpiImage& background, const HiDpiImage& lit, int orientation, int origin,
                  int firstSegmentLength, int segmentStep, int segmentCount, int clipLightPosition, int clipLightLength);

        /** Level 0..1 at the current time. */
        void setLevel (float input) { setLevelAt (input, juce::Time::currentTimeMillis()); }
        /** The same at a given time (ms), for callers that keep their own clock. */
        void setLevelAt (float level, juce::int64 nowMs);
        void setFallRate (float fullScalesPerSecond) noexcept { fallRate = fullScalesPerSecond; }
        void setClipHold (int milliseconds) noexcept { clipHold = milliseconds; }

        float getShownLevel() const noexcept { return level; }
        int getLitSegments() const noexcept { return litSegments; }
        bool isClipLit() const noexcept { return clipLit; }
        /** The lit length of n segments. */
        int getLitLength (int segments) const noexcept { return segments > 0 ? firstSegmentLength + (segments - 1) * segmentStep : 0; }

        void paint (juce::Graphics&) override;

    private:
        void drawLitPart (juce::Graphics&, int start, int length) const;

        HiDpiImage backgroundImage, litImage;
        int orientation, origin, firstSegmentLength, segmentStep, segmentCount, clipLightPosition, clipLightLength;
        float level = 0.0f;
        int litSegments = 0;
        bool clipLit = false;
        float fallRate = 0.0f;
        int clipHold = 0;
        juce::int64 lastClipTime = std::numeric_limits<juce::int64>::min() / 2, lastUpdateTime = 0;
    };

} // namespace qx
