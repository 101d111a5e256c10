// Which window of the display is on top at a point, asked of the X server on a connection of
// its own (libX11 is loaded at run time, as JUCE does: the binaries do not link it).
#include <X11/Xlib.h>

#include <dlfcn.h>

namespace rxb2test
{
    unsigned long topLevelWindowAt (int x, int y)
    {
        using OpenDisplay = Display* (*) (const char*);
        using RootWindow = Window (*) (Display*);
        using QueryTree = Status (*) (Display*, Window, Window*, Window*, Window**, unsigned int*);
        using GetAttributes = Status (*) (Display*, Window, XWindowAttributes*);
        using Free = int (*) (void*);

        static void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr)
            return 0;

        static const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        static const auto rootWindow = reinterpret_cast<RootWindow> (dlsym (x11, "XDefaultRootWindow"));
        static const auto queryTree = reinterpret_cast<QueryTree> (dlsym (x11, "XQueryTree"));
        static const auto getAttributes = reinterpret_cast<GetAttributes> (dlsym (x11, "XGetWindowAttributes"));
        static const auto free = reinterpret_cast<Free> (dlsym (x11, "XFree"));

        if (openDisplay == nullptr || rootWindow == nullptr || queryTree == nullptr || getAttributes == nullptr || free == nullptr)
            return 0;

        // Kept open for the process: tests ask often while they wait.
        static Display* const display = openDisplay (nullptr);
        if (display == nullptr)
            return 0;

        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (queryTree (display, rootWindow (display), &root, &parent, &children, &count) == 0)
            return 0;

        // The children come bottom to top: the last viewable one that holds the point is on top.
        unsigned long found = 0;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes a {};
            if (getAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable
                && x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height)
                found = children[i];
        }

        if (children != nullptr)
            free (children);

        return found;
    }
}
