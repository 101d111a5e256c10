#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace rxb2test
{
    /** The X id of the top-most viewable top-level window that holds the screen point; 0 without
        a display or when none does. Lets a test wait until a window another copy of JUCE opened
        (a plug-in's popup menu) is on screen. A window that goes while it is asked raises an X
        error: install the non-fatal handler first. */
    unsigned long topLevelWindowAt (int x, int y);

    /** Moves and presses the display's pointer through the XTEST extension, so the events reach
        whichever window is under it (a plug-in's own window inside a host's too) and the window
        system itself reports them (JUCE reads the pointer's position from the display).
        isAvailable() is false without a display or the extension. */
    class Pointer
    {
    public:
        Pointer()
        {
            x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
            xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);

            if (x11 == nullptr || xtst == nullptr)
                return;

            openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
            flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
            motion = reinterpret_cast<Motion> (dlsym (xtst, "XTestFakeMotionEvent"));
            button = reinterpret_cast<ButtonEvent> (dlsym (xtst, "XTestFakeButtonEvent"));
            key = reinterpret_cast<KeyEvent> (dlsym (xtst, "XTestFakeKeyEvent"));
            keycode = reinterpret_cast<KeysymToKeycode> (dlsym (x11, "XKeysymToKeycode"));

            if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && motion != nullptr && button != nullptr
                && key != nullptr && keycode != nullptr)
                display = openDisplay (nullptr);
        }

        ~Pointer()
        {
            if (display != nullptr)
                closeDisplay (display);
        }

        bool isAvailable() const noexcept { return display != nullptr; }

        void moveTo (juce::Point<int> p)
        {
            motion (display, -1, p.x, p.y, 0);
            flush (display);
        }

        void setButton (bool down)
        {
            button (display, 1, down ? 1 : 0, 0);
            flush (display);
        }

        /** Presses and releases the key of an X keysym. */
        void typeKey (unsigned long keysym)
        {
            const auto code = keycode (display, keysym);
            key (display, code, 1, 0);
            key (display, code, 0, 0);
            flush (display);
        }

    private:
        using KeyEvent = int (*) (void*, unsigned int, int, unsigned long);
        using KeysymToKeycode = unsigned char (*) (void*, unsigned long);
        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        using Flush = int (*) (void*);
        using Motion = int (*) (void*, int, int, int, unsigned long);
        using ButtonEvent = int (*) (void*, unsigned int, int, unsigned long);

        void* x11 = nullptr;
        void* xtst = nullptr;
        void* display = nullptr;
        OpenDisplay openDisplay = nullptr;
        CloseDisplay closeDisplay = nullptr;
        Flush flush = nullptr;
        Motion motion = nullptr;
        ButtonEvent button = nullptr;
        KeyEvent key = nullptr;
        KeysymToKeycode keycode = nullptr;
    };
}
