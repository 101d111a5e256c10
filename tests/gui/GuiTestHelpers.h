#pragma once

#include "common/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse events made by hand and a display that survives X errors, for the GUI widget tests. */
namespace guitest
{
    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                        juce::Point<float> downPosition, int clicks = 1, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, now, downPosition, now, clicks, dragged);
    }

    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
    {
        return mouseEvent (component, position, mods, position);
    }

    inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
    inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };

    /** Xlib's default handler ends the process on any error; without a window manager, errors
    happen. Counts them instead. False without a usable display (and a failure in a CI run):
    the suite's own check. */
    inline bool installNonFatalXErrorHandler()
    {
        return rxb2test::installNonFatalXErrorHandler();
    }

    /** Draws the component into a fresh ARGB image of its size. */
    inline juce::Image snapshot (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    inline bool imagesEqual (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    inline int countPixels (const juce::Image& image, std::function<bool (juce::Colour)> predicate)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (predicate (image.getPixelAt (x, y)))
                    ++n;

        return n;
    }
}

namespace guitest
{
    /** A plain window on the desktop at (100, 100), 200 × 100, for tests that need components that
    really show. Children are added with add(). */
    class DesktopWindow
    {
    public:
        DesktopWindow()
        {
            available = installNonFatalXErrorHandler();

            if (! available)
                return;

            window.setBounds (origin.x, origin.y, 200, 100);
            window.addToDesktop (0);
            window.setVisible (true);
        }

        ~DesktopWindow()
        {
            if (available)
                window.removeFromDesktop();
        }

        bool isAvailable() const noexcept { return available; }

        void add (juce::Component& child, juce::Rectangle<int> bounds)
        {
            child.setBounds (bounds);
            window.addAndMakeVisible (child);
        }

        juce::Point<float> screen (float x, float y) const { return origin.toFloat() + juce::Point<float> (x, y); }

        juce::Component window;
        const juce::Point<int> origin { 100, 100 };

    private:
        bool available = false;
    };
}
