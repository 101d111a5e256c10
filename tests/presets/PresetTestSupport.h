#pragma once

#include "tests/common/TestSupport.h"
#include "presets/database/PresetManager.h"

#include <juce_cryptography/juce_cryptography.h>
#include <sqlite3.h>

#include <vector>

namespace presettest
{
    inline const juce::String product = "Fen RXB-2";

    /** Records listener calls and action messages as texts ("bankInserted 4", "pm_bi;4"). */
    struct Recorder : public qx::PresetManager::Listener, public juce::ActionListener
    {
        explicit Recorder (qx::PresetManager& m) : manager (m)
        {
            manager.addListener (this);
            manager.addActionListener (this);
        }

        ~Recorder() override
        {
            manager.removeListener (this);
            manager.removeActionListener (this);
        }

        /** Runs the message loop until the queued action messages have arrived (the changes post
            them on the calling thread, so they are all in the queue already). */
        juce::StringArray takeMessages()
        {
            rxb2test::drainMessages();
            auto m = messages;
            messages.clear();
            return m;
        }

        juce::StringArray takeCalls()
        {
            auto c = calls;
            calls.clear();
            return c;
        }

        void actionListenerCallback (const juce::String& message) override { messages.add (message); }

        void presetManagerOpened (qx::PresetManager&) override { calls.add ("opened"); }
        void presetManagerClosed (qx::PresetManager&) override { calls.add ("closed"); }
        void bankInserted (qx::PresetManager&, int b) override { calls.add ("bankInserted " + juce::String (b)); }
        void bankDeleted (qx::PresetManager&, int b) override { calls.add ("bankDeleted " + juce::String (b)); }
        void bankEmptied (qx::PresetManager&, int b) override { calls.add ("bankEmptied " + juce::String (b)); }
        void bankHeaderChanged (qx::PresetManager&, int b) override { calls.add ("bankHeaderChanged " + juce::String (b)); }
        void bankMoved (qx::PresetManager&, int a, int b) override { calls.add ("bankMoved " + juce::String (a) + " " + juce::String (b)); }
        void presetInserted (qx::PresetManager&, int b, int p) override { calls.add ("presetInserted " + juce::String (b) + " " + juce::String (p)); }
        void presetDeleted (qx::PresetManager&, int b, int p) override { calls.add ("presetDeleted " + juce::String (b) + " " + juce::String (p)); }
        void presetHeaderChanged (qx::PresetManager&, int b, int p) override { calls.add ("presetHeaderChanged " + juce::String (b) + " " + juce::String (p)); }
        void presetMoved (qx::PresetManager&, int b, int a, int c) override { calls.add ("presetMoved " + juce::String (b) + " " + juce::String (a) + " " + juce::String (c)); }

        qx::PresetManager& manager;
        juce::StringArray messages, calls;
    };

    /** A plain SQLite connection of the test's own, for checks and for changes made "by another
        process". */
    struct RawDb
    {
        explicit RawDb (const juce::File& f, bool writable = true)
        {
            sqlite3_open_v2 (f.getFullPathName().toRawUTF8(), &db, writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
        }
        ~RawDb() { sqlite3_close (db); }

        bool exec (const juce::String& sql)
        {
            return sqlite3_exec (db, sql.toRawUTF8(), nullptr, nullptr, nullptr) == SQLITE_OK;
        }

        /** Every row of the query, columns joined with "|". */
        juce::StringArray rows (const juce::String& sql)
        {
            juce::StringArray result;
            sqlite3_stmt* s = nullptr;

            if (sqlite3_prepare_v2 (db, sql.toRawUTF8(), -1, &s, nullptr) != SQLITE_OK)
            {
                result.add ("<error " + juce::String (sqlite3_errmsg (db)) + ">");
                return result;
            }

            while (sqlite3_step (s) == SQLITE_ROW)
            {
                juce::StringArray cols;

                for (int i = 0; i < sqlite3_column_count (s); ++i)
                {
                    const auto* t = (const char*) sqlite3_column_text (s, i);
                    cols.add (sqlite3_column_type (s, i) == SQLITE_NULL ? "NULL" : juce::String::fromUTF8 (t != nullptr ? t : ""));
                }

                result.add (cols.joinIntoString ("|"));
            }

            sqlite3_finalize (s);
            return result;
        }

        juce::String value (const juce::String& sql) { return rows (sql)[0]; }

        sqlite3* db = nullptr;
    };

    /** A busy timeout for tests whose change must give up on a lock nobody releases: the
        manager still waits (its busy handler runs), just not the two seconds of the default. */
    constexpr int kShortBusyTimeoutMs = 20;

    /** Tells a test when an SQLite connection starts waiting for a lock. While it lives, the
        default VFS is a copy of the system's whose xSleep, which SQLite's busy handler calls
        between two attempts, first signals `waiting`. Only connections opened while it lives use
        it. One at a time. */
    class BusyWaitProbe
    {
    public:
        BusyWaitProbe()
        {
            original = sqlite3_vfs_find (nullptr);
            probeVfs = *original;
            probeVfs.zName = "rxb2-busy-wait-probe";
            probeVfs.pNext = nullptr;
            probeVfs.xSleep = &sleepAndSignal;
            current() = this;
            sqlite3_vfs_register (&probeVfs, 1);
        }

        ~BusyWaitProbe()
        {
            sqlite3_vfs_unregister (&probeVfs);
            sqlite3_vfs_register (original, 1);
            current() = nullptr;
        }

        /** Signalled when a connection of this VFS first sleeps in its busy handler. */
        juce::WaitableEvent waiting { true };

    private:
        static BusyWaitProbe*& current()
        {
            static BusyWaitProbe* probe = nullptr;
            return probe;
        }

        static int sleepAndSignal (sqlite3_vfs*, int microseconds)
        {
            auto* probe = current();
            probe->waiting.signal();
            return probe->original->xSleep (probe->original, microseconds);
        }

        sqlite3_vfs* original = nullptr;
        sqlite3_vfs probeVfs {};

        JUCE_DECLARE_NON_COPYABLE (BusyWaitProbe)
    };

    /** The invariants every scenario must leave: a sound file, foreign keys that hold, bank and
        slot indexes 0..n-1 without gaps or ties, and every content row owned by exactly one
        preset. Returns the list of broken rules (empty when all hold). */
    inline juce::StringArray checkInvariants (const juce::File& file)
    {
        RawDb db (file, false);
        juce::StringArray broken;

        if (db.value ("PRAGMA integrity_check") != "ok")
            broken.add ("integrity_check");

        if (! db.rows ("PRAGMA foreign_key_check").isEmpty())
            broken.add ("foreign_key_check");

        if (db.value ("SELECT COUNT(*) FROM (SELECT bankindex, ROW_NUMBER() OVER (ORDER BY bankindex) - 1 AS r FROM banks) WHERE bankindex != r") != "0")
            broken.add ("bank indexes");

        if (db.value ("SELECT COUNT(*) FROM (SELECT presetindex, ROW_NUMBER() OVER (PARTITION BY bankid ORDER BY presetindex) - 1 AS r FROM presets) WHERE presetindex != r") != "0")
            broken.add ("preset indexes");

        if (db.value ("SELECT COUNT(*) FROM (SELECT contentid FROM presets WHERE contentid IS NOT NULL GROUP BY contentid HAVING COUNT(*) > 1)") != "0")
            broken.add ("shared content");

        if (db.value ("SELECT COUNT(*) FROM presetcontents WHERE contentid NOT IN (SELECT contentid FROM presets WHERE contentid IS NOT NULL)") != "0")
            broken.add ("orphan content");

        if (db.value ("SELECT COUNT(*) FROM presets WHERE contentid IS NOT NULL AND contentid NOT IN (SELECT contentid FROM presetcontents)") != "0")
            broken.add ("dangling content id");

        if (db.value ("SELECT COUNT(*) FROM presetcontents WHERE content IS NULL OR typeof(content) != 'blob'") != "0")
            broken.add ("content type");

        return broken;
    }

    inline juce::MemoryBlock blobOf (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** A content blob as the core stores it: a "setup" element in binary XML. */
    inline juce::MemoryBlock setupContent (const juce::String& marker)
    {
        juce::XmlElement setup ("setup");
        setup.setAttribute ("marker", marker);
        juce::MemoryBlock b;
        qx::PresetManager::wrapBinaryXml (setup, b);
        return b;
    }

    inline qx::PresetManager::PresetData presetData (const juce::String& name, const juce::String& marker, int flag = 0)
    {
        qx::PresetManager::PresetData d;
        d.name = name;
        d.flag = flag;
        d.content = setupContent (marker);
        d.productName = product;
        return d;
    }

    /** A temp folder with a fresh, open, writable user database. */
    struct DatabaseFixture : public ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (qx::PresetManager::createDatabaseFile (file));
            manager = std::make_unique<qx::PresetManager> (product, 0, file);
            ASSERT_TRUE (manager->open (true));
        }

        void TearDown() override
        {
            if (manager != nullptr)
                manager->close (false);

            EXPECT_EQ (checkInvariants (file).joinIntoString (", "), juce::String());
        }

        /** Adds banks with the given numbers of presets named "b<bank>p<slot>". */
        void addBanks (std::initializer_list<int> presetCounts)
        {
            for (auto count : presetCounts)
            {
                const auto b = manager->getNumBanks();
                ASSERT_TRUE (manager->insertBank (-1, "bank" + juce::String (b), {}));

                for (int p = 0; p < count; ++p)
                    ASSERT_TRUE (manager->storePreset (true, b, -1, presetData ("b" + juce::String (b) + "p" + juce::String (p), juce::String (b * 100 + p)), false));
            }
        }

        juce::StringArray presetNames (int bank) const
        {
            juce::StringArray names;

            for (int p = 0; p < manager->getNumPresets (bank); ++p)
                names.add (manager->getPresetName (bank, p));

            return names;
        }

        juce::StringArray bankNames() const
        {
            juce::StringArray names;

            for (int b = 0; b < manager->getNumBanks(); ++b)
                names.add (manager->getBankName (b));

            return names;
        }

        rxb2test::TempFolder folder;
        juce::File file = folder / "presets.db";
        std::unique_ptr<qx::PresetManager> manager;
    };
}
