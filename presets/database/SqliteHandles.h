#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

struct sqlite3;
struct sqlite3_stmt;

namespace qx
{
    namespace sqlite
    {
        /** One value bound to a statement parameter. Text and blobs are copied by SQLite when bound,
        so the value only has to live until the bind call returns. */
        struct Value
        {
            enum class Kind
            {
                null,
                integer,
                text,
                blob
            };

            Value() noexcept = default;
            Value (int v) noexcept : kind (Kind::integer), integer (v) {}
            Value (juce::int64 v) noexcept : kind (Kind::integer), integer (v) {}
            Value (const juce::String& v) : kind (Kind::text), text (v) {}
            Value (const char* v) : kind (Kind::text), text (v) {}

            /** A blob value; an empty block binds an empty blob, never NULL. */
            static Value blobOf (const juce::MemoryBlock& b) noexcept
            {
                Value v;
                v.kind = Kind::blob;
                v.blob = &b;
                return v;
            }
            static Value null() noexcept { return {}; }

            Kind kind = Kind::null;
            juce::int64 integer = 0;
            juce::String text;
            const juce::MemoryBlock* blob = nullptr;
        };

        /** An SQLite connection, closed in the destructor. Message thread (or one thread at a time). */
        class Connection
        {
        public:
            Connection() noexcept = default;
            ~Connection();

            /** Opens the file with the given SQLITE_OPEN_* flags. On failure the handle is closed
            again and the SQLite result code is returned; SQLITE_OK (0) on success. */
            int open (const juce::File& file, int flags);

            /** Closes the connection (finalising nothing: every Statement must be gone). Returns the
            result of sqlite3_close, 0 when nothing was open. */
            int close();

            bool isOpen() const noexcept { return db != nullptr; }
            sqlite3* get() const noexcept { return db; }

        private:
            sqlite3* db = nullptr;
            JUCE_DECLARE_NON_COPYABLE (Connection)
        };

        /** A prepared statement, finalised in the destructor. */
        class Statement
        {
        public:
            Statement (sqlite3* db, const char* sql);
            ~Statement();

            bool isValid() const noexcept { return stmt != nullptr; }

            /** Binds parameter `index` (1-based). Returns false when the statement is invalid or the
            bind fails. */
            bool bind (int index, const Value& value);
            bool bindAll (std::initializer_list<Value> values);

            /** One step: SQLITE_ROW, SQLITE_DONE or an error code (SQLITE_MISUSE when invalid). */
            int step();

            /** Steps until the statement is done; true when it ended with SQLITE_DONE. */
            bool run();

            juce::int64 getInt64 (int column) const;
            int getInt (int column) const;
            bool isNull (int column) const;
            juce::String getText (int column) const;
            juce::MemoryBlock getBlob (int column) const;

        private:
            sqlite3_stmt* stmt = nullptr;
            JUCE_DECLARE_NON_COPYABLE (Statement)
        };

        /** Prepares `sql`, binds `values` as parameters 1.. and steps it to the end. True only when
        every step succeeded. */
        bool execute (sqlite3* db, const char* sql, std::initializer_list<Value> values = {});

        /** Runs a statement that yields one integer (PRAGMA user_version, COUNT(1) ...). False when it
        cannot be prepared, gives no row or fails. */
        bool queryInt64 (sqlite3* db, const char* sql, juce::int64& result, std::initializer_list<Value> values = {});

        /** A transaction that rolls back in its destructor unless committed. BEGIN and COMMIT are
        issued under one process-wide lock shared by every database of the program. */
        class Transaction
        {
        public:
            /** Issues BEGIN IMMEDIATE (write transactions: the write lock is taken at once, waiting
            for the connection's busy timeout) or a plain BEGIN. Check isActive(). */
            Transaction (sqlite3* db, bool immediate);
            ~Transaction();

            bool isActive() const noexcept { return active; }

            /** COMMIT; true when it succeeded. After a failed commit the transaction is still
            rolled back by rollback() or the destructor. */
            bool commit();

            /** Rolls back when a transaction is still open on the connection. */
            void rollback();

        private:
            sqlite3* db;
            bool active = false;
            JUCE_DECLARE_NON_COPYABLE (Transaction)
        };
    }
}
