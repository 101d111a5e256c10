#include "framework/util/SystemLauncher.h"

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace qx
{

    bool launchDetached (const juce::StringArray& arguments)
    {
        if (arguments.isEmpty() || arguments[0].isEmpty())
            return false;

        // Everything the children need is made before fork: between fork and exec a child of a
        // multi-threaded process may only make async-signal-safe calls.
        std::vector<std::string> storage;
        for (const auto& a : arguments)
            storage.push_back (a.toStdString());

        std::vector<char*> argv;
        for (auto& a : storage)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        // The child starts the program in a grandchild and ends at once, so the program is
        // adopted by init and the host has no child left to reap. A pipe tells whether exec
        // succeeded: it closes on exec and carries errno otherwise.
        int status[2];
        if (pipe2 (status, O_CLOEXEC) != 0)
            return false;

        const auto child = fork();
        if (child < 0)
        {
            close (status[0]);
            close (status[1]);
            return false;
        }

        if (child == 0)
        {
            close (status[0]);
            setsid();

            if (const auto grandchild = fork(); grandchild == 0)
            {
                execvp (argv[0], argv.data());
                const int error = errno;
                [[maybe_unused]] const auto written = write (status[1], &error, sizeof (error));
                _exit (127);
            }
            else if (grandchild < 0)
            {
                const int error = errno;
                [[maybe_unused]] const auto written = write (status[1], &error, sizeof (error));
            }

            _exit (0);
        }

        close (status[1]);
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
