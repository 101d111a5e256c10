#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

/** Helpers shared by every test binary. The test main() runs on JUCE's message thread. */
namespace rxb2test
{
    /** Runs the message loop on the calling (message) thread for about `milliseconds`, or until
        `done` answers true. Returns the last answer of `done` (true when none is given). */
    bool pumpMessages (int milliseconds, std::function<bool()> done = {});

    /** Xlib's default error handler ends the process; without a window manager (Xvfb) windows
        raise errors that are harmless. Installs a handler that counts them instead, once per
        process. False when there is no display or no libX11 (GUI tests skip then). */
    bool installNonFatalXErrorHandler();

    /** The X errors counted since the handler was installed. */
    int getNumXErrors() noexcept;

    /** A folder under the system temp folder, deleted with the object. */
    class TempFolder
    {
    public:
        TempFolder();
        ~TempFolder();
        const juce::File& get() const noexcept { return folder; }
        juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    private:
        juce::File folder;
        JUCE_DECLARE_NON_COPYABLE (TempFolder)
    };

    /** Points XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_DATA_DIRS (and HOME) at fresh temporary
        folders for the object's lifetime, so no test touches the real per-user or installation
        folders. */
    class ScopedXdgFolders
    {
    public:
        ScopedXdgFolders();
        ~ScopedXdgFolders();
        juce::File configHome() const { return root.get().getChildFile ("config"); }
        juce::File dataHome() const { return root.get().getChildFile ("data"); }
        juce::File dataDir() const { return root.get().getChildFile ("share"); }

    private:
        TempFolder root;
        juce::StringPairArray saved;
    };

    /** Counts heap allocations (operator new and malloc-free variants of new) made by the calling
        thread while an instance is alive. */
    class ScopedAllocationCounter
    {
    public:
        ScopedAllocationCounter() noexcept;
        ~ScopedAllocationCounter() noexcept;
        long count() const noexcept;

    private:
        long start;
    };

    /** The build and source folders (from the environment ctest sets), for tests that load built
        modules or generated files. */
    juce::File buildDir();
    juce::File sourceDir();
}
