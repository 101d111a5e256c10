/*
 * Wraps SQLite connections, prepared statements and transactions in objects that release them when
 * destroyed, and reports SQLite failures through return values. A Connection opens the file and
 * lends its raw handle to Statement and Transaction, which do not own it and so must be gone
 * before it closes. A statement is bound first, then stepped, and its columns are read while it
 * stands on a row; execute and queryInt64 do this whole round in one call. Databases share only
 * the lock around transaction boundaries.
 */
#include "presets/database/SqliteHandles.h"

#include <sqlite3.h>

namespace qx
{
    namespace sqlite
    {

        namespace
        {
            // BEGIN and COMMIT of every preset database run under this lock, so two databases of the
            // program never interleave their transaction boundaries.
            juce::CriticalSection& transactionLock()
            {
                static juce::CriticalSection lock;
                return lock;
            }
        }

        //==============================================================================
        Connection::~Connection()
        {
            close();
        }

        int Connection::open (const juce::File& file, int flags)
        {
            close();
            const auto rc = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, flags, nullptr);

            if (rc != SQLITE_OK)
            {
                sqlite3_close (db); // a handle is returned even on most failures
                db = nullptr;
            }

            return rc;
        }

        int Connection::close()
        {
            if (db == nullptr)
                return 0;

            const auto rc = sqlite3_close (db);
            db = nullptr;
            return rc;
        }

        //==============================================================================
        Statement::Statement (sqlite3* db, const char* sql)
        {
            // Only the first statement in sql is compiled and text after it is ignored. Empty or
            // comment-only SQL prepares without error yet leaves stmt null, so isValid() is false
            // for it too.
            if (db != nullptr)
                if (sqlite3_prepare_v2 (db, sql, -1, &stmt, nullptr) != SQLITE_OK)
                    stmt = nullptr;
        }

        Statement::~Statement()
        {
            sqlite3_finalize (stmt);
        }

        bool Statement::bind (int index, const Value& value)
        {
            if (stmt == nullptr)
                return false;

            int rc = SQLITE_ERROR;

            switch (value.kind)
            {
                case Value::Kind::null: rc = sqlite3_bind_null (stmt, index); break;
                case Value::Kind::integer: rc = sqlite3_bind_int64 (stmt, index, value.integer); break;
                case Value::Kind::text:
                {
                    const auto* utf8 = value.text.toRawUTF8();
                    rc = sqlite3_bind_text (stmt, index, utf8, (int) std::strlen (utf8), SQLITE_TRANSIENT);
                    break;
                }
                case Value::Kind::blob:
                {
                    if (value.blob == nullptr || value.blob->getSize() == 0)
                    {
                        // sqlite3_bind_blob with a null pointer binds NULL: an empty content must stay
                        // an empty blob.
                        rc = sqlite3_bind_zeroblob (stmt, index, 0);
                    }
                    else if (value.blob->getSize() > (size_t) std::numeric_limits<int>::max())
                    {
                        // SQLite takes the length as an int: 3221225472 bytes would turn negative
                        // in the cast, so such a block is refused before the call.
                        rc = SQLITE_TOOBIG;
                    }
                    else
                    {
                        rc = sqlite3_bind_blob (stmt, index, value.blob->getData(),
                                                (int) value.blob->getSize(), SQLITE_TRANSIENT);
                    }
                    break;
                }
            }

            return rc == SQLITE_OK;
        }

        // Stops at the first failure. With two parameters in the SQL, a third value is out of
        // range and gives false, while a single value gives true and leaves the second parameter
        // NULL.
        bool Statement::bindAll (std::initializer_list<Value> values)
        {
            int index = 1;

            for (const auto& v : values)
                if (! bind (index++, v))
                    return false;

            return true;
        }

        int Statement::step()
        {
            return stmt != nullptr ? sqlite3_step (stmt) : SQLITE_MISUSE;
        }

        // Rows are stepped over and dropped, so SQL that returns rows may be run too. A busy
        // database ends the loop with false like an error; nothing is retried here.
        bool Statement::run()
        {
            for (;;)
            {
                const auto rc = step();

                if (rc == SQLITE_DONE)
                    return true;

                if (rc != SQLITE_ROW)
                    return false;
            }
        }

        // Columns count from 0 and are valid only after step() gave SQLITE_ROW. NULL reads as 0
        // here, so isNull() is needed to tell the two apart.
        juce::int64 Statement::getInt64 (int column) const { return (juce::int64) sqlite3_column_int64 (stmt, column); }
        int Statement::getInt (int column) const { return sqlite3_column_int (stmt, column); }
        // Ask this before reading the column in another form, since SQLite leaves the type
        // undefined after a conversion.
        bool Statement::isNull (int column) const { return sqlite3_column_type (stmt, column) == SQLITE_NULL; }

        juce::String Statement::getText (int column) const
        {
            // The text is fetched first because that call may convert the column to UTF-8, and the
            // byte count must describe the converted form.
            const auto* text = reinterpret_cast<const char*> (sqlite3_column_text (stmt, column));
            const auto size = sqlite3_column_bytes (stmt, column);

            if (text == nullptr || size <= 0)
                return {};

            return juce::String::fromUTF8 (text, size);
        }

        juce::MemoryBlock Statement::getBlob (int column) const
        {
            // SQLite gives a null pointer for a zero-length blob, so NULL and an empty blob both
            // come back as an empty block.
            const auto* data = sqlite3_column_blob (stmt, column);
            const auto size = sqlite3_column_bytes (stmt, column);

            if (data == nullptr || size <= 0)
                return {};

            return juce::MemoryBlock (data, (size_t) size);
        }

        //==============================================================================
        bool execute (sqlite3* db, const char* sql, std::initializer_list<Value> values)
        {
            Statement s (db, sql);
            return s.isValid() && s.bindAll (values) && s.run();
        }

        bool queryInt64 (sqlite3* db, const char* sql, juce::int64& result, std::initializer_list<Value> values)
        {
            Statement s (db, sql);

            // On a false return, result is left untouched. A row holding NULL, such as MAX over an
            // empty table, still counts as success and gives 0.
            if (! s.isValid() || ! s.bindAll (values) || s.step() != SQLITE_ROW)
                return false;

            result = s.getInt64 (0);
            return true;
        }

        //==============================================================================
        Transaction::Transaction (sqlite3* d, bool immediate) : db (d)
        {
            if (db == nullptr)
                return;

            const juce::ScopedLock sl (transactionLock());
            // BEGIN fails when the connection is already in a transaction; active then stays
            // false, and this object neither commits nor rolls back the outer one.
            active = sqlite3_exec (db, immediate ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        }

        Transaction::~Transaction()
        {
            rollback();
        }

        bool Transaction::commit()
        {
            if (! active)
                return false;

            const juce::ScopedLock sl (transactionLock());

            if (sqlite3_exec (db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                return false; // still open (busy, deferred foreign key failure): rollback() ends it

            active = false;
            return true;
        }

        void Transaction::rollback()
        {
            if (! active)
                return;

            // Cleared before the work, so a later call or the destructor does nothing.
            active = false;

            // An I/O, disk-full or memory error may already have rolled the transaction back.
            if (sqlite3_get_autocommit (db) == 0)
            {
                const juce::ScopedLock sl (transactionLock());
                sqlite3_exec (db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }

    }
}
