// The database side of the preset manager: creation, opening, migration, repair, transactions
// and the behaviour when another connection uses the same file.

#include "tests/common/ScopedFileSizeLimit.h"
#include "tests/presets/PresetTestSupport.h"

#include <atomic>
#include <optional>
#include <thread>

using namespace presettest;
using qx::PresetManager;

namespace
{
    // Equal hashes before and after a call show that it did not change a byte of the file.
    juce::String md5Of (const juce::File& f)
    {
        return juce::MD5 (f).toHexString();
    }

    /** Builds a database file from raw SQL (old schemas, damaged rows). */
    juce::File makeDatabase (const rxb2test::TempFolder& folder, const juce::String& name, const juce::String& sql)
    {
        const auto f = folder / name;
        sqlite3* db = nullptr;
        sqlite3_open_v2 (f.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // EXPECT and not ASSERT, because googletest's ASSERT macros work only in functions that
        // return void. A failure is reported and the file is returned all the same.
        EXPECT_EQ (sqlite3_exec (db, sql.toRawUTF8(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg (db);
        sqlite3_close (db);
        return f;
    }

    // The tables as the manager now creates them, for tests that need damaged rows in an
    // up-to-date schema. Both foreign keys are deferred, so they are checked at commit and rows
    // may be written in any order before it.
    const char* const currentSchema =
        "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL,created_with_version_code INTEGER NOT NULL,allow_condition TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB NOT NULL);"
        "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER,FOREIGN KEY(bankid) REFERENCES banks(bankid) DEFERRABLE INITIALLY DEFERRED,FOREIGN KEY(contentid) REFERENCES presetcontents(contentid) DEFERRABLE INITIALLY DEFERRED);";
}

//==============================================================================
TEST (PresetDatabase, AFreshDatabaseHasTheSchemaVersionZeroAndNoRowsAndOpensWithPmDo)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "presets.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (file));

    {
        // The inner block closes this connection before the manager opens the file.
        RawDb db (file, false);
        EXPECT_EQ (db.value ("PRAGMA user_version"), "0");
        EXPECT_EQ (db.value ("SELECT COUNT(*) FROM banks"), "0");
        EXPECT_EQ (db.value ("SELECT COUNT(*) FROM presets"), "0");
        // SQLite keeps the text of the CREATE statement, so a change of spacing alone would fail
        // this comparison.
        EXPECT_EQ (db.value ("SELECT sql FROM sqlite_master WHERE name = 'banks'"),
                   "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL,created_with_version_code INTEGER NOT NULL,allow_condition TEXT NOT NULL DEFAULT '')");
    }

    PresetManager m (product, 0, file);
    Recorder r (m);
    EXPECT_FALSE (m.isOpen());
    // -1 stands for "not open", which keeps it apart from the 0 of a fresh database.
    EXPECT_EQ (m.getStoredVersionCode(), -1);
    ASSERT_TRUE (m.open (true));
    EXPECT_TRUE (m.isOpen());
    EXPECT_EQ (m.getNumBanks(), 0);
    EXPECT_EQ (m.getStoredVersionCode(), 0);
    EXPECT_EQ (r.takeCalls(), juce::StringArray ("opened"));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_do"));

    m.close (true);
    EXPECT_FALSE (m.isOpen());
    EXPECT_EQ (r.takeCalls(), juce::StringArray ("closed"));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_dc"));
    // An empty list means that no rule of the schema is broken.
    EXPECT_EQ (checkInvariants (file), juce::StringArray());
}

TEST (PresetDatabase, CreatingNeverReplacesADatabaseButTreatsAZeroByteFileAsMissing)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "presets.db";

    // Creates the file with no bytes in it, as an interrupted creation might leave it.
    ASSERT_TRUE (file.create());
    ASSERT_EQ (file.getSize(), 0);
    EXPECT_TRUE (PresetManager::isMissingDatabase (file));

    // A 0-byte file does not open (it would become an SQLite file that is no preset database).
    {
        PresetManager m (product, 0, file);
        EXPECT_FALSE (m.open (true));
        // The failed open must leave the file empty, or it would no longer count as missing and
        // could not be created below.
        EXPECT_EQ (file.getSize(), 0);
    }

    ASSERT_TRUE (PresetManager::createDatabaseFile (file));
    EXPECT_GT (file.getSize(), 0);

    {
        PresetManager m (product, 0, file);
        ASSERT_TRUE (m.open (true));
        // A bank of the user's own makes the file differ from a fresh one, so a replacement would
        // change the hash.
        ASSERT_TRUE (m.insertBank (-1, "mine", {}));
    }

    const auto before = md5Of (file);
    EXPECT_FALSE (PresetManager::createDatabaseFile (file));
    EXPECT_EQ (md5Of (file), before);

    // No temporary files are left beside it.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // This count includes hidden files, which the one before leaves out.
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// The factory copy may create the user's database but never write over one that has something in
// it.
TEST (PresetDatabase, TheFactoryCopyFillsOnlyAMissingOrEmptyUserDatabase)
{
    rxb2test::TempFolder folder;
    const auto factory = folder / "factory-presets.db";
    const auto user = folder / "presets.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (factory));
    {
        PresetManager m (product, 0, factory);
        ASSERT_TRUE (m.open (true));
        ASSERT_TRUE (m.insertBank (-1, "Factory", {}));
        ASSERT_TRUE (m.storePreset (true, 0, -1, presetData ("Slap", "1"), false));
    }

    // Without a source nothing is copied, and no empty user file may appear either.
    EXPECT_FALSE (PresetManager::copyDatabaseIfMissing (folder / "nothing.db", user));
    EXPECT_FALSE (user.exists());

    // A file of 0 bytes counts as missing here too, so the copy goes ahead.
    ASSERT_TRUE (user.create());
    ASSERT_TRUE (PresetManager::copyDatabaseIfMissing (factory, user));

    PresetManager m (product, 0, user);
    ASSERT_TRUE (m.open (true));
    EXPECT_EQ (m.getBankName (0), "Factory");
    EXPECT_EQ (m.getPresetName (0, 0), "Slap");
    // The rename sets the user's file apart from the factory one; a second copy would bring "Slap"
    // back and change the hash.
    ASSERT_TRUE (m.renamePreset (0, 0, "Mine"));
    m.close (false);

    const auto before = md5Of (user);
    EXPECT_FALSE (PresetManager::copyDatabaseIfMissing (factory, user));
    EXPECT_EQ (md5Of (user), before);
    EXPECT_EQ (checkInvariants (user), juce::StringArray());
}

TEST (PresetDatabase, FilesThatAreNoPresetDatabaseDoNotOpen)
{
    rxb2test::TempFolder folder;
    struct Case
    {
        const char* name;
        bool writable;
    };
    // Each kind of file is tried in both modes, except the missing one, which is tried writable
    // because that is the mode in which SQLite could create it.
    const Case cases[] = { { "missing", true }, { "text", true }, { "text", false }, { "otherdb", true }, { "otherdb", false } };

    (folder / "text").replaceWithText ("this is not a database, just some text that is long enough to look like a header");
    // A sound SQLite file without the preset tables: its header is fine, so the schema has to be
    // looked at.
    makeDatabase (folder, "otherdb", "CREATE TABLE t(x);");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.writable ? " writable" : " read-only"));
        PresetManager m (product, 0, folder / c.name);
        Recorder r (m);
        EXPECT_FALSE (m.open (c.writable));
        EXPECT_FALSE (m.isOpen());
        EXPECT_EQ (m.getNumBanks(), 0);
        // A failed open sends no pm_do, so nobody is told about a database that is not there.
        EXPECT_EQ (r.takeMessages(), juce::StringArray());
    }
}

TEST (PresetDatabase, AWritableOpenOfAFileThatTakesNoWritesFailsAndAReadOnlyOpenWorks)
{
    // Two files that take no writes: a read-only one (root writes it all the same, so that case
    // runs for other users only) and one on a full disk, which a file-size limit makes for root
    // too.
    for (const auto readOnly : { true, false })
    {
        SCOPED_TRACE (readOnly ? "a read-only file" : "a full disk");
        rxb2test::TempFolder folder;
        const auto file = folder / "presets.db";
        ASSERT_TRUE (PresetManager::createDatabaseFile (file));

        PresetManager m (product, 0, file);

        if (readOnly)
        {
            ASSERT_TRUE (file.setReadOnly (true));
            if (file.hasWriteAccess())
                continue; // a user that ignores file permissions
        }

        // Held in an optional so that the limit applies to the second round alone and can be
        // lifted before the folder is cleaned up.
        std::optional<rxb2test::ScopedFileSizeLimit> full;
        if (! readOnly)
            full.emplace (16);

        // A writable open has to find out at once that the file takes no writes, and not leave
        // that to the first change.
        EXPECT_FALSE (m.open (true));
        EXPECT_TRUE (m.open (false));
        EXPECT_FALSE (m.insertBank (-1, "x", {}));
        // -1 reports a failure; 0 would mean that there was nothing new to import.
        EXPECT_EQ (m.importNewFactoryBanks (m), -1);
        m.close (false);
        // The manager is closed before the limit is lifted and write access restored, so it never
        // sees the file become writable.
        full.reset();
        file.setReadOnly (false);
    }
}

TEST (PresetDatabase, AWritableOpenFailsWhileAnotherWriterHoldsTheFileAndAReadOnlyOpenWorks)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "presets.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (file));

    RawDb other (file);
    // BEGIN IMMEDIATE takes SQLite's write lock at once. Others can still read but not write,
    // which is why the two opens below differ.
    ASSERT_TRUE (other.exec ("BEGIN IMMEDIATE"));

    PresetManager m (product, 0, file);
    // Without the short time-out the failing open would wait for the full default time.
    m.setBusyTimeoutMs (kShortBusyTimeoutMs);
    EXPECT_FALSE (m.open (true));
    EXPECT_FALSE (m.isOpen());
    EXPECT_TRUE (m.open (false));
    // The manager is open for reading only, so it refuses the change whether or not the lock is
    // held.
    EXPECT_FALSE (m.insertBank (-1, "x", {}));
    m.close (false);

    ASSERT_TRUE (other.exec ("COMMIT"));
    // The same manager opens once the lock is gone, so the failed attempt left nothing behind.
    EXPECT_TRUE (m.open (true));
}

TEST (PresetDatabase, AnOldBanksTableGainsTheVersionColumnReading65541)
{
    rxb2test::TempFolder folder;
    // The banks table lacks both the version column and the allow condition, and the presets table
    // has no foreign keys.
    const auto file = makeDatabase (folder, "old.db",
                                    "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL);"
                                    "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB NOT NULL);"
                                    "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER);"
                                    "INSERT INTO banks VALUES (1, 0, 'Old one'), (2, 1, 'Old two');");

    {
        // Read-only: the migration cannot run, and the load fails with it.
        PresetManager m (product, 0, file);
        // The file is opened read-only first, while it still has the old schema; after the
        // writable open below there would be nothing left to migrate.
        EXPECT_FALSE (m.open (false));
    }

    PresetManager m (product, 0, file);
    ASSERT_TRUE (m.open (true));
    ASSERT_EQ (m.getNumBanks(), 2);
    // Rows that never had a version all get 65541, and the allow condition becomes an empty text.
    EXPECT_EQ (m.getBankCreatedWithVersionCode (0), 65541);
    EXPECT_EQ (m.getBankCreatedWithVersionCode (1), 65541);
    EXPECT_EQ (m.getBankAllowCondition (1), "");

    RawDb db (file, false);
    // Read from the file and not from the manager, to show that the columns were really added and
    // that the version is stored as an integer, not as text.
    EXPECT_EQ (db.rows ("SELECT created_with_version_code, typeof(created_with_version_code), allow_condition FROM banks ORDER BY bankid"),
               juce::StringArray ({ "65541|integer|", "65541|integer|" }));
}

// Two banks may claim the same index in a damaged file. The lower id then comes first, so the
// order is the same at every open.
TEST (PresetDatabase, TiedBankIndexesLoadInIdOrderAndAreRenumberedInTheFile)
{
    rxb2test::TempFolder folder;
    // Sorted by index and then by id: three (0, id 3), seven (0, id 7), five (4, id 5).
    const auto file = makeDatabase (folder, "tied.db", juce::String (currentSchema) + "INSERT INTO banks VALUES (7, 0, 'seven', 65541, ''), (3, 0, 'three', 65541, ''), (5, 4, 'five', 65541, '');");

    {
        PresetManager m (product, 0, file);
        ASSERT_TRUE (m.open (false));
        EXPECT_EQ (m.getBankName (0), "three");
        EXPECT_EQ (m.getBankName (1), "seven");
        EXPECT_EQ (m.getBankName (2), "five");
    }
    // The read-only open sorted its own copy alone; the tie and the gap are still in the file.
    EXPECT_EQ (RawDb (file).rows ("SELECT bankid, bankindex FROM banks ORDER BY bankid"), juce::StringArray ({ "3|0", "5|4", "7|0" }));

    PresetManager m (product, 0, file);
    ASSERT_TRUE (m.open (true));
    // The writable open closes the gap and splits the tie: three gets 0, seven gets 1 and five
    // gets 2. The rows are listed by id, so they do not appear in index order.
    EXPECT_EQ (RawDb (file).rows ("SELECT bankid, bankindex FROM banks ORDER BY bankid"), juce::StringArray ({ "3|0", "5|2", "7|1" }));
    m.close (false);
    EXPECT_EQ (checkInvariants (file), juce::StringArray());
}

TEST (PresetDatabase, ARowWithoutContentIsAnEmptySlotWhateverNameItHolds)
{
    rxb2test::TempFolder folder;
    // Preset 1 has a name and a flag but no content id; preset 2 has all three.
    const auto file = makeDatabase (folder, "nullcontent.db", juce::String (currentSchema) + "INSERT INTO banks VALUES (1, 0, 'b', 65541, '');"
                                                                                             "INSERT INTO presetcontents VALUES (1, x'00');"
                                                                                             "INSERT INTO presets VALUES (1, 1, 0, 'ghost', 9, NULL), (2, 1, 1, 'real', 4, 1);");

    PresetManager m (product, 0, file);
    ASSERT_TRUE (m.open (true));
    ASSERT_EQ (m.getNumPresets (0), 2);
    EXPECT_TRUE (m.isPresetEmpty (0, 0));
    // The content id alone decides. The leftover name "ghost" and flag 9 are hidden, so an empty
    // slot always looks the same.
    EXPECT_EQ (m.getPresetName (0, 0), "");
    EXPECT_EQ (m.getPresetFlag (0, 0), 0);
    EXPECT_FALSE (m.isPresetEmpty (0, 1));
    EXPECT_EQ (m.getPresetName (0, 1), "real");
    EXPECT_EQ (m.getPresetFlag (0, 1), 4);
}

TEST (PresetDatabase, FixedSizeBanksAreRepairedWhenWritableAndRefusedWhenReadOnly)
{
    rxb2test::TempFolder folder;
    juce::String rows;

    // Bank 1: every index 0..127 except 5, and a second row at index 3 (read later, id 1000).
    for (int i = 0; i < 128; ++i)
        if (i != 5)
            rows << "INSERT INTO presets VALUES (" << (i + 1) << ", 1, " << i << ", 'p" << i << "', 0, NULL);";

    // This duplicate is the one with content, yet it loses to the row that is read first, so the
    // choice depends on the order and not on what a row holds.
    rows << "INSERT INTO presetcontents VALUES (50, x'01');"
            "INSERT INTO presets VALUES (1000, 1, 3, 'duplicate', 0, 50);";

    // Both files get the same damage, so the refused read-only open and the repair each start from
    // an untouched file.
    const auto sql = juce::String (currentSchema) + "INSERT INTO banks VALUES (1, 0, 'fixed', 65541, '');" + rows;
    const auto readOnlyFile = makeDatabase (folder, "ro.db", sql);
    const auto file = makeDatabase (folder, "rw.db", sql);

    {
        // There are 127 rows plus the duplicate, which makes 128. The number of rows is right
        // although slot 5 is missing, so the check has to look at each index.
        PresetManager m (product, 128, readOnlyFile);
        EXPECT_FALSE (m.open (false));
    }

    PresetManager m (product, 128, file);
    ASSERT_TRUE (m.open (true));
    EXPECT_EQ (m.getNumPresets (0), 128);

    RawDb db (file, false);
    EXPECT_EQ (db.value ("SELECT COUNT(*) FROM presets WHERE presetindex = 5"), "1");
    // Ids are index + 1, so index 3 belongs to id 4; the later row with id 1000 was deleted.
    EXPECT_EQ (db.rows ("SELECT presetid FROM presets WHERE presetindex = 3"), juce::StringArray ("4"));
    // One row was removed at index 3 and one added at index 5, so the total stays at 128.
    EXPECT_EQ (db.value ("SELECT COUNT(*) FROM presets"), "128");
    EXPECT_EQ (checkInvariants (file), juce::StringArray());

    // Once repaired, the read-only open accepts it.
    m.close (false);
    PresetManager readOnly (product, 128, file);
    EXPECT_TRUE (readOnly.open (false));
}

TEST (PresetDatabase, VariableSizeBanksWithGapsLoadInOrderAndAreRenumbered)
{
    rxb2test::TempFolder folder;
    // The index 2000000000 may serve for sorting only, as a list sized by it would need two
    // billion entries. The last row names a bank that does not exist, which the raw connection
    // accepts because it does not enforce foreign keys.
    const auto file = makeDatabase (folder, "gaps.db", juce::String (currentSchema) + "INSERT INTO banks VALUES (1, 0, 'b', 65541, '');"
                                                                                      "INSERT INTO presetcontents VALUES (1, x'01'), (2, x'02'), (3, x'03');"
                                                                                      "INSERT INTO presets VALUES (1, 1, 7, 'c', 0, 3), (2, 1, 0, 'a', 0, 1), (3, 1, 2000000000, 'd', 0, 2);"
                                                                                      "INSERT INTO presets VALUES (4, 99, 0, 'no bank', 0, NULL);");

    PresetManager m (product, 0, file);
    ASSERT_TRUE (m.open (true));
    // Three and not four: the row of the unknown bank 99 is not loaded into bank 0.
    ASSERT_EQ (m.getNumPresets (0), 3);
    EXPECT_EQ (m.getPresetName (0, 0), "a");
    EXPECT_EQ (m.getPresetName (0, 1), "c");
    EXPECT_EQ (m.getPresetName (0, 2), "d");
    // Order 0, 7, 2000000000 becomes 0, 1, 2, and the presets keep their ids.
    EXPECT_EQ (RawDb (file).rows ("SELECT presetid, presetindex FROM presets WHERE bankid = 1 ORDER BY presetindex"),
               juce::StringArray ({ "2|0", "1|1", "3|2" }));
}

TEST (PresetDatabase, SaveCopyToWritesACompleteDatabase)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "presets.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (file));
    PresetManager m (product, 0, file);
    ASSERT_TRUE (m.open (true));
    ASSERT_TRUE (m.insertBank (-1, "b", {}));
    ASSERT_TRUE (m.storePreset (true, 0, -1, presetData ("x", "1"), false));

    const auto copy = folder / "copy.db";
    // The target already exists with other content, so the copy has to replace it and not write
    // into it.
    copy.replaceWithText ("old");
    ASSERT_TRUE (m.saveCopyTo (copy));

    PresetManager c (product, 0, copy);
    // The copy is opened while the original is still open, so it must stand on its own.
    ASSERT_TRUE (c.open (false));
    EXPECT_EQ (c.getPresetName (0, 0), "x");
}

//==============================================================================
TEST_F (DatabaseFixture, EmptyContentIsStoredAsAnEmptyBlobOfItsOwn)
{
    // A bank without presets, so the two insertions below become slots 0 and 1.
    addBanks ({ 0 });
    PresetManager::PresetData empty;
    empty.name = "nothing";
    empty.productName = product;

    ASSERT_TRUE (manager->storePreset (true, 0, -1, empty, false));
    ASSERT_TRUE (manager->storePreset (true, 0, -1, empty, false));
    // Replacing with nothing goes down the same path as storing nothing, and must also end in a
    // blob of length 0.
    ASSERT_TRUE (manager->replacePresetContent (0, 1, {}));

    // A slot is empty when it has no content row, not when its content has no bytes.
    EXPECT_FALSE (manager->isPresetEmpty (0, 0));
    EXPECT_FALSE (manager->isPresetEmpty (0, 1));

    RawDb db (file, false);
    // SQLite turns a blob bound from a null pointer into NULL, which the NOT NULL column would
    // refuse, so an empty block needs care when it is bound. Two rows show that the presets do not
    // share one.
    EXPECT_EQ (db.rows ("SELECT typeof(content), length(content) FROM presetcontents"), juce::StringArray ({ "blob|0", "blob|0" }));
}

TEST_F (DatabaseFixture, NamesAreStoredVerbatim)
{
    // Quotes, a doubled quote, a parameter marker, a line break and an empty name would each be
    // changed or break the statement if names were pasted into the SQL text.
    const juce::String names[] = { "x'); DROP TABLE banks;--", "O''Brien", "O'Brien", "\"quoted\"", "?1", "Ünïcødé ✓", "", "a\nb" };

    // Bank 0 takes all the presets; the named banks follow it, hence the i + 1 below.
    addBanks ({ 0 });

    for (const auto& n : names)
    {
        SCOPED_TRACE (n);
        ASSERT_TRUE (manager->insertBank (-1, n, n));
        ASSERT_TRUE (manager->storePreset (true, 0, -1, presetData (n, n), false));
    }

    // Makes the comparisons below use what the file holds and not what the manager still has in
    // memory.
    ASSERT_TRUE (manager->reload());

    for (int i = 0; i < (int) std::size (names); ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (manager->getBankName (i + 1), names[i]);
        EXPECT_EQ (manager->getBankAllowCondition (i + 1), names[i]);
        EXPECT_EQ (manager->getPresetName (0, i), names[i]);
    }

    // Eight names and the first bank make nine rows, so the DROP TABLE in the first name was
    // stored as text and never ran.
    EXPECT_EQ (RawDb (file).value ("SELECT COUNT(*) FROM banks"), juce::String ((int) std::size (names) + 1));
    EXPECT_EQ (RawDb (file).value ("SELECT typeof(name) FROM presets LIMIT 1"), "text");
}

TEST_F (DatabaseFixture, AFailingStatementRollsBackTheWholeChangeAndSendsNothing)
{
    addBanks ({ 3 });
    Recorder r (*manager);
    // Whole rows are compared, so a shifted index would show even if the names still looked right.
    const auto before = RawDb (file).rows ("SELECT * FROM presets ORDER BY presetid");

    // The third statement of an insertion (the content row) fails: the index shift before it
    // must not survive.
    ASSERT_TRUE (RawDb (file).exec ("CREATE TRIGGER fail BEFORE INSERT ON presetcontents BEGIN SELECT RAISE(ABORT, 'full'); END"));
    // The trigger changed the schema from outside. Reloading first makes sure that the trigger
    // causes the failure, not a cache that is out of date.
    ASSERT_TRUE (manager->reload());

    // Inserting at 0 first moves three rows up by one, and these updates succeed before the
    // content row fails.
    EXPECT_FALSE (manager->storePreset (true, 0, 0, presetData ("new", "n"), true));
    EXPECT_EQ (RawDb (file).rows ("SELECT * FROM presets ORDER BY presetid"), before);
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "b0p0", "b0p1", "b0p2" }));
    // Listeners are told only after a successful commit, so a failed change leaves no trace with
    // them.
    EXPECT_EQ (r.takeCalls(), juce::StringArray());
    EXPECT_EQ (r.takeMessages(), juce::StringArray());

    ASSERT_TRUE (RawDb (file).exec ("DROP TRIGGER fail"));
    ASSERT_TRUE (manager->reload());
    // The same call now succeeds, so the trigger was the only cause of the failure and no
    // transaction was left open.
    EXPECT_TRUE (manager->storePreset (true, 0, 0, presetData ("new", "n"), true));
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "new", "b0p0", "b0p1", "b0p2" }));
}

TEST_F (DatabaseFixture, AFailedCommitRollsBackAndTheNextChangeCommits)
{
    addBanks ({ 2 });
    Recorder r (*manager);

    // A deferred foreign key that every rename breaks: the statements succeed, the commit fails.
    RawDb other (file);
    // Each rename writes an audit row that points into an empty table. The check waits for the
    // commit, so this works because the manager's connection enforces foreign keys.
    ASSERT_TRUE (other.exec ("CREATE TABLE audit(presetid INTEGER REFERENCES nowhere(id) DEFERRABLE INITIALLY DEFERRED);"
                             "CREATE TABLE nowhere(id INTEGER PRIMARY KEY);"
                             "CREATE TRIGGER audit AFTER UPDATE OF name ON presets BEGIN INSERT INTO audit VALUES (NEW.presetid); END"));
    ASSERT_TRUE (manager->reload());

    EXPECT_FALSE (manager->renamePreset (0, 1, "renamed"));
    // The new name must not stay in the cache when the commit fails, or the manager and the file
    // would disagree.
    EXPECT_EQ (manager->getPresetName (0, 1), "b0p1");
    EXPECT_EQ (other.value ("SELECT name FROM presets WHERE presetindex = 1"), "b0p1");
    EXPECT_EQ (r.takeCalls(), juce::StringArray());
    EXPECT_EQ (r.takeMessages(), juce::StringArray());

    // No transaction is left open: another connection can write, and so can the manager.
    ASSERT_TRUE (other.exec ("DROP TRIGGER audit"));
    ASSERT_TRUE (manager->reload());
    EXPECT_TRUE (manager->renamePreset (0, 1, "renamed"));
    EXPECT_EQ (other.value ("SELECT name FROM presets WHERE presetindex = 1"), "renamed");
    // One message for the one change that was committed, with the bank and the preset index; the
    // failed attempt adds none.
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_ph;0;1"));
}

TEST_F (DatabaseFixture, AChangeWhileAnotherConnectionHoldsTheLockFailsCleanlyThenTheNextCommits)
{
    addBanks ({ 2 });
    Recorder r (*manager);

    RawDb other (file);
    // Takes the write lock without changing anything, so the manager's cache stays valid and the
    // lock is the only obstacle.
    ASSERT_TRUE (other.exec ("BEGIN IMMEDIATE"));

    manager->setBusyTimeoutMs (kShortBusyTimeoutMs);
    EXPECT_FALSE (manager->renamePreset (0, 0, "blocked"));
    // The name in memory is still the one in the file, so the caller can simply try again.
    EXPECT_EQ (manager->getPresetName (0, 0), "b0p0");
    EXPECT_EQ (r.takeMessages(), juce::StringArray());

    ASSERT_TRUE (other.exec ("COMMIT"));
    EXPECT_TRUE (manager->renamePreset (0, 0, "free"));
    EXPECT_EQ (other.value ("SELECT name FROM presets WHERE presetindex = 0"), "free");
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_ph;0;0"));
}

TEST_F (DatabaseFixture, AChangeWaitsForALockThatIsReleasedWithinTheBusyTimeout)
{
    addBanks ({ 1 });
    EXPECT_EQ (manager->getBusyTimeoutMs(), PresetManager::defaultBusyTimeoutMs);

    // Reopened through the probe, which tells the releaser once the change is waiting. The time-out
    // is long enough that only the release can end that wait.
    BusyWaitProbe probe;
    // The probe can follow only a connection opened after it, so the fixture's open one is closed
    // and opened again.
    manager->close (false);
    ASSERT_TRUE (manager->open (true));
    // Ten minutes: if the lock were never released, the test would hang rather than pass by a
    // time-out.
    manager->setBusyTimeoutMs (600000);

    RawDb other (file);
    ASSERT_TRUE (other.exec ("BEGIN IMMEDIATE"));

    // Both flags are shared between the two threads, hence atomic.
    std::atomic<bool> changeReturned { false }, releasedWhileTheChangeWaited { false };
    std::thread releaser ([&]
                          {
        probe.waiting.wait();
        // The flag is read before the COMMIT. Read after it, the change might already have
        // finished and the result would prove nothing.
        releasedWhileTheChangeWaited = ! changeReturned.load();
        // The change takes a shared lock for each attempt: a commit that meets one is retried.
        while (! other.exec ("COMMIT"))
            std::this_thread::yield(); });

    // Runs on this thread and blocks until the releaser has committed.
    EXPECT_TRUE (manager->renamePreset (0, 0, "after wait"));
    // Set before the signal below: if the change never waited, the releaser wakes to find it true
    // and the check after the join fails.
    changeReturned = true;
    probe.waiting.signal(); // a change that never waited must not leave the releaser hanging
    // The releaser uses the other connection and the flags, so it must have ended before they are
    // read here or destroyed.
    releaser.join();
    EXPECT_TRUE (releasedWhileTheChangeWaited.load());
    EXPECT_EQ (other.value ("SELECT name FROM presets"), "after wait");
}

TEST_F (DatabaseFixture, AChangeAfterAnotherProcessChangedTheFileReloadsTheCacheAndFindsItsPresetAgain)
{
    addBanks ({ 3 });

    // A second manager on the same file stands for another host.
    PresetManager second (product, 0, file);
    ASSERT_TRUE (second.open (true));
    // In the file b0p1 is now at 0 and b0p2 at 1, while the first manager's cache still has all
    // three presets in their old places.
    ASSERT_TRUE (second.deletePreset (0, 0, true, true));

    Recorder r (*manager);
    // Slot 1 now names another row in the file: the change goes to the preset the caller saw
    // there (b0p1, now at 0), never to the row that took its place.
    EXPECT_TRUE (manager->renamePreset (0, 1, "seen"));
    // The reload is announced before the change, so listeners already have the new list when they
    // get the new index 0.
    EXPECT_EQ (r.takeCalls(), juce::StringArray ({ "opened", "presetHeaderChanged 0 0" }));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ({ "pm_do", "pm_ph;0;0" }));
    EXPECT_EQ (presetNames (0), juce::StringArray ({ "seen", "b0p2" }));

    // A change whose preset the other host deleted is refused; nothing else is touched.
    ASSERT_TRUE (second.reload());
    ASSERT_TRUE (second.deletePreset (0, 1, true, true));
    // The cache still shows b0p2 in slot 1, but its row is gone. The change must not fall on some
    // other preset instead.
    EXPECT_FALSE (manager->renamePreset (0, 1, "gone"));
    // The cache was reloaded, so "opened" is sent although the change itself was refused.
    EXPECT_EQ (r.takeCalls(), juce::StringArray ("opened"));
    EXPECT_EQ (presetNames (0), juce::StringArray ("seen"));

    EXPECT_TRUE (manager->renamePreset (0, 0, "fresh"));
    // The second manager notices the rename only when it reads the file again.
    ASSERT_TRUE (second.reload());
    EXPECT_EQ (second.getPresetName (0, 0), "fresh");
}

TEST (PresetDatabase, ADamagedFileIsRefusedOrReadWithoutHarm)
{
    rxb2test::TempFolder folder;
    const auto good = folder / "good.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (good));
    {
        PresetManager m (product, 0, good);
        ASSERT_TRUE (m.open (true));
        ASSERT_TRUE (m.insertBank (-1, "b", {}));
        // Forty presets with long contents spread the database over many pages, so the damage
        // below hits tables as well as contents.
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE (m.storePreset (true, 0, -1, presetData ("p" + juce::String (i), juce::String::repeatedString ("x", 300)), false));
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    // The fixed seed gives the same garbage in every run, so a failure can be repeated.
    juce::Random random (42);

    // Garbage over every page but the first in turn, and a file cut short.
    for (size_t offset = 1024; offset < bytes.getSize(); offset += 1024)
    {
        SCOPED_TRACE ((int) offset);
        // Starts from the good bytes each time, so every file has damage in one place only.
        auto damaged = bytes;
        // Overwrites the first 512 bytes of the block, and jmin keeps the last round within the
        // file.
        for (size_t i = offset; i < juce::jmin (damaged.getSize(), offset + 512); ++i)
            damaged[i] = (char) random.nextInt (256);

        const auto f = folder / ("damaged" + juce::String ((int) offset) + ".db");
        ASSERT_TRUE (f.replaceWithData (damaged.getData(), damaged.getSize()));

        PresetManager m (product, 0, f);
        // Either result of the open is accepted. What counts is that reading every preset of a
        // damaged file ends without a crash.
        if (m.open (false))
            for (int p = 0; p < m.getNumPresets (0); ++p)
                m.createPresetXml (0, p, true);
    }

    const auto cut = folder / "cut.db";
    // A third of the bytes remains, so the header promises more pages than the file has.
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 3));
    PresetManager m (product, 0, cut);
    // Opened for writing this time, so that a change is tried on the cut file too; its result is
    // left open.
    if (m.open (true))
        m.storePreset (true, 0, -1, presetData ("after cut", "x"), true);
}
