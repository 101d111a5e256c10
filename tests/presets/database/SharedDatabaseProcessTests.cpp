// Instances of the plug-in in separate processes on one user database: forked children, each
// with a manager of its own, change the file at once or are killed in the middle of a save. The
// file must stay whole and nothing a process was told it saved may be lost or mislabelled.

#include "tests/presets/PresetTestSupport.h"

#include <map>

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace presettest;
using qx::PresetManager;

namespace
{
    /** How long the parent waits for a child's report or its end before the test fails. */
    constexpr int kWaitMs = 120000;

    /** A forked child running `body` (its result is the exit status); what it writes to `report`
        reaches the parent through a pipe. The parent's managers must be closed before: an SQLite
        connection must not cross a fork. */
    class Child
    {
    public:
        explicit Child (const std::function<int (int report)>& body)
        {
            int fds[2] = { -1, -1 };
            EXPECT_EQ (::pipe (fds), 0);
            pid = ::fork();

            if (pid == 0)
            {
                ::close (fds[0]);
                ::_exit (body (fds[1])); // no destructors, no gtest: the parent owns those
            }

            ::close (fds[1]);
            report = fds[0];
        }

        ~Child()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                waitForExit();
            }

            ::close (report);
        }

        /** Waits until the child ends (its report pipe closes); returns its exit status, or -1
            when it was killed or did not end in time (then it is killed). */
        int waitForExit()
        {
            if (drainReports() < 0)
                ::kill (pid, SIGKILL);

            int status = 0;

            if (pid <= 0 || ::waitpid (pid, &status, 0) != pid)
                return -1;

            pid = -1;
            return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        /** Reads reports until the child ends; returns how many came (-1 when it did not end in time). */
        int countReportsUntilExit()
        {
            const auto count = drainReports();

            if (count >= 0)
            {
                ::waitpid (pid, nullptr, 0);
                pid = -1;
            }

            return count;
        }

    private:
        /** Reads the report pipe until it closes; returns how many bytes came, or -1 when neither
            a report nor the end came in time. */
        int drainReports()
        {
            pollfd p { report, POLLIN, 0 };
            char byte = 0;
            int count = 0;

            for (;;)
            {
                if (::poll (&p, 1, kWaitMs) != 1)
                {
                    ADD_FAILURE() << "the child neither reported nor ended";
                    return -1;
                }

                if (::read (report, &byte, 1) != 1)
                    return count;

                ++count;
            }
        }

        pid_t pid = -1;
        int report = -1;
    };

    /** In a child process only: connections opened after install() go through a copy of the
        default VFS whose file writes (database and journal alike) are counted once arm() is
        called; the nth kills the process before it happens, as a kill -9 at that moment would. */
    struct KillAtWrite
    {
        static void install()
        {
            static sqlite3_vfs vfs;
            real() = sqlite3_vfs_find (nullptr);
            vfs = *real();
            vfs.zName = "rxb2-kill-at-write";
            vfs.pNext = nullptr;
            vfs.xOpen = &open;
            sqlite3_vfs_register (&vfs, 1);
        }

        static void arm (int nthWrite) { writesLeft() = nthWrite; }

    private:
        using WriteFn = int (*) (sqlite3_file*, const void*, int, sqlite3_int64);

        static int& writesLeft()
        {
            static int left = 0; // 0: not armed
            return left;
        }

        static sqlite3_vfs*& real()
        {
            static sqlite3_vfs* vfs = nullptr;
            return vfs;
        }

        static WriteFn& realWrite()
        {
            static WriteFn fn = nullptr;
            return fn;
        }

        static int open (sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
        {
            const auto rc = real()->xOpen (real(), name, f, flags, outFlags);

            // The file keeps the system VFS's own object; only its method table is a copy with
            // another write. Every file of the system VFS shares one table.
            static sqlite3_io_methods methods;

            if (rc == SQLITE_OK && f->pMethods != nullptr && f->pMethods != &methods)
            {
                methods = *f->pMethods;
                realWrite() = methods.xWrite;
                methods.xWrite = &write;
                f->pMethods = &methods;
            }

            return rc;
        }

        static int write (sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
        {
            if (writesLeft() > 0 && --writesLeft() == 0)
                ::kill (::getpid(), SIGKILL);

            return realWrite() (f, data, amount, offset);
        }
    };

    void tellParent (int report)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (report, &byte, 1);
    }

    /** The marker a preset's content carries; "" when the content is no setup. */
    juce::String markerOf (const juce::MemoryBlock& content)
    {
        const auto setup = PresetManager::unwrapBinaryXml (content);
        return setup != nullptr ? setup->getStringAttribute ("marker") : juce::String();
    }

    /** Every preset of bank 0 with its content's marker, as the next instance to start reads
        them (a writable open, which rolls back what a killed process left half-done). */
    std::map<juce::String, juce::String> presetsInFile (const juce::File& file)
    {
        std::map<juce::String, juce::String> found;
        PresetManager m (product, 0, file);

        if (! m.open (true))
        {
            ADD_FAILURE() << "the database does not open";
            return found;
        }

        for (int p = 0; p < m.getNumPresets (0); ++p)
        {
            juce::MemoryBlock content;

            if (m.getPresetContent (0, p, content))
                found[m.copyPresetName (0, p)] = markerOf (content);
            else
                found["<slot " + juce::String (p) + " without content>"] = {};
        }

        return found;
    }

    bool makeDatabaseWithOneBank (const juce::File& file)
    {
        PresetManager m (product, 0, file);
        return PresetManager::createDatabaseFile (file) && m.open (true) && m.insertBank (-1, "Presets", {});
    }

    /** The processes of the random run take turns: each waits for the token on its own pipe,
        makes a few changes and hands the token on, so that every turn starts from a listing the
        others have changed. (Left to themselves, SQLite's busy handler lets one process make all
        its changes while the others sleep.) */
    struct TokenRing
    {
        explicit TokenRing (int size)
        {
            for (int i = 0; i < size; ++i)
            {
                int fds[2] = { -1, -1 };
                EXPECT_EQ (::pipe (fds), 0);
                pipes.push_back ({ fds[0], fds[1] });
            }
        }

        ~TokenRing()
        {
            for (const auto& [in, out] : pipes)
            {
                ::close (in);
                ::close (out);
            }
        }

        bool take (int member) const
        {
            char token = 0;
            return ::read (pipes[(size_t) member].first, &token, 1) == 1;
        }

        void pass (int member) const
        {
            const char token = 1;
            [[maybe_unused]] const auto written = ::write (pipes[(size_t) (member + 1) % pipes.size()].second, &token, 1);
        }

        std::vector<std::pair<int, int>> pipes; // read and write end per member
    };

    /** One process's share of the random run: in each of its turns it stores, overwrites,
        renames and deletes its own presets (named "<child>-<n>") by the positions of its own
        listing, which the others have made stale, and loads anybody's preset to check that the
        content belongs to the name. Exit status 0, 1 for a mislabelled load, 2 when the database
        did not open; what it ends up owning is written to `expectedFile`, one "name=marker" per
        line. */
    int randomChanges (const juce::File& file, int child, int turns, const TokenRing& ring, const juce::File& expectedFile)
    {
        // The processes open the file at once, and opening writes to it: waiting is part of the run.
        PresetManager m (product, 0, file);
        m.setBusyTimeoutMs (60000);

        if (! m.open (true))
            return 2;

        juce::Random random (1000 + child);
        std::map<juce::String, juce::String> mine;
        int next = 0;
        int result = 0;
        const auto prefix = juce::String (child) + "-";

        const auto mySlot = [&]
        {
            juce::Array<int> slots;

            for (int p = 0; p < m.getNumPresets (0); ++p)
                if (m.getPresetName (0, p).startsWith (prefix))
                    slots.add (p);

            return slots.isEmpty() ? -1 : slots[random.nextInt (slots.size())];
        };

        const auto change = [&] (int i)
        {
            const auto marker = prefix + "v" + juce::String (i);
            const auto op = random.nextInt (100);
            const auto slot = mySlot();

            if (op < 30 || slot < 0)
            {
                const auto name = prefix + juce::String (next++);
                const auto content = setupContent (name + "|" + marker);

                if (m.insertPreset (0, -1, name, 0, &content, true))
                    mine[name] = name + "|" + marker;
            }
            else if (op < 50)
            {
                const auto name = m.copyPresetName (0, slot);
                const auto content = setupContent (name + "|" + marker);

                if (m.writePreset (0, slot, name, 0, &content, true, true))
                    mine[name] = name + "|" + marker;
            }
            else if (op < 60)
            {
                const auto name = m.copyPresetName (0, slot);
                const auto newName = prefix + juce::String (next++);
                const auto content = setupContent (newName + "|" + marker);

                // A rename comes with new content, so that the content always tells its name.
                if (m.writePreset (0, slot, newName, 0, &content, true, true))
                {
                    mine.erase (name);
                    mine[newName] = newName + "|" + marker;
                }
            }
            else if (op < 70)
            {
                const auto name = m.copyPresetName (0, slot);

                if (m.deletePreset (0, slot, true, true))
                    mine.erase (name);
            }
            else if (op < 75)
            {
                m.refreshFromFile();
            }
            else
            {
                const auto count = m.getNumPresets (0);
                const auto any = count > 0 ? random.nextInt (count) : -1;
                juce::MemoryBlock content;

                if (any >= 0 && m.getPresetContent (0, any, content)
                    && ! markerOf (content).startsWith (m.copyPresetName (0, any) + "|"))
                    result = 1;
            }
        };

        for (int turn = 0, i = 0; turn < turns; ++turn)
        {
            if (! ring.take (child))
                return 3;

            for (int changes = 1 + random.nextInt (3); --changes >= 0; ++i)
                change (i);

            ring.pass (child);
        }

        juce::StringArray lines;

        for (const auto& [name, marker] : mine)
            lines.add (name + "=" + marker);

        expectedFile.replaceWithText (lines.joinIntoString ("\n"));
        return result;
    }
}

//==============================================================================
TEST (SharedDatabaseProcesses, ProcessesTakingTurnsOnStaleListingsLoseAndMislabelNothing)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "presets.db";
    ASSERT_TRUE (makeDatabaseWithOneBank (file));

    constexpr int processes = 3, turns = 80;
    const TokenRing ring (processes);
    std::vector<std::unique_ptr<Child>> children;

    for (int c = 0; c < processes; ++c)
        children.push_back (std::make_unique<Child> ([&, c] (int)
                                                     { return randomChanges (file, c, turns, ring, folder / ("expected" + juce::String (c))); }));

    ring.pass (processes - 1); // the first turn is the first child's

    for (int c = 0; c < processes; ++c)
        EXPECT_EQ (children[(size_t) c]->waitForExit(), 0) << "process " << c << " (1: a load gave another preset's content)";

    std::map<juce::String, juce::String> expected;

    for (int c = 0; c < processes; ++c)
    {
        juce::StringArray lines;
        lines.addLines ((folder / ("expected" + juce::String (c))).loadFileAsString());

        for (const auto& line : lines)
            if (line.isNotEmpty())
                expected[line.upToFirstOccurrenceOf ("=", false, false)] = line.fromFirstOccurrenceOf ("=", false, false);
    }

    EXPECT_GT (expected.size(), (size_t) processes);
    EXPECT_EQ (presetsInFile (file), expected);
    EXPECT_EQ (checkInvariants (file).joinIntoString (", "), juce::String());
}

TEST (SharedDatabaseProcesses, AProcessKilledWhileSavingLosesNothingItSavedAndLeavesNoEmptySlot)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "presets.db";
    ASSERT_TRUE (makeDatabaseWithOneBank (file));

    std::map<juce::String, juce::String> saved;
    juce::Random random (7);
    int next = 0, journalsLeft = 0;

    for (int round = 0; round < 30; ++round)
    {
        SCOPED_TRACE (round);
        const auto first = next;
        const auto killAtWrite = 1 + random.nextInt (16);

        // The child saves new presets one after the other and tells the parent after each one
        // the database took. After the first two it kills itself at one of its file writes,
        // wherever that falls: in the journal, between journal and database, in the database.
        Child child ([&] (int report)
                     {
            KillAtWrite::install();
            PresetManager m (product, 0, file);

            if (! m.open (true))
                return 2;

            for (int i = first;; ++i)
            {
                if (i == first + 2)
                    KillAtWrite::arm (killAtWrite);

                const auto name = "saved " + juce::String (i);
                const auto content = setupContent (name);

                if (! m.insertPreset (0, -1, name, 0, &content, true))
                    return 3;

                tellParent (report);
            } });

        const auto reports = child.countReportsUntilExit();
        ASSERT_GE (reports, 2);

        for (int r = 0; r < reports; ++r)
        {
            const auto name = "saved " + juce::String (next++);
            saved[name] = name;
        }

        if ((folder / "presets.db-journal").getSize() > 0)
            ++journalsLeft;

        // Everything the child was told it saved is there, under its name with its content; the
        // save it was killed in is there whole or not at all.
        auto found = presetsInFile (file);
        const auto killed = "saved " + juce::String (next);
        const auto killedSaveLanded = found.count (killed) > 0 && found[killed] == killed;

        if (killedSaveLanded)
            found.erase (killed);

        EXPECT_EQ (found, saved);
        ASSERT_EQ (checkInvariants (file).joinIntoString (", "), juce::String());

        if (killedSaveLanded)
            saved[killed] = killed, ++next;
    }

    // The kills must have hit transactions half-way, not only the gaps between them.
    EXPECT_GT (journalsLeft, 0);
}
