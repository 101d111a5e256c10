#include "framework/util/SystemLauncher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
    /** The file that execve should run for `program`: the program itself when it names a path,
        otherwise the first executable regular file of that name in the folders of PATH (the
        system's default search path when PATH is unset; an empty entry is the working folder),
        as execvp would search. Empty when there is none. Allocates: call it before fork. */
    std::string findExecutable (const std::string& program)
    {
        const auto isExecutableFile = [] (const std::string& candidate)
        {
            struct stat info
            {
            };
            return stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode) && access (candidate.c_str(), X_OK) == 0;
        };

        if (program.find ('/') != std::string::npos)
            return isExecutableFile (program) ? program : std::string();

        std::string folders;
        if (const char* path = std::getenv ("PATH"))
        {
            folders = path;
        }
        else
        {
            char fallback[256] {};
            if (confstr (_CS_PATH, fallback, sizeof (fallback)) > 0)
                folders = fallback;
        }

        for (size_t begin = 0;;)
        {
            const auto colon = folders.find (':', begin);
            const auto folder = folders.substr (begin, colon == std::string::npos ? std::string::npos : colon - begin);
            const auto candidate = (folder.empty() ? std::string (".") : folder) + "/" + program;

            if (isExecutableFile (candidate))
                return candidate;

            if (colon == std::string::npos)
                return {};

            begin = colon + 1;
        }
    }

    /** fork() for a child of a multi-threaded process: there only async-signal-safe calls are
        allowed, and fork() runs the process's atfork handlers; _Fork() does not. */
    pid_t forkInChild() noexcept
    {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        return _Fork();
#else
        return fork();
#endif
    }

    /** Tells the parent why the program did not start (async-signal-safe). */
    void reportFailure (int statusPipe, int error) noexcept
    {
        while (write (statusPipe, &error, sizeof (error)) < 0 && errno == EINTR)
        {
        }
    }
}

namespace qx
{

    bool launchDetached (const juce::StringArray& arguments)
    {
        if (arguments.isEmpty() || arguments[0].isEmpty())
            return false;

        // Everything the children need is made before fork: between fork and exec a child of a
        // multi-threaded process may only make async-signal-safe calls (execve is one, execvp's
        // search of PATH is not guaranteed to be).
        const auto executable = findExecutable (arguments[0].toStdString());
        if (executable.empty())
            return false;

        std::vector<std::string> storage;
        for (const auto& a : arguments)
            storage.push_back (a.toStdString());

        std::vector<char*> argv;
        for (auto& a : storage)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        // Where close_range is missing (kernels before 5.11), every descriptor up to this one is
        // marked close-on-exec by hand.
        const auto openMax = sysconf (_SC_OPEN_MAX);
        const int highestDescriptor = (int) (openMax > 0 ? std::min (openMax, (long) 65536) : 1024) - 1;

        // The child starts the program in a grandchild and ends at once, so the program is
        // adopted by init and the host has no child left to reap. A pipe tells whether exec
        // succeeded: it closes on exec and carries errno otherwise.
        int status[2];
        if (pipe2 (status, O_CLOEXEC) != 0)
            return false;

        // No signal handler of the host may run in the children before exec: all signals stay
        // blocked across fork, and the program starts with the default handling and no mask.
        sigset_t allSignals, previousMask;
        sigfillset (&allSignals);
        pthread_sigmask (SIG_SETMASK, &allSignals, &previousMask);

        const auto child = fork();
        if (child == 0)
        {
            close (status[0]);
            setsid();

            if (const auto grandchild = forkInChild(); grandchild == 0)
            {
                struct sigaction defaultAction
                {
                };
                defaultAction.sa_handler = SIG_DFL;
                sigemptyset (&defaultAction.sa_mask);
                for (int number = 1; number < NSIG; ++number)
                    sigaction (number, &defaultAction, nullptr); // fails harmlessly for KILL and STOP

                // The host's descriptors stay with the host; the status pipe is close-on-exec already.
                if (close_range (3, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
                    for (int fd = 3; fd <= highestDescriptor; ++fd)
                        fcntl (fd, F_SETFD, FD_CLOEXEC);

                sigset_t noSignals;
                sigemptyset (&noSignals);
                sigprocmask (SIG_SETMASK, &noSignals, nullptr);

                execve (executable.c_str(), argv.data(), environ);
                reportFailure (status[1], errno);
                _exit (127);
            }
            else if (grandchild < 0)
            {
                reportFailure (status[1], errno);
            }

            _exit (0);
        }

        pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
        close (status[1]);

        if (child < 0)
        {
            close (status[0]);
            return false;
        }

        int childStatus = 0;
        while (waitpid (child, &childStatus, 0) < 0 && errno == EINTR)
        {
        }

        int error = 0;
        ssize_t got = 0;
        while ((got = read (status[0], &error, sizeof (error))) < 0 && errno == EINTR)
        {
        }
        close (status[0]);

        return got == 0;
    }

    bool openWithDefaultApplication (const juce::File& file)
    {
        if (! file.existsAsFile())
            return false;

        return launchDetached ({ "xdg-open", file.getFullPathName() });
    }

    bool revealInFileBrowser (const juce::File& folder)
    {
        if (! folder.isDirectory())
            return false;

        return launchDetached ({ "xdg-open", folder.getFullPathName() });
    }

    bool openUrlInBrowser (const juce::URL& url)
    {
        const auto address = url.toString (true);
        const auto scheme = address.upToFirstOccurrenceOf (":", false, false).toLowerCase();
        if ((scheme != "http" && scheme != "https") || url.getDomain().isEmpty())
            return false;

        return launchDetached ({ "xdg-open", address });
    }

    bool revealToUser (const juce::File& fileOrFolder)
    {
        return revealInFileBrowser (fileOrFolder.isDirectory() ? fileOrFolder : fileOrFolder.getParentDirectory());
    }

    juce::File getModuleFolder()
    {
        // The shared object that holds this function, not the host program.
        Dl_info info {};
        if (dladdr (reinterpret_cast<const void*> (&getModuleFolder), &info) != 0 && info.dli_fname != nullptr)
        {
            const juce::File module (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (info.dli_fname)));
            if (module.existsAsFile())
                return module.getParentDirectory();
        }

        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    }

} // namespace qx
