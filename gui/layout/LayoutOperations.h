#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qx::vorn
{

    /** Changes the bounds of a component. */
    class ComponentOperation
    {
    public:
        virtual ~ComponentOperation() = default;
        virtual void apply (juce::Component& component) const = 0;
    };

    /** Changes a rectangle the same way. */
    template <typename ValueType>
    class RectangleOperation
    {
    public:
        virtual ~RectangleOperation() = default;
        virtual void apply (juce::Rectangle<ValueType>& rectangle) const = 0;
    };

    /** Applies the operation and returns the target, so that operations chain left to right:
    `bounds << SetY (4) << SetHeight (20);`. Each operation on a component calls one of its bounds
    setters at once. Message thread. */
    inline juce::Component& operator<< (juce::Component& component, const ComponentOperation& operation)
    {
        operation.apply (component);
        return component;
    }

    inline juce::Rectangle<int>& operator<< (juce::Rectangle<int>& rectangle, const RectangleOperation<int>& operation)
    {
        operation.apply (rectangle);
        return rectangle;
    }

    /** Both interfaces; the arguments are fixed at construction. */
    class Operation : public ComponentOperation,
                      public RectangleOperation<int>
    {
    public:
        using ComponentOperation::apply;
        using RectangleOperation<int>::apply;
    };

    class SetSize : public Operation
    {
    public:
        SetSize (int w, int h) noexcept : width (w), height (h) {}
        void apply (juce::Component& c) const override;
        void apply (juce::Rectangle<int>& r) const override;

    private:
        int width, height;
    };

    class SetHeight : public Operation
    {
    public:
        explicit SetHeight (int h) noexcept : height (h) {}
        void apply (juce::Component& c) const override;
        void apply (juce::Rectangle<int>& r) const override;

    private:
        int height;
    };

    /** Keeps the top; the height reaches the bottom, or 0 when the bottom lies above the top. */
    class SetBottom : public Operation
    {
    public:
        explicit SetBottom (int b) noexcept : bottom (b) {}
        void apply (juce::Component& c) const override;
        void apply (juce::Rectangle<int>& r) const override;

    private:
        int bottom;
    };

    /** Moves the right edge to the value, size and y kept. */
    class SetRightX : public Operation
    {
    public:
        explicit SetRightX (int r) noexcept : right (r) {}
        void apply (juce::Component& c) const override;
        void apply (juce::Rectangle<int>& r) const override;

    private:
        int right;
    };

    class SetY : public Operation
    {
    public:
        explicit SetY (int newY) noexcept : y (newY) {}
        void apply (juce::Component& c) const override;
        void apply (juce::Rectangle<int>& r) const override;

    private:
        int y;
    };

    /** Moves the bottom edge to the value, size kept. */
    class SetBottomY : public Operation
    {
    public:
        explicit SetBottomY (int b) noexcept : bottom (b) {}
        void apply (juce::Component& c) const override;
        void apply (juce::Rectangle<int>& r) const override;

    private:
        int bottom;
    };

    class SetXAndWidth : public Operation
    {
    public:
        SetXAndWidth (int newX, int w) noexcept : x (newX), width (w) {}
        void apply (juce::Component& c) const override;
        void apply (juce::Rectangle<int>& r) const override;

    private:
        int x, width;
    };

    /** x = left, width = right − left (unchecked: a component clamps a negative width to 0). */
    class SetLeftAndRight : public SetXAndWidth
    {
    public:
        SetLeftAndRight (int left, int right) noexcept : SetXAndWidth (left, right - left) {}
    };

    /** The x and width of a rectangle, copied at construction. */
    class SetSameXAndWidthAs : public SetXAndWidth
    {
    public:
        explicit SetSameXAndWidthAs (juce::Rectangle<int> r) noexcept : SetXAndWidth (r.getX(), r.getWidth()) {}
    };

    class SetYAndHeight : public Operation
    {
    public:
        SetYAndHeight (int newY, int h) noexcept : y (newY), height (h) {}
        void apply (juce::Component& c) const override;
        void apply (juce::Rectangle<int>& r) const override;

    private:
        int y, height;
    };

    /** The y and height of a component or rectangle, copied at construction. */
    class SetSameYAndHeightAs : public SetYAndHeight
    {
    public:
        explicit SetSameYAndHeightAs (const juce::Component& c) noexcept : SetYAndHeight (c.getY(), c.getHeight()) {}
        explicit SetSameYAndHeightAs (juce::Rectangle<int> r) noexcept : SetYAndHeight (r.getY(), r.getHeight()) {}
    };

    /** A mouse listener whose callbacks are function objects; an empty one does nothing. It does not
    attach itself: the owner adds it with addMouseListener and removes it before destroying it. */
    class LambdaMouseListener : public juce::MouseListener
    {
    public:
        std::function<void (const juce::MouseEvent&)> onMouseMove, onMouseEnter, onMouseExit, onMouseDown,
            onMouseDrag, onMouseUp, onMouseDoubleClick;
        std::function<void (const juce::MouseEvent&, const juce::MouseWheelDetails&)> onMouseWheelMove;
        std::function<void (const juce::MouseEvent&, float)> onMouseMagnify;

        void mouseMove (const juce::MouseEvent& e) override { call (onMouseMove, e); }
        void mouseEnter (const juce::MouseEvent& e) override { call (onMouseEnter, e); }
        void mouseExit (const juce::MouseEvent& e) override { call (onMouseExit, e); }
        void mouseDown (const juce::MouseEvent& e) override { call (onMouseDown, e); }
        void mouseDrag (const juce::MouseEvent& e) override { call (onMouseDrag, e); }
        void mouseUp (const juce::MouseEvent& e) override { call (onMouseUp, e); }
        void mouseDoubleClick (const juce::MouseEvent& e) override { call (onMouseDoubleClick, e); }

        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
        {
            if (onMouseWheelMove)
                onMouseWheelMove (e, wheel);
        }

        void mouseMagnify (const juce::MouseEvent& e, float scaleFactor) override
        {
            if (onMouseMagnify)
                onMouseMagnify (e, scaleFactor);
        }

    private:
        static void call (const std::function<void (const juce::MouseEvent&)>& f, const juce::MouseEvent& e)
        {
            if (f)
                f (e);
        }
    };

    /** A flat scroll bar: a rounded track and a rounded, inset thumb, no buttons by default. Set the
    public members after construction. */
    class FlatScrollBarLookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        enum ColourIds
        {
            thumbOverColourId = 0x0FED0010,
            thumbDownColourId = 0x0FED0011
        };

        FlatScrollBarLookAndFeel();

        int defaultWidth = 12;
        juce::BorderSize<int> thumbInsets;
        bool buttonsVisible = false;
        float cornerRadii[4] = { 0.0f, 0.0f, 0.0f, 0.0f }; // top-left, top-right, bottom-left, bottom-right

        bool areScrollbarButtonsVisible() override { return buttonsVisible; }
        void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool) override {}
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                            int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
        juce::ImageEffectFilter* getScrollbarEffect() override { return nullptr; }
        int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;
        int getDefaultScrollbarWidth() override { return defaultWidth; }
        int getScrollbarButtonSize (juce::ScrollBar&) override;

        /** The thumb colour for the mouse state (down wins over over). */
        juce::Colour getThumbColour (juce::ScrollBar& bar, bool isMouseOver, bool isMouseDown) const;
    };

} // namespace qx::vorn
