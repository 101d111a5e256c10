/*
 * Measures the primary display's scale once, keeps it in an atomic and derives a whole pixel
 * density from it. Zero marks the scale as not yet measured, so the first caller fills it in and
 * later ones just read it. If no message manager exists at that moment, 1.0 is stored and stays.
 */
#include "gui/skin/DisplayScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>

namespace qx
{

    namespace
    {
        std::atomic<double> cachedScale { 0.0 };
    }

    double getPrimaryDisplayScale()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return 1.0;

        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            if (display->scale > 0.0)
                return display->scale;

        return 1.0;
    }

    double getCachedDisplayScale()
    {
        auto value = cachedScale.load();

        if (value > 0.0)
            return value;

        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        {
            const juce::MessageManagerLock lock;
            value = getPrimaryDisplayScale();
        }
        else
        {
            value = 1.0;
        }

        // Concurrent first calls measure the same value; keep whichever lands first.
        double expected = 0.0;
        // A failed exchange puts the stored value in expected, so the losing thread returns the
        // winner's number.
        if (! cachedScale.compare_exchange_strong (expected, value))
            return expected;

        return value;
    }

    int getTargetDensity()
    {
        // 1.5 and 2.5 both give 2, while 0.4 gives 0 and is raised to 1.
        const auto rounded = (int) std::nearbyint (getCachedDisplayScale()); // default mode: ties to even
        return rounded < 1 ? 1 : rounded;
    }

    namespace detail
    {
        void overrideCachedDisplayScale (double scale)
        {
            cachedScale.store (scale > 0.0 ? scale : 0.0);
        }
    }

} // namespace qx
