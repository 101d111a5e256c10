#pragma once

namespace qx
{

    /** The scale factor of the desktop's primary display; 1.0 when there is no display or no message
    manager. Message thread (or with the message manager locked). Does not allocate. */
    double getPrimaryDisplayScale();

    /** The primary display's scale, computed once per process on the first call and never refreshed.
    Any thread: the first call takes the message manager's lock when a message manager exists. */
    double getCachedDisplayScale();

    /** The cached display scale rounded to the nearest integer (ties to even), at least 1: the pixel
    density the resource loaders prepare. Any thread. */
    int getTargetDensity();

    namespace detail
    {
        /** Replaces the cached display scale (0 forgets it, so the next call measures again). For tests
        that check the density rules at scales no test display offers. */
        void overrideCachedDisplayScale (double scale);
    }

} // namespace qx
