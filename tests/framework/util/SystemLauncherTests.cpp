#include "framework/util/SystemLauncher.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    /** A fake "xdg-open" first on PATH (PATH is restored afterwards). Each run leaves one record
        file: its blocked and ignored signal masks, its argument count, each argument in angle
        brackets on a line of its own, and its open file descriptors. A record is written in
        another folder and then moved into the records folder, so a record there is complete.
        The test's working folder is a scratch folder of its own, where a command hidden in a
        path would leave its traces. */
    class Launcher : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const char* path = std::getenv ("PATH");
            savedPath = path != nullptr ? juce::String (path) : juce::String();
            savedWorkingFolder = juce::File::getCurrentWorkingDirectory();

            ASSERT_TRUE (bin().createDirectory());
            ASSERT_TRUE (records().createDirectory());
            ASSERT_TRUE (partials().createDirectory());
            ASSERT_TRUE (work().createDirectory());
            ASSERT_TRUE (work().setAsCurrentWorkingDirectory());

            // The signal masks are read first and with shell built-ins only: the shell blocks
            // every signal for a moment whenever it starts a command.
            const juce::StringArray lines {
                "#!/bin/sh",
                "record='" + records().getFullPathName() + "'/record.$$",
                "partial='" + partials().getFullPathName() + "'/record.$$",
                "{",
                "    while read -r key value; do",
                "        case \"$key\" in SigBlk:|SigIgn:) echo \"$key $value\" ;; esac",
                "    done < /proc/$$/status",
                "    echo \"$#\"",
                "    for argument in \"$@\"; do printf '<%s>\\n' \"$argument\"; done",
                "    echo fds $(ls /proc/$$/fd)",
                "} > \"$partial\"",
                "mv \"$partial\" \"$record\"",
            };
            const auto script = bin().getChildFile ("xdg-open");
            ASSERT_TRUE (script.replaceWithText (lines.joinIntoString ("\n") + "\n", false, false, "\n"));
            ASSERT_TRUE (script.setExecutePermission (true));
            usePath (bin().getFullPathName() + ":/usr/bin:/bin");
        }

        void TearDown() override
        {
            savedWorkingFolder.setAsCurrentWorkingDirectory();
            if (savedPath.isEmpty())
                unsetenv ("PATH");
            else
                setenv ("PATH", savedPath.toRawUTF8(), 1);
        }

        static void usePath (const juce::String& path) { setenv ("PATH", path.toRawUTF8(), 1); }

        juce::File bin() const { return folder / "bin"; }
        juce::File records() const { return folder / "records"; }
        juce::File work() const { return folder / "work"; }
        juce::File partials() const { return folder / "partial"; }

        juce::Array<juce::File> completeRecords() const
        {
            return records().findChildFiles (juce::File::findFiles, false, "record.*");
        }

        /** Waits until the fake program has left `count` records (ctest's time-out catches one
            that never comes), then answers their lines. */
        std::vector<juce::StringArray> waitForRecords (int count) const
        {
            rxb2test::pumpUntil ("completeRecords().size() >= count", [&]
                                 { return completeRecords().size() >= count; });

            std::vector<juce::StringArray> result;
            for (const auto& file : completeRecords())
                result.push_back (juce::StringArray::fromLines (file.loadFileAsString().trimEnd()));
            return result;
        }

        /** The arguments a record holds, without their angle brackets. */
        static juce::StringArray argumentsOf (const juce::StringArray& record)
        {
            const int countLine = 2; // after the two signal masks
            juce::StringArray arguments;
            for (int i = countLine + 1; i <= countLine + record[countLine].getIntValue() && i < record.size(); ++i)
                arguments.add (record[i].substring (1, record[i].length() - 1));
            return arguments;
        }

        static juce::String lineStartingWith (const juce::StringArray& record, const juce::String& start)
        {
            for (const auto& line : record)
                if (line.startsWith (start))
                    return line.substring (start.length()).trim();
            return {};
        }

        static void expectNoChildLeftToReap()
        {
            int status = 0;
            const auto reaped = waitpid (-1, &status, WNOHANG);
            EXPECT_LE (reaped, 0) << "an ended child was left to reap";
        }

        rxb2test::TempFolder folder;
        juce::String savedPath;
        juce::File savedWorkingFolder;
    };
}

TEST_F (Launcher, APathWithShellCharactersReachesTheProgramAsOneArgumentAndRunsNothingElse)
{
    const auto hostile = folder / "with spaces 'single' \"double\" $(touch dollar) `touch backtick` ; touch semicolon & | $HOME";
    ASSERT_TRUE (hostile.createDirectory());
    const auto file = hostile.getChildFile ("a file; $(touch inner).txt");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // An address from a server may carry the same characters.
    const juce::URL address ("https://example.com/a\"$(touch url)\"`touch tick`;touch semi?q='1'&r=$HOME");

    ASSERT_TRUE (qx::openWithDefaultApplication (file));
    ASSERT_TRUE (qx::revealInFileBrowser (hostile));
    ASSERT_TRUE (qx::openUrlInBrowser (address));

    const auto found = waitForRecords (3);
    ASSERT_EQ (found.size(), 3u);

    juce::StringArray seen;
    for (const auto& record : found)
    {
        const auto arguments = argumentsOf (record);
        ASSERT_EQ (arguments.size(), 1) << record.joinIntoString ("\n");
        seen.add (arguments[0]);
    }

    EXPECT_TRUE (seen.contains (file.getFullPathName())) << seen.joinIntoString ("\n");
    EXPECT_TRUE (seen.contains (hostile.getFullPathName())) << seen.joinIntoString ("\n");
    EXPECT_TRUE (seen.contains (address.toString (true))) << seen.joinIntoString ("\n");
    EXPECT_EQ (work().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (records().getNumberOfChildFiles (juce::File::findFiles), 3);
    expectNoChildLeftToReap();
}

TEST_F (Launcher, WhatCannotBeOpenedAnswersFalseAndStartsNothing)
{
    const auto existing = folder / "existing.txt";
    ASSERT_TRUE (existing.replaceWithText ("x"));

    EXPECT_FALSE (qx::openWithDefaultApplication (folder / "missing.txt"));
    EXPECT_FALSE (qx::openWithDefaultApplication (folder.get())); // a folder is not a file
    EXPECT_FALSE (qx::openWithDefaultApplication (juce::File()));
    EXPECT_FALSE (qx::revealInFileBrowser (folder / "missing"));
    EXPECT_FALSE (qx::revealInFileBrowser (existing)); // a file is not a folder
    for (const auto* address : { "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x", "https://", "" })
        EXPECT_FALSE (qx::openUrlInBrowser (juce::URL (address))) << address;

    // One call that does start, as a marker: its record must be the only one.
    ASSERT_TRUE (qx::openWithDefaultApplication (existing));
    const auto found = waitForRecords (1);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_EQ (argumentsOf (found[0]), juce::StringArray { existing.getFullPathName() });
    expectNoChildLeftToReap();
}

TEST_F (Launcher, AProgramThatCannotStartAnswersFalse)
{
    const auto notExecutable = bin().getChildFile ("plain");
    ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\ntouch started\n", false, false, "\n"));

    // Executable, but not a format the system can run: exec itself fails in the child.
    const auto badFormat = bin().getChildFile ("broken");
    ASSERT_TRUE (badFormat.replaceWithText (juce::String ("\x7f") + "ELF not really"));
    ASSERT_TRUE (badFormat.setExecutePermission (true));

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
    };
    const Case cases[] = {
        { "no arguments", {} },
        { "an empty program name", { "", "x" } },
        { "a program on no folder of PATH", { "rxb2-no-such-program", "x" } },
        { "a missing program by path", { (folder / "nothing").getFullPathName() } },
        { "a file without execute permission", { "plain" } },
        { "a folder", { bin().getFullPathName() } },
        { "an executable the system cannot run", { "broken" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (qx::launchDetached (c.arguments));
        expectNoChildLeftToReap();
    }

    EXPECT_EQ (work().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (Launcher, WithoutXdgOpenOnThePathOpeningAnswersFalse)
{
    const auto existing = folder / "existing.txt";
    ASSERT_TRUE (existing.replaceWithText ("x"));

    for (const auto* path : { "", "/nonexistent-rxb2-folder", ":" })
    {
        SCOPED_TRACE (path);
        usePath (juce::String (path) + (juce::String (path).isEmpty() ? "" : ":") + work().getFullPathName());
        EXPECT_FALSE (qx::openWithDefaultApplication (existing));
        EXPECT_FALSE (qx::revealInFileBrowser (folder.get()));
        expectNoChildLeftToReap();
    }

    unsetenv ("PATH");
    EXPECT_FALSE (qx::launchDetached ({ "rxb2-no-such-program" }));
    expectNoChildLeftToReap();
}

TEST_F (Launcher, TheStartedProgramInheritsNeitherTheHostsDescriptorsNorItsSignalMasks)
{
    // A descriptor the host left open across exec, and signal state a host thread may have.
    const int leaked = 123;
    const int devNull = open ("/dev/null", O_RDONLY);
    ASSERT_GE (devNull, 0);
    ASSERT_EQ (dup2 (devNull, leaked), leaked);
    close (devNull);

    sigset_t blockUsr2, previousMask;
    sigemptyset (&blockUsr2);
    sigaddset (&blockUsr2, SIGUSR2);
    ASSERT_EQ (pthread_sigmask (SIG_BLOCK, &blockUsr2, &previousMask), 0);
    struct sigaction ignore
    {
    }, previousPipe {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ (sigaction (SIGPIPE, &ignore, &previousPipe), 0);

    const auto existing = folder / "existing.txt";
    ASSERT_TRUE (existing.replaceWithText ("x"));
    const bool started = qx::openWithDefaultApplication (existing);

    pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);
    sigaction (SIGPIPE, &previousPipe, nullptr);
    close (leaked);

    ASSERT_TRUE (started);
    const auto found = waitForRecords (1);
    ASSERT_EQ (found.size(), 1u);
    const auto& record = found[0];

    const auto descriptors = juce::StringArray::fromTokens (lineStartingWith (record, "fds"), " ", "");
    EXPECT_FALSE (descriptors.contains (juce::String (leaked))) << lineStartingWith (record, "fds");

    const auto bit = [] (int signal)
    { return (juce::uint64) 1 << (signal - 1); };
    const auto blocked = (juce::uint64) lineStartingWith (record, "SigBlk:").getHexValue64();
    const auto ignored = (juce::uint64) lineStartingWith (record, "SigIgn:").getHexValue64();
    EXPECT_EQ (blocked & bit (SIGUSR2), 0u) << record.joinIntoString ("\n");
    EXPECT_EQ (ignored & bit (SIGPIPE), 0u) << record.joinIntoString ("\n");
    expectNoChildLeftToReap();
}

TEST (ModuleFolder, IsTheFolderOfTheBinaryThatHoldsTheCode)
{
    // The framework is linked statically into this test binary.
    const auto folder = qx::getModuleFolder();
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (folder, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
}
