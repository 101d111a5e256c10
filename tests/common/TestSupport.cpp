#include "TestSupport.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace juce
{
    // JUCE's own dispatch step (juce_events, Linux): runs the messages pending on the run loop's
    // descriptors, or returns false when none is pending and returnIfNoPendingMessages is set.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace rxb2test
{
    namespace
    {
        /** How often pumpUntil asks its condition again while no message arrives: only for
            conditions other threads change without posting. Not a deadline. */
        constexpr int kRecheckIntervalMs = 2;

        /** Sleeps until one of the run loop's descriptors (the message queue, the X connection)
            has something to read, or the recheck interval has passed. */
        void waitForNextEvent()
        {
            std::vector<pollfd> fds;

            for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                fds.push_back ({ fd, POLLIN, 0 });

            (void) poll (fds.data(), (nfds_t) fds.size(), kRecheckIntervalMs);
        }
    }

    void drainMessages()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    bool pumpUntil (const char* what, const std::function<bool()>& done)
    {
        const auto giveUp = juce::Time::getMillisecondCounterHiRes() + pumpUntilLimitMs;

        for (;;)
        {
            drainMessages();

            if (done())
                return true;

            if (juce::Time::getMillisecondCounterHiRes() >= giveUp)
            {
                ADD_FAILURE() << "gave up after " << pumpUntilLimitMs / 1000 << " s waiting for: " << what;
                return false;
            }

            waitForNextEvent();
        }
    }

    bool waitUntil (const char* what, const std::function<bool()>& done)
    {
        const auto giveUp = juce::Time::getMillisecondCounterHiRes() + pumpUntilLimitMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounterHiRes() >= giveUp)
            {
                ADD_FAILURE() << "gave up after " << pumpUntilLimitMs / 1000 << " s waiting for: " << what;
                return false;
            }

            juce::Thread::yield();
        }

        return true;
    }

    void endTestProcess (const juce::String& why)
    {
        std::fflush (stdout);
        std::fprintf (stderr, "\nThe test process ends: %s\n", why.toRawUTF8());
        std::fflush (stderr);
        std::abort();
    }

    void runMessageLoopFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    TempFolder::TempFolder()
    {
        // ctest runs many test processes at once: a name unique to this process and object
        // keeps them apart (getNonexistentChildFile alone races between processes).
        static std::atomic<int> counter { 0 };
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory);
        for (;;)
        {
            folder = root.getChildFile ("rxb2-test-" + juce::String ((int) getpid()) + "-"
                                        + juce::String (++counter) + "-"
                                        + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
            if (! folder.exists() && folder.createDirectory().wasOk())
                break;
        }
    }

    TempFolder::~TempFolder() { folder.deleteRecursively(); }

    static const char* const xdgNames[] = { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME" };

    ScopedXdgFolders::ScopedXdgFolders()
    {
        for (auto* name : xdgNames)
            if (auto* value = std::getenv (name))
                saved.set (name, value);

        configHome().createDirectory();
        dataHome().createDirectory();
        dataDir().createDirectory();
        root.get().getChildFile ("home").createDirectory();
        setenv ("XDG_CONFIG_HOME", configHome().getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_DATA_DIRS", dataDir().getFullPathName().toRawUTF8(), 1);
        setenv ("HOME", root.get().getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    }

    ScopedXdgFolders::~ScopedXdgFolders()
    {
        for (auto* name : xdgNames)
        {
            if (saved.containsKey (name))
                setenv (name, saved[name].toRawUTF8(), 1);
            else
                unsetenv (name);
        }
    }

    static juce::File folderFromEnvironment (const char* name, const char* fallback)
    {
        if (auto* value = std::getenv (name))
            return juce::File (value);
        return juce::File (fallback);
    }

    juce::File buildDir() { return folderFromEnvironment ("RXB2_BUILD_DIR", RXB2_DEFAULT_BUILD_DIR); }
    juce::File sourceDir() { return folderFromEnvironment ("RXB2_SOURCE_DIR", RXB2_DEFAULT_SOURCE_DIR); }

    namespace
    {
        std::atomic<int> numXErrors { 0 };

        // Xlib's handler type, int (*) (Display*, XErrorEvent*), without Xlib's headers (their
        // macros clash with gtest's and JUCE's names). Every module in the process shares the one
        // libX11, so the handler set here is a loaded plug-in's too.
        int countXError (void*, void*)
        {
            ++numXErrors;
            return 0;
        }
    }

    namespace
    {
        /** Whether the display DISPLAY names answers, asked once per process: a DISPLAY that is
            set but unusable (a server that has gone, no rights) counts as none. The connection
            stays open for the process: an X server (Xvfb too) resets when its last client goes,
            and a connection made during the reset fails. */
        bool displayAnswers (void* x11)
        {
            static void* held = nullptr; // reachable to the end, so no leak check reports it
            static const bool answers = [x11]
            {
                using OpenDisplay = void* (*) (const char*);
                auto* open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
                held = open != nullptr ? open (nullptr) : nullptr;
                return held != nullptr;
            }();

            return answers;
        }

        bool installOnUsableDisplay()
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
                return false;

            using Handler = int (*) (void*, void*);
            using SetHandler = Handler (*) (Handler);

            static void* const x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);

            if (x11 == nullptr || ! displayAnswers (x11))
                return false;

            if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            {
                setHandler (countXError);
                return true;
            }

            return false;
        }
    }

    bool installNonFatalXErrorHandler()
    {
        if (installOnUsableDisplay())
            return true;

        // A CI run has a display: a GUI test that skipped there would pass without having run.
        // The failure is fatal, so a fixture's test body does not run either.
        if (juce::SystemStats::getEnvironmentVariable ("CI", {}) == "true")
            []
            { FAIL() << "no usable display (DISPLAY=\"" << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {})
                     << "\") in a CI run: the GUI tests cannot run"; }();

        return false;
    }

    int getNumXErrors() noexcept
    {
        return numXErrors.load();
    }
}
