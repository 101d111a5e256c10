#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qx
{

    /** A mix-in that narrows the area answering mouse clicks: the whole component (mode 0), whatever
    the component's look-and-feel says (mode 1, the default), a rectangle (mode 2) or a circle
    (mode 3). Widgets and look-and-feels derive from it beside their JUCE class; carriers call
    hitTest() after juce::Component::hitTest succeeds. Coordinates are the owner's local ones.
    Message thread; no allocation.
*/
    class SettableHitArea
    {
    public:
        enum Mode
        {
            wholeComponent = 0,
            askLookAndFeel = 1,
            rectangleArea = 2,
            circleArea = 3
        };

        SettableHitArea() = default;
        virtual ~SettableHitArea() = default;

        /** Stores the rectangle and switches to mode 2 (no repaint). */
        void setRectangle (int x, int y, int width, int height) noexcept;

        /** Stores a circle of the given radius and centre and switches to mode 3. */
        void setCircle (float radius, float centreX, float centreY) noexcept;

        /** Stores any mode byte; modes other than 0..3 accept every point. */
        void setMode (juce::uint8 newMode) noexcept { mode = newMode; }
        int getMode() const noexcept { return mode; }

        juce::Rectangle<int> getRectangle() const noexcept { return { x, y, width, height }; }

        /** Whether the point (local coordinates) is inside the hit area. */
        bool hitTest (int px, int py) const;

        /** The centre of the hit area, in local coordinates. */
        juce::Point<float> getCentre() const;

    private:
        /** The look-and-feel's hit area when this is a component whose look-and-feel carries one. */
        const SettableHitArea* getLookAndFeelArea() const;
        juce::Point<float> getComponentCentre() const;

        int mode = askLookAndFeel;
        int x = 0, y = 0, width = 0, height = 0;
        float centreX = 0.0f, centreY = 0.0f, radiusSquared = 0.0f;
    };

} // namespace qx
