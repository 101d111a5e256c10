#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

/** Helpers shared by every test binary. The test main() runs on JUCE's message thread. */
namespace rxb2test
{
    /** Runs every message already posted to the calling (message) thread, and every message
        those post in turn, until the queue is empty. Returns at once when nothing is pending.
        Use it where the test itself posted what has to run (an AsyncUpdater it triggered, a
        callAsync, an ActionBroadcaster's messages): once it returns, all of that has run. */
    void drainMessages();

    /** Runs the message loop on the calling (message) thread until `done` answers true, sleeping
        on the message queue's descriptors between messages. `done` is asked after every message
        and, for conditions another thread makes true without posting, every few milliseconds.

        A test waits for the event itself, never for a clock: a healthy run never comes near
        the bound (pumpUntilLimitMs, far beyond any wait of a loaded sanitizer run). An event
        that never comes fails the test there, naming `what` (a description of the condition),
        and answers false; call sites ASSERT_TRUE on it when nothing after it can run. */
    bool pumpUntil (const char* what, const std::function<bool()>& done);

    /** How long pumpUntil waits for a condition before it fails the test (120 s; ctest's
        per-test time-out is 600 s). */
    constexpr int pumpUntilLimitMs = 120000;

    /** As pumpUntil, but runs no messages: it yields until `done` answers true or the bound has
        passed, then fails the test naming `what` and answers false. Any thread. */
    bool waitUntil (const char* what, const std::function<bool()>& done);

    /** Ends the test process at once with `why` on stderr: for a thread that is stuck while it
        still uses objects that neither a join nor a detach could leave safely. */
    [[noreturn]] void endTestProcess (const juce::String& why);

    /** Runs the message loop for about `milliseconds`, so that timers tick and what they post is
        delivered. Only to exercise timer-driven code (a panel's meters while it opens and closes,
        say): never to decide a result, which waits for its event with pumpUntil. */
    void runMessageLoopFor (int milliseconds);

    /** Xlib's default error handler ends the process; without a window manager (Xvfb) windows
        raise errors that are harmless. Installs a handler that counts them instead, once per
        process. False when there is no usable display (none set, or one that does not answer)
        or no libX11: GUI tests skip then, except in a CI run (CI=true), where this also fails
        the test, so that no GUI test passes there without having run. */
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

    /** Counts the heap calls made by the calling thread while an instance is alive: every form
        of operator new and delete, malloc, calloc, realloc, aligned_alloc, posix_memalign,
        memalign, valloc and free (a release of nothing is not counted). Under a sanitizer the
        counts come from its allocator hooks, which see the same calls. */
    class ScopedAllocationCounter
    {
    public:
        ScopedAllocationCounter() noexcept;
        ~ScopedAllocationCounter() noexcept;
        long count() const noexcept;

    private:
        long start;
    };

    /** Counts the calling thread's heap calls (those ScopedAllocationCounter counts) made while
        code of a loaded module (a shared object, or any inside a bundle folder) is on the stack,
        while an instance is alive: the module's own, not those of the host that calls it. */
    class ScopedModuleAllocationCounter
    {
    public:
        explicit ScopedModuleAllocationCounter (const juce::File& moduleOrBundle) noexcept;
        ~ScopedModuleAllocationCounter() noexcept;
        long count() const noexcept;
        /** False when the module is not loaded in this process (nothing is counted then). */
        bool foundModule() const noexcept;

    private:
        long start;
    };

    /** The build and source folders (RXB2_BUILD_DIR / RXB2_SOURCE_DIR from the environment, else
        the folders this binary was configured with), for tests that load built modules or
        generated files. */
    juce::File buildDir();
    juce::File sourceDir();
}
