/*
 * Keeps banks of presets in an SQLite file and answers listing queries from an in-memory cache,
 * while preset content is read from the file on demand. Opening checks that the file answers, adds
 * missing columns, repairs fixed-size banks and loads the cache before listeners are told. A
 * reload builds a complete new cache inside one transaction and swaps it in only after the commit.
 * Listing getters take the read lock and go through bankAt and presetAt, which rely on the
 * caller's lock. New and copied files are built under a temporary name and moved into place once
 * complete.
 */
#include "presets/database/PresetManager.h"

#include <sqlite3.h>

#include <cerrno>
#include <unistd.h>

// juce::ListenerList links a stack iterator into the list while it calls the listeners (that is
// what makes removal during a call safe); GCC 12 reports that as a dangling pointer.
#if defined(__GNUC__) && ! defined(__clang__) && __GNUC__ >= 12
#    pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace qx
{

    namespace
    {
        // The schema of a fresh database, run in this order.
        const char* const schemaStatements[] = {
            "PRAGMA foreign_keys = 1",
            "PRAGMA user_version = 0",
            "CREATE TABLE banks(bankid INTEGER PRIMARY KEY,bankindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL,created_with_version_code INTEGER NOT NULL,allow_condition TEXT NOT NULL DEFAULT '')",
            "CREATE TABLE presetcontents(contentid INTEGER PRIMARY KEY,content BLOB NOT NULL)",
            "CREATE TABLE presets(presetid INTEGER PRIMARY KEY,bankid INTEGER NOT NULL,presetindex INTEGER NOT NULL,name VARCHAR(255) NOT NULL,flag INTEGER DEFAULT 0,contentid INTEGER,FOREIGN KEY(bankid) REFERENCES banks(bankid) DEFERRABLE INITIALLY DEFERRED,FOREIGN KEY(contentid) REFERENCES presetcontents(contentid) DEFERRABLE INITIALLY DEFERRED)"
        };

        // Getters that return a reference need an object that outlives the call when there is no
        // row to refer to; this static string is that object.
        const juce::String& emptyString()
        {
            static const juce::String empty;
            return empty;
        }

        /** Moves a finished temporary database into place. A missing target is created with link(),
        which refuses to replace a file that appeared meanwhile (another host starting at the same
        time); a 0-byte target is replaced by rename(). Both are atomic: the target is either the
        old file or the complete new one. */
        bool installTemporaryFile (const juce::File& temp, const juce::File& target)
        {
            // Checked again here because building the temporary file takes time, and another
            // process may have finished a database at the target since the caller's own check.
            if (! PresetManager::isMissingDatabase (target))
                return false;

            const auto* from = temp.getFullPathName().toRawUTF8();
            const auto* to = target.getFullPathName().toRawUTF8();

            if (! target.exists())
            {
                if (::link (from, to) == 0)
                {
                    ::unlink (from);
                    // The data now has two names, so removing the temporary one leaves the target
                    // complete.
                    return true;
                }

                if (errno == EEXIST)
                    return false;

                // File systems without hard links: fall back to a rename, after checking again.
                if (target.exists())
                    return false;
            }

            // Reached for a 0-byte target, which link() would refuse because the name exists, and
            // for a missing target on a file system where link() failed.
            return ::rename (from, to) == 0;
        }

        /** Copies the "main" database of `source` into a new file with SQLite's online backup, in
        one step of all pages. True when the copy finished without error. */
        bool backupInto (sqlite3* source, const juce::File& destination)
        {
            sqlite::Connection target;

            if (target.open (destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) != SQLITE_OK)
                return false;

            // A null result means that the backup could not start; there is then no handle to
            // finish.
            auto* backup = sqlite3_backup_init (target.get(), "main", source, "main");

            if (backup == nullptr)
                return false;

            const auto stepResult = sqlite3_backup_step (backup, -1);
            // Finishing is needed after a failed step too, since it releases the backup handle.
            // Errors of the copy are left on the target connection, which is why its error code is
            // read next and before the close.
            sqlite3_backup_finish (backup);
            const auto code = sqlite3_errcode (target.get());
            // Three things must hold: all pages were copied (SQLITE_DONE, not merely SQLITE_OK),
            // the target reports no error, and it closed cleanly, so that the file can be moved
            // afterwards.
            return stepResult == SQLITE_DONE && code == SQLITE_OK && target.close() == SQLITE_OK;
        }
    }

    //==============================================================================
    PresetManager::PresetManager (const juce::String& product, int perBank, const juce::File& database)
        : productName (product), presetsPerBank (juce::jmax (0, perBank)), databaseFile (database)
    {
    }

    // Closes with notification, so listeners still registered hear presetManagerClosed if a
    // database was open.
    PresetManager::~PresetManager()
    {
        close (true);
    }

    //==============================================================================
    bool PresetManager::isMissingDatabase (const juce::File& file)
    {
        // A directory also counts as missing here, because existsAsFile() is false for it;
        // createDatabaseFile therefore tests for directories separately.
        return ! file.existsAsFile() || file.getSize() == 0;
    }

    // Builds the empty schema in a hidden temporary file and installs it. False can also mean that
    // another process put a database there first, in which case that file is left as it is.
    bool PresetManager::createDatabaseFile (const juce::File& file)
    {
        if (! isMissingDatabase (file) || file.isDirectory())
            return false;

        // The temporary file sits in the target's own folder, so the later link or rename stays
        // within one file system.
        juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
        const auto& tempFile = temp.getFile();

        {
            sqlite::Connection db;

            if (db.open (tempFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) != SQLITE_OK)
                return false;

            if (! sqlite::execute (db.get(), schemaStatements[0]))
                return false;

            sqlite::Transaction tx (db.get(), true);

            if (! tx.isActive())
                return false;

            for (size_t i = 1; i < std::size (schemaStatements); ++i)
                if (! sqlite::execute (db.get(), schemaStatements[i]))
                    return false;

            // The connection must be closed before the file is moved; a failed commit or close
            // leaves the target untouched.
            if (! tx.commit() || db.close() != SQLITE_OK)
                return false;
        }

        return installTemporaryFile (tempFile, file);
    }

    // Never replaces a database that has content. The copy goes through SQLite's backup rather
    // than a plain file copy, so it is consistent even while another connection is using the
    // source.
    bool PresetManager::copyDatabaseIfMissing (const juce::File& source, const juce::File& target)
    {
        if (! isMissingDatabase (target) || isMissingDatabase (source))
            return false;

        sqlite::Connection src;

        if (src.open (source, SQLITE_OPEN_READONLY) != SQLITE_OK)
            return false;

        // This function has no instance to take a timeout from, so the default applies while
        // another program holds a lock on the source.
        sqlite3_busy_timeout (src.get(), defaultBusyTimeoutMs);

        juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

        if (! backupInto (src.get(), temp.getFile()))
            return false;

        return installTemporaryFile (temp.getFile(), target);
    }

    // Exports the open database. Unlike copyDatabaseIfMissing it replaces an existing target, but
    // only after the backup into the temporary file has succeeded. The manager's own file is
    // refused as a target.
    bool PresetManager::saveCopyTo (const juce::File& file)
    {
        if (! isOpen() || file == databaseFile)
            return false;

        juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);

        if (! backupInto (connection.get(), temp.getFile()))
            return false;

        return temp.overwriteTargetFileWithTemporary();
    }

    //==============================================================================
    bool PresetManager::open (bool shouldBeWritable)
    {
        // Held until the function returns, so readers on other threads wait through the checks,
        // the repair and the load, and also while the listeners are called.
        const juce::ScopedWriteLock sl (lock);

        // A 0-byte file counts as missing; opening it would turn it into an empty SQLite file that
        // is no preset database and is no longer recognised as missing.
        if (isMissingDatabase (databaseFile)
            || connection.open (databaseFile, shouldBeWritable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) != SQLITE_OK)
        {
            close (false);
            return false;
        }

        // Set before the first query, so that the checks below already wait for a lock held
        // elsewhere instead of failing at once.
        sqlite3_busy_timeout (connection.get(), busyTimeoutMs);

        writable = shouldBeWritable;
        // Forgets the code of a previously opened file; otherwise the next call would return it
        // without touching this one.
        storedVersionCode = -1;

        // SQLite opens lazily, so a file that is no database is noticed only by the first real
        // read, which is this one.
        if (getStoredVersionCode() < 0)
        {
            close (false);
            return false;
        }

        if (writable)
        {
            // SQLite may fall back to read-only access when a file cannot be opened for writing,
            // so a successful open alone does not prove write permission.
            if (databaseFile.existsAsFile() && ! databaseFile.hasWriteAccess())
            {
                close (false);
                return false;
            }

            // Writing the code back unchanged proves that the file takes writes (read-only file
            // systems, a lock held by another writer).
            const auto code = readStoredVersionCode();

            if (code < 0 || ! setStoredVersionCode (code))
            {
                close (false);
                return false;
            }
        }

        // Must come before the load, whose bank query names both columns that this step may add.
        // The result is not needed here: if a column is still absent, that query fails and so does
        // the opening.
        migrateSchema();

        // Runs before the load so that the cache sees banks with one row per slot. On a read-only
        // database it only checks, and a bank that would need repair makes the opening fail.
        if (presetsPerBank > 0 && ! repairFixedSizeBanks())
        {
            close (false);
            return false;
        }

        // SQLite keeps this setting per connection, not in the file, so it is switched on again at
        // each opening.
        sqlite::execute (connection.get(), "PRAGMA foreign_keys = 1");

        // The cache is filled before anyone is told, so a listener can query banks and presets
        // from within its callback.
        if (! reloadLocked())
        {
            close (false);
            return false;
        }

        return tellOpened();
    }

    // Tells both kinds of observers that the contents are new. Returning true lets callers end
    // with it as their success value.
    bool PresetManager::tellOpened()
    {
        sendActionMessage ("pm_do");
        listeners.call ([this] (Listener& l)
                        { l.presetManagerOpened (*this); });
        return true;
    }

    // Returns 0 when nothing was open. The cache is not cleared: bankAt and getNumBanks test the
    // connection first, so old rows are not visible, and the next load still finds the old allowed
    // flags in it.
    int PresetManager::close (bool notify)
    {
        writable = false;

        if (! connection.isOpen())
            return 0;

        const auto rc = connection.close();

        // Listeners are called after the connection is closed, so isOpen() is already false inside
        // presetManagerClosed.
        if (notify)
        {
            sendActionMessage ("pm_dc");
            listeners.call ([this] (Listener& l)
                            { l.presetManagerClosed (*this); });
            return 0;
        }

        return rc;
    }

    void PresetManager::setBusyTimeoutMs (int milliseconds)
    {
        const juce::ScopedWriteLock sl (lock);
        // Remembered even while closed, because open() applies it to the next connection.
        busyTimeoutMs = milliseconds;

        if (connection.isOpen())
            sqlite3_busy_timeout (connection.get(), busyTimeoutMs);
    }

    int PresetManager::getBusyTimeoutMs() const
    {
        const juce::ScopedReadLock sl (lock);
        return busyTimeoutMs;
    }

    bool PresetManager::isOpen() const
    {
        const juce::ScopedReadLock sl (lock);
        return connection.isOpen();
    }

    bool PresetManager::isWritable() const
    {
        const juce::ScopedReadLock sl (lock);
        return connection.isOpen() && writable;
    }

    //==============================================================================
    int PresetManager::getStoredVersionCode()
    {
        // A write lock although this looks like a read, because the first call after a load or an
        // opening fills the cached code.
        const juce::ScopedWriteLock sl (lock);

        if (! connection.isOpen())
            return -1;

        if (storedVersionCode < 0)
            storedVersionCode = readStoredVersionCode();

        return storedVersionCode;
    }

    // Reads the file itself, past the cached code; -1 stands for a failed query.
    int PresetManager::readStoredVersionCode() const
    {
        juce::int64 code = -1;

        if (! sqlite::queryInt64 (connection.get(), "PRAGMA user_version;", code))
            return -1;

        return (int) code;
    }

    bool PresetManager::setStoredVersionCode (int code)
    {
        // A PRAGMA takes no parameters; the code is our own integer, never outside text.
        const auto sql = "PRAGMA user_version = " + juce::String (code);
        return sqlite::execute (connection.get(), sql.toRawUTF8());
    }

    // Only prepares the statement and never steps it: SQLite rejects a query naming an unknown
    // column at that point. The names are pasted into the text, so callers pass literals only.
    bool PresetManager::hasColumn (sqlite3* db, const char* table, const char* column)
    {
        const auto sql = juce::String ("SELECT ") + column + " FROM " + table;
        sqlite::Statement s (db, sql.toRawUTF8());
        return s.isValid();
    }

    // Gives -1 when the query fails, which refreshFromFile treats as no change.
    juce::int64 PresetManager::readDataVersion() const
    {
        juce::int64 v = -1;
        sqlite::queryInt64 (connection.get(), "PRAGMA data_version", v);
        return v;
    }

    // Adds columns that older databases lack. SQLite accepts a NOT NULL column on an existing
    // table only with a default, so both statements carry one, and existing banks read as created
    // with the current versionCode.
    bool PresetManager::migrateSchema()
    {
        auto* db = connection.get();
        bool ok = true;

        // Failures are expected on a read-only database; the load that follows fails with them.
        if (! hasColumn (db, "banks", "created_with_version_code"))
            ok = sqlite::execute (db, (juce::String ("ALTER TABLE banks ADD COLUMN created_with_version_code INTEGER NOT NULL DEFAULT '") + juce::String (versionCode) + "'").toRawUTF8()) && ok;

        if (! hasColumn (db, "banks", "allow_condition"))
            ok = sqlite::execute (db, "ALTER TABLE banks ADD COLUMN allow_condition TEXT NOT NULL DEFAULT ''") && ok;

        return ok;
    }

    // Ensures that a bank has one row for each index from 0 to presetsPerBank - 1. With 4 slots
    // and stored indexes 0, 1, 1, 7, the second 1 and the 7 are bad rows, and 2 and 3 are missing.
    // A writable database gets two rows inserted and two deleted; a read-only one returns false.
    bool PresetManager::repairFixedSizeBanks()
    {
        auto* db = connection.get();
        const auto n = presetsPerBank;

        std::unique_ptr<sqlite::Transaction> tx;

        if (writable)
        {
            // The write lock is taken before the scan, so no other program can change the rows
            // between finding a problem and repairing it.
            tx = std::make_unique<sqlite::Transaction> (db, true);

            if (! tx->isActive())
                return false;
        }

        juce::Array<juce::int64> bankIds;
        {
            sqlite::Statement s (db, "SELECT bankid FROM banks");

            if (! s.isValid())
                return false;

            for (int rc; (rc = s.step()) != SQLITE_DONE;)
            {
                if (rc != SQLITE_ROW)
                    return false;

                bankIds.add (s.getInt64 (0));
            }
        }

        struct Missing
        {
            juce::int64 bankId;
            int index;
        };
        // Problems are collected first and written later, so the tables are not changed while a
        // SELECT is still stepping through them.
        juce::Array<juce::int64> badRows;
        std::vector<Missing> missing;

        for (auto bankId : bankIds)
        {
            // One flag per slot, fresh for each bank. The first row met for an index keeps the
            // slot; a later one with the same index is bad.
            std::vector<bool> seen ((size_t) n, false);
            sqlite::Statement s (db, "SELECT presetid, presetindex, contentid FROM presets WHERE bankid = ?1");

            if (! s.bindAll ({ bankId }))
                return false;

            for (int rc; (rc = s.step()) != SQLITE_DONE;)
            {
                if (rc != SQLITE_ROW)
                    return false;

                // Kept at 64 bits, so a huge stored index cannot wrap into the valid range when
                // compared.
                const auto index = s.getInt64 (1);
                const bool inRange = index >= 0 && index < n;

                // The range test comes first and guards the vector access behind it.
                if (! inRange || seen[(size_t) index])
                {
                    if (! writable)
                        return false;

                    badRows.add (s.getInt64 (0));
                }

                if (inRange)
                    seen[(size_t) index] = true;
            }

            for (int i = 0; i < n; ++i)
            {
                if (! seen[(size_t) i])
                {
                    if (! writable)
                        return false;

                    missing.push_back ({ bankId, i });
                }
            }
        }

        if (! writable)
            return true;

        for (const auto& m : missing)
        {
            juce::int64 id = 0;

            // Content id 0 is stored as NULL, which makes the new row an empty slot.
            if (! insertPresetRow (m.bankId, m.index, {}, 0, 0, id))
                return false;
        }

        for (auto id : badRows)
        {
            // The content of a removed duplicate goes with it: no content row is left without a preset.
            if (! sqlite::execute (db, "DELETE FROM presetcontents WHERE contentid = (SELECT contentid FROM presets WHERE presetid = ?1)", { id })
                || ! deletePresetRow (id))
                return false;
        }

        return tx->commit();
    }

    //==============================================================================
    bool PresetManager::reload()
    {
        // Reloads whether or not the file has changed and does not announce an opening, unlike
        // refreshFromFile.
        const juce::ScopedWriteLock sl (lock);

        if (! connection.isOpen())
            return false;

        return reloadLocked();
    }

    // True only when another connection had changed the file and the new listing was loaded; false
    // covers closed, unchanged and failed alike.
    bool PresetManager::refreshFromFile()
    {
        const juce::ScopedWriteLock sl (lock);

        if (! connection.isOpen())
            return false;

        // Commits of this connection leave the value alone; any other connection's commit changes it.
        const auto version = readDataVersion();

        // dataVersion is the value stored with the current cache, so equality means that the
        // listing still matches the file.
        if (version < 0 || version == dataVersion)
            return false;

        return reloadAfterOtherChange();
    }

    bool PresetManager::reloadAfterOtherChange()
    {
        // Listeners hear it as a new opening: any number of rows may have changed.
        return reloadLocked() && tellOpened();
    }

    bool PresetManager::reloadLocked()
    {
        // One transaction, so the counts and rows come from one snapshot of the file; a writable
        // database takes the write lock because it may renumber indexes.
        sqlite::Transaction tx (connection.get(), writable);
        Cache fresh;
        juce::int64 version = 0;

        // The commit comes before the cache is adopted: if the renumbering cannot be stored, the
        // old listing stays in use.
        if (! tx.isActive() || ! readCache (fresh, version) || ! tx.commit())
            return false;

        adoptCache (std::move (fresh), version);
        return true;
    }

    // Fills `fresh` without touching the live cache, so a failure half-way leaves nothing to undo
    // in memory. The caller must hold a transaction, a writing one if the database is writable.
    bool PresetManager::readCache (Cache& fresh, juce::int64& version)
    {
        auto* db = connection.get();
        juce::int64 bankCount = 0;

        // The count is checked against the int range because the array size and the bank positions
        // are ints.
        if (! sqlite::queryInt64 (db, "SELECT COUNT(1) FROM banks", bankCount) || bankCount < 0 || bankCount > std::numeric_limits<int>::max())
            return false;

        fresh.bankOrder.insertMultiple (0, 0, (int) bankCount);

        struct Renumber
        {
            juce::int64 id;
            int index;
        };
        std::vector<Renumber> bankRenumbers, presetRenumbers;

        {
            sqlite::Statement s (db, "SELECT bankid, bankindex, name, created_with_version_code, allow_condition FROM banks ORDER BY bankindex, bankid");

            if (! s.isValid())
                return false;

            int p = 0;

            for (int rc; (rc = s.step()) != SQLITE_DONE; ++p)
            {
                if (rc != SQLITE_ROW || p >= fresh.bankOrder.size())
                    return false;

                const auto id = s.getInt64 (0);
                BankRecord record;
                record.name = s.getText (2);
                record.createdWithVersionCode = s.getInt (3);
                record.allowCondition = s.getText (4);

                // A bank's position is its rank in the sorted rows. Stored indexes 0, 2, 5 become
                // positions 0, 1, 2, and the last two are queued for writing. A read-only database
                // uses the same positions in memory only.
                if (s.getInt64 (1) != p && writable)
                    bankRenumbers.push_back ({ id, p });

                // A 0 marks a slot for which no row has been read yet; the preset loop uses it to
                // recognise duplicates.
                if (presetsPerBank > 0)
                    record.presetIds.insertMultiple (0, 0, presetsPerBank);

                fresh.banks[id] = std::move (record);
                fresh.bankOrder.set (p, id);
            }

            // Fewer rows than counted would leave zero ids at the end of bankOrder, so the load
            // fails instead.
            if (p != fresh.bankOrder.size())
                return false;
        }

        {
            // Sorted, so that banks without fixed size take their rows in index order whatever gaps
            // or ties the file holds; the positions are then written back on a writable database.
            sqlite::Statement s (db, "SELECT presetid, bankid, presetindex, name, contentid, flag FROM presets ORDER BY bankid, presetindex, presetid");

            if (! s.isValid())
                return false;

            for (int rc; (rc = s.step()) != SQLITE_DONE;)
            {
                if (rc != SQLITE_ROW)
                    return false;

                const auto id = s.getInt64 (0);
                const auto bankIt = fresh.banks.find (s.getInt64 (1));

                if (bankIt == fresh.banks.end())
                    continue; // a row of no bank: not reachable by position

                auto& ids = bankIt->second.presetIds;
                const auto storedIndex = s.getInt64 (2);
                int index;

                if (presetsPerBank > 0)
                {
                    // Rows out of range or for a slot already taken are left out of both the bank
                    // and the preset map, so the cache never holds an id twice.
                    if (storedIndex < 0 || storedIndex >= presetsPerBank || ids[(int) storedIndex] != 0)
                        continue;

                    index = (int) storedIndex;
                    ids.set (index, id);
                }
                else
                {
                    // Without a fixed size the next free position is used. Stored indexes 0, 3, 3
                    // give positions 0, 1, 2, with equal ones ordered by preset id.
                    index = ids.size();
                    ids.add (id);

                    if (storedIndex != index && writable)
                        presetRenumbers.push_back ({ id, index });
                }

                PresetRecord record;
                record.contentId = s.isNull (4) ? 0 : s.getInt64 (4);

                // For a row without content, the stored name and flag are ignored.
                if (record.contentId != 0)
                {
                    record.name = s.getText (3);
                    record.flag = s.getInt (5);
                }

                fresh.presets[id] = std::move (record);
            }
        }

        // Both SELECTs are finished by now; changing an index column while a query sorted by it is
        // running could disturb the rows it returns.
        for (const auto& r : bankRenumbers)
            if (! updateBankIndex (r.id, r.index))
                return false;

        for (const auto& r : presetRenumbers)
            if (! updatePresetIndex (r.id, r.index))
                return false;

        // Read inside the transaction, so the number belongs to the same snapshot as the rows. The
        // updates above do not alter it, being this connection's own.
        version = readDataVersion();
        return true;
    }

    void PresetManager::adoptCache (Cache&& fresh, juce::int64 version)
    {
        // Banks keep their allowed flag across reloads, so availability is reported only on change.
        for (auto& [id, bank] : fresh.banks)
            if (const auto old = cache.banks.find (id); old != cache.banks.end())
                bank.allowed = old->second.allowed;

        // Only after the loop above, which still needs the previous banks.
        cache = std::move (fresh);
        dataVersion = version;
        storedVersionCode = -1; // another program may have changed it: read again when asked
        // Last, because it evaluates the new banks and may call listeners that then query the new
        // cache.
        refreshAllowedBanks();
    }

    // Reevaluates the banks' conditions and returns whether any flag changed. Callers may already
    // hold the write lock, since the same thread can enter it again.
    bool PresetManager::refreshAllowedBanks()
    {
        const juce::ScopedWriteLock sl (lock);
        bool changed = false;

        for (auto& [id, bank] : cache.banks)
        {
            // Without an evaluator a bank is allowed, whatever its condition says.
            const bool allowed = allowConditionEvaluator == nullptr || allowConditionEvaluator->isAllowed (bank.allowCondition);

            if (allowed != bank.allowed)
            {
                bank.allowed = allowed;
                changed = true;
            }
        }

        // One call covers any number of changed banks, after all flags are up to date.
        if (changed)
            listeners.call ([this] (Listener& l)
                            { l.bankAvailabilityChanged (*this); });

        return changed;
    }

    // Takes ownership and destroys the previous evaluator. Passing null lifts all restrictions,
    // and the flags are recomputed before returning.
    void PresetManager::setAllowConditionEvaluator (std::unique_ptr<AllowConditionEvaluator> evaluator)
    {
        const juce::ScopedWriteLock sl (lock);
        allowConditionEvaluator = std::move (evaluator);
        refreshAllowedBanks();
    }

    //==============================================================================
    void PresetManager::addListener (Listener* listener)
    {
        if (listener != nullptr)
            listeners.add (listener);
    }

    void PresetManager::removeListener (Listener* listener)
    {
        listeners.remove (listener);
    }

    //==============================================================================
    const PresetManager::BankRecord* PresetManager::bankAt (int bank) const
    {
        // Takes no lock itself. The returned pointer leads into the cache, so it may be used only
        // while the caller holds the lock.
        if (! connection.isOpen() || ! juce::isPositiveAndBelow (bank, cache.bankOrder.size()))
            return nullptr;

        const auto it = cache.banks.find (cache.bankOrder.getUnchecked (bank));
        return it != cache.banks.end() ? &it->second : nullptr;
    }

    // Gives 0 when there is no such bank, the same value that marks an unfilled preset slot.
    juce::int64 PresetManager::bankIdAt (int bank) const
    {
        return bankAt (bank) != nullptr ? cache.bankOrder.getUnchecked (bank) : 0;
    }

    // Needs the caller's lock, like bankAt. `id` is written only when a record is found, so
    // callers can preset it with their own failure value.
    const PresetManager::PresetRecord* PresetManager::presetAt (int bank, int preset, juce::int64* id) const
    {
        const auto* b = bankAt (bank);

        if (b == nullptr || ! juce::isPositiveAndBelow (preset, b->presetIds.size()))
            return nullptr;

        const auto presetId = b->presetIds.getUnchecked (preset);
        // A slot still holding the placeholder 0 has no record in the map and ends as null below.
        const auto it = cache.presets.find (presetId);

        if (it == cache.presets.end())
            return nullptr;

        if (id != nullptr)
            *id = presetId;

        return &it->second;
    }

    int PresetManager::getNumBanks() const
    {
        const juce::ScopedReadLock sl (lock);
        return connection.isOpen() ? cache.bankOrder.size() : 0;
    }

    int PresetManager::getNumPresets (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* b = bankAt (bank);
        return b != nullptr ? b->presetIds.size() : 0;
    }

    bool PresetManager::isPresetEmpty (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* p = presetAt (bank, preset);
        // A position that does not exist counts as empty too.
        return p == nullptr || p->contentId == 0;
    }

    // The lock covers the lookup only, and the reference leads into the cache, so it holds just
    // until the next load replaces it. Use copyPresetName where another thread may reload.
    const juce::String& PresetManager::getPresetName (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* p = presetAt (bank, preset);
        return p != nullptr ? p->name : emptyString();
    }

    juce::String PresetManager::copyPresetName (int bank, int preset) const
    {
        // The outer lock is kept until the copy has been made; the nested read lock inside
        // getPresetName is taken by the same thread.
        const juce::ScopedReadLock sl (lock);
        return getPresetName (bank, preset);
    }

    void PresetManager::copyPresetName (juce::String& out, int bank, int preset) const
    {
        out = copyPresetName (bank, preset);
    }

    // The id stays the same when the preset moves to another position; -1 means that there is
    // none.
    juce::int64 PresetManager::getPresetId (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        juce::int64 id = -1;
        return presetAt (bank, preset, &id) != nullptr ? id : -1;
    }

    int PresetManager::getPresetFlag (int bank, int preset) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* p = presetAt (bank, preset);
        return p != nullptr ? p->flag : 0;
    }

    // The listing decides which preset is meant, and the file supplies its bytes. The cached
    // content id serves only to tell an empty slot. On false, `dest` is unchanged.
    bool PresetManager::getPresetContent (int bank, int preset, juce::MemoryBlock& dest) const
    {
        const juce::ScopedReadLock sl (lock);
        juce::int64 id = 0;
        const auto* p = presetAt (bank, preset, &id);

        if (p == nullptr || p->contentId == 0)
            return false;

        return readPresetContent (id, p->name, dest);
    }

    // The reverse of getPresetId, as a linear search through the banks in order. `bank` and
    // `preset` are written only when the id is found.
    bool PresetManager::findPresetById (juce::int64 id, int& bank, int& preset) const
    {
        const juce::ScopedReadLock sl (lock);

        if (! connection.isOpen())
            return false;

        for (int b = 0; b < cache.bankOrder.size(); ++b)
        {
            if (const auto* record = bankAt (b))
            {
                const auto p = record->presetIds.indexOf (id);

                // Id 0 is excluded because unfilled slots hold it and would match.
                if (p >= 0 && id != 0)
                {
                    bank = b;
                    preset = p;
                    return true;
                }
            }
        }

        return false;
    }

    const juce::String& PresetManager::getBankName (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* b = bankAt (bank);
        return b != nullptr ? b->name : emptyString();
    }

    juce::String PresetManager::copyBankName (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        return getBankName (bank);
    }

    const juce::String& PresetManager::getBankAllowCondition (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* b = bankAt (bank);
        return b != nullptr ? b->allowCondition : emptyString();
    }

    juce::String PresetManager::copyBankAllowCondition (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        return getBankAllowCondition (bank);
    }

    // -1 means that there is no such bank.
    int PresetManager::getBankCreatedWithVersionCode (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* b = bankAt (bank);
        return b != nullptr ? b->createdWithVersionCode : -1;
    }

    bool PresetManager::isBankAllowed (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* b = bankAt (bank);
        return b != nullptr && b->allowed;
    }

    // A position without a bank counts as empty.
    bool PresetManager::isBankEmpty (int bank) const
    {
        const juce::ScopedReadLock sl (lock);
        const auto* b = bankAt (bank);

        if (b == nullptr)
            return true;

        // Without a fixed size a bank is empty only if it has no rows, so one row without content
        // is enough to make it non-empty. Fixed-size banks have their rows from the start, so
        // there the content decides.
        if (presetsPerBank <= 0)
            return b->presetIds.isEmpty();

        for (int p = 0; p < b->presetIds.size(); ++p)
            if (const auto* record = presetAt (bank, p); record != nullptr && record->contentId != 0)
                return false;

        return true;
    }

    //==============================================================================
    // Row statements. Every value is bound; none is pasted into the statement text.

    bool PresetManager::shiftBankIndexes (bool up, int lower, bool lowerInclusive, int upper, bool upperInclusive)
    {
        // Moves the bank indexes within a range by one; a negative bound leaves that side open. Up
        // from 2 inclusive with no upper bound turns 2, 3, 4 into 3, 4, 5 and frees 2. The index
        // column has no UNIQUE constraint, so rows may share a value during the update.
        juce::String sql ("UPDATE banks SET ");
        // The always-true WHERE 1 lets either, both or none of the AND parts follow.
        sql << (up ? "bankindex = bankindex + 1" : "bankindex = bankindex - 1") << " WHERE 1 ";

        if (lower >= 0)
            sql << " AND bankindex " << (lowerInclusive ? " >= " : " > ") << "?1";

        if (upper >= 0)
            sql << " AND bankindex " << (upperInclusive ? " <= " : " < ") << "?2";

        sqlite::Statement s (connection.get(), sql.toRawUTF8());
        // The parameters are numbered, so the upper bound stays number 2 even when the lower one
        // is absent from the text.
        return s.isValid()
               && (lower < 0 || s.bind (1, lower))
               && (upper < 0 || s.bind (2, upper))
               && s.run();
    }

    // Like shiftBankIndexes, but within one bank. To move a preset from 1 to 3, shifting down from
    // 1 exclusive to 3 inclusive turns 2, 3 into 1, 2 and frees 3 for it.
    bool PresetManager::shiftPresetIndexes (bool up, juce::int64 bankId, int lower, bool lowerInclusive, int upper, bool upperInclusive)
    {
        juce::String sql ("UPDATE presets SET ");
        sql << (up ? "presetindex = presetindex + 1" : "presetindex = presetindex - 1") << " WHERE bankId = ?1";

        if (lower >= 0)
            sql << " AND presetindex " << (lowerInclusive ? " >= " : " > ") << "?2";

        if (upper >= 0)
            sql << " AND presetindex " << (upperInclusive ? " <= " : " < ") << "?3";

        sqlite::Statement s (connection.get(), sql.toRawUTF8());
        return s.isValid()
               && s.bind (1, bankId)
               && (lower < 0 || s.bind (2, lower))
               && (upper < 0 || s.bind (3, upper))
               && s.run();
    }

    bool PresetManager::insertBankRow (int index, const juce::String& name, int code, const juce::String& condition, juce::int64& newId)
    {
        if (! sqlite::execute (connection.get(),
                               "INSERT INTO banks (bankindex, name, created_with_version_code, allow_condition) VALUES (?1, ?2, ?3, ?4)",
                               { index, name, code, condition }))
            return false;

        // Must be read before the next insert on this connection, which would replace the value.
        // On failure newId is left alone.
        newId = (juce::int64) sqlite3_last_insert_rowid (connection.get());
        return true;
    }

    bool PresetManager::updateBankIndex (juce::int64 id, int index)
    {
        return sqlite::execute (connection.get(), "UPDATE banks SET bankindex = ?1 WHERE bankid = ?2", { index, id });
    }

    // Content id 0 stands for an empty slot and is written as NULL: a foreign key ignores NULL,
    // while a literal 0 would have to match a content row. readCache turns NULL back into 0.
    bool PresetManager::insertPresetRow (juce::int64 bankId, int index, const juce::String& name, int flag, juce::int64 contentId, juce::int64& newId)
    {
        if (! sqlite::execute (connection.get(),
                               "INSERT INTO presets (bankid, presetindex, name, flag, contentid) VALUES (?1, ?2, ?3, ?4, ?5)",
                               { bankId, index, name, flag, contentId != 0 ? sqlite::Value (contentId) : sqlite::Value::null() }))
            return false;

        newId = (juce::int64) sqlite3_last_insert_rowid (connection.get());
        return true;
    }

    bool PresetManager::updatePresetIndex (juce::int64 id, int index)
    {
        return sqlite::execute (connection.get(), "UPDATE presets SET presetindex = ?1 WHERE presetid = ?2", { index, id });
    }

    // Empties a slot but keeps its row, so the bank's indexes stay without a gap and the preset id
    // survives. The content row is not removed here.
    bool PresetManager::clearPresetRow (juce::int64 id)
    {
        return sqlite::execute (connection.get(), "UPDATE presets SET name = ?1, flag = 0, contentid = NULL WHERE presetid = ?2", { juce::String(), id });
    }

    // Removes the row only. Its content has to be deleted separately, and the remaining indexes
    // are not closed up.
    bool PresetManager::deletePresetRow (juce::int64 id)
    {
        return sqlite::execute (connection.get(), "DELETE FROM presets WHERE presetid = ?1", { id });
    }

    // Returns the new content id, which the preset row then needs for its reference.
    bool PresetManager::insertContentRow (const juce::MemoryBlock& content, juce::int64& newId)
    {
        if (! sqlite::execute (connection.get(), "INSERT INTO presetcontents (content) VALUES (?1)", { sqlite::Value::blobOf (content) }))
            return false;

        newId = (juce::int64) sqlite3_last_insert_rowid (connection.get());
        return true;
    }

    // The foreign key is deferred, so a preset may still refer to this row for a moment, but it
    // must be cleared or deleted before the commit or the commit fails.
    bool PresetManager::deleteContentRow (juce::int64 id)
    {
        return sqlite::execute (connection.get(), "DELETE FROM presetcontents WHERE contentid = ?1", { id });
    }

    bool PresetManager::readPresetContent (juce::int64 presetId, const juce::String& name, juce::MemoryBlock& dest) const
    {
        // The content id is resolved in the file, in the same statement (so the same snapshot) as
        // the content: a cached content id may belong to another preset by now, since a deleted
        // row's id is handed to the next row. The name tells a reused preset id apart.
        sqlite::Statement s (connection.get(), "SELECT c.content FROM presets p JOIN presetcontents c ON c.contentid = p.contentid WHERE p.presetid = ?1 AND p.name = ?2");

        // No row comes back if the preset was deleted, renamed or emptied. If the listing shows id
        // 7 as "Pad" and the file now has id 7 as "Bass", the name does not match and the read
        // fails. A preset overwritten under the same name gives its new content.
        if (! s.bindAll ({ presetId, name }) || s.step() != SQLITE_ROW)
            return false;

        dest = s.getBlob (0);
        return true;
    }

}
