/*
 * Decides whether a point lies in the clickable area and where the centre of that area is. Both
 * answers follow one stored mode, and storing a shape also selects its mode. In the look-and-feel
 * mode the shape comes from the hit area mixed into the component's look-and-feel, which is looked
 * up at each call, so a newly set look-and-feel counts at once.
 */
#include "framework/ui/SettableHitArea.h"

namespace qx
{

    void SettableHitArea::setRectangle (int newX, int newY, int newWidth, int newHeight) noexcept
    {
        x = newX;
        y = newY;
        width = newWidth;
        height = newHeight;
        mode = rectangleArea;
    }

    void SettableHitArea::setCircle (float radius, float newCentreX, float newCentreY) noexcept
    {
        centreX = newCentreX;
        centreY = newCentreY;
        // Stored squared so that hitTest() needs no square root: a radius of 5 becomes 25.
        radiusSquared = radius * radius;
        mode = circleArea;
    }

    const SettableHitArea* SettableHitArea::getLookAndFeelArea() const
    {
        // A sideways cast: it succeeds only when the complete object also derives from
        // juce::Component, so it gives null for a look-and-feel.
        if (auto* component = dynamic_cast<const juce::Component*> (this))
            return dynamic_cast<const SettableHitArea*> (&component->getLookAndFeel());

        return nullptr;
    }

    juce::Point<float> SettableHitArea::getComponentCentre() const
    {
        if (auto* component = dynamic_cast<const juce::Component*> (this))
            return component->getLocalBounds().toFloat().getCentre();

        return {};
    }

    bool SettableHitArea::hitTest (int px, int py) const
    {
        switch (mode)
        {
            case wholeComponent:
                return true;

            case askLookAndFeel:
            {
                auto* area = getLookAndFeelArea();
                // Without an area to ask, the point is accepted. The comparison with this prevents
                // endless recursion should an object be its own look-and-feel.
                return area == nullptr || area == this || area->hitTest (px, py);
            }

            case rectangleArea:
                // The right and bottom edges are outside: x 10 with width 20 accepts 10 to 29.
                return getRectangle().contains (px, py);

            case circleArea:
            {
                const auto dx = (float) px - centreX;
                const auto dy = (float) py - centreY;
                // The edge counts as inside: for centre (10, 10) and radius 5, the point (13, 14)
                // gives 9 + 16 = 25.
                return dx * dx + dy * dy <= radiusSquared;
            }

            default:
                return true;
        }
    }

    juce::Point<float> SettableHitArea::getCentre() const
    {
        switch (mode)
        {
            case wholeComponent:
                return getComponentCentre();

            case askLookAndFeel:
            {
                if (dynamic_cast<const juce::Component*> (this) == nullptr)
                    return {};

                auto* area = getLookAndFeelArea();

                if (area == nullptr)
                    return getComponentCentre();

                // Reads the mode and shape directly because a look-and-feel that is no component
                // has no bounds; the whole-component centre must come from this object.
                switch (area->mode)
                {
                    case wholeComponent: return getComponentCentre();
                    case rectangleArea: return area->getRectangle().toFloat().getCentre();
                    case circleArea: return { area->centreX, area->centreY };
                    default: return {};
                }
            }

            case rectangleArea:
                return getRectangle().toFloat().getCentre();

            case circleArea:
                return { centreX, centreY };

            default:
                return {};
        }
    }

} // namespace qx
