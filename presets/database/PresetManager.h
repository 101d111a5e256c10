#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include "presets/database/SqliteHandles.h"
#include "rxb2/ProductIdentity.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace qx
{

    /** Keeps one SQLite preset database: its banks, the preset slots of each bank and their
    contents, with a cache of banks and presets under a read-write lock.

    Banks and presets are addressed by position (bank index, preset index within the bank). Every
    change is one write transaction: when any statement, or the commit, fails, the transaction is
    rolled back, the cache is reloaded from the file, the change returns false and nobody is told.
    A change that succeeded reloads the cache, broadcasts its action message and calls the
    listeners, all while the write lock is held.

    Values are always bound as statement parameters. Another process may use the same file: the
    connection waits up to its busy timeout (setBusyTimeoutMs) for its locks. A change that finds
    the file changed by another connection reloads the cache and tells the listeners as after
    opening; a change of one preset (or an append) then finds its preset again by id and name in
    the fresh listing and is tried once more there, any other change is refused, so that no row is
    addressed by a stale position. Readers see another connection's changes after refreshFromFile,
    which callers run before they take positions from the listing; content is always read from
    the file by preset id and name, never through a cached content id.

    Written to be shared between threads (readers take the read lock, changes the write lock);
    the program uses it on the message thread. Listeners are called with the write lock held.
*/
    class PresetManager : public juce::ActionBroadcaster
    {
    public:
        /** This program's version code, major << 16 | minor << 8 | patch. */
        static constexpr int versionCode = rxb2::identity::versionCode;

        /** How long a statement waits for another connection's lock unless setBusyTimeoutMs says
        otherwise, in milliseconds. */
        static constexpr int defaultBusyTimeoutMs = 2000;

        /** Limits on what an imported preset or bank may bring in. */
        static constexpr int maxImportedSlotIndex = 16383;                    // highest slot index of a bank file
        static constexpr juce::int64 maxTransferTextBytes = 64 * 1024 * 1024; // size of a preset or bank text

        //==============================================================================
        /** A preset in transfer (files, clipboard, factory copy). */
        struct PresetData
        {
            juce::String name;
            int flag = 0;
            juce::MemoryBlock content;
            juce::String productName;

            /** A new "preset" element; the content as base64 text, or as the child element it wraps
            when asked for and it unwraps. Allocates. */
            std::unique_ptr<juce::XmlElement> toXml (bool contentAsChildElement) const;

            /** Whether slot p of bank b of the manager holds this preset. */
            bool matches (const PresetManager& manager, int b, int p, bool compareFlags) const;
        };

        /** A bank in transfer: its header and its presets by slot index. */
        struct BankData
        {
            juce::String name;
            juce::String allowCondition;
            int createdWithVersionCode = versionCode;
            juce::String productName;
            std::map<int, PresetData> presets;

            bool matches (const PresetManager& manager, int b, bool compareFlags) const;
        };

        /** Told about every change. All operations have empty defaults; the first argument is the
        manager that changed. Called on the thread of the change, with its write lock held:
        a listener may read the manager but must not wait for another thread that reads it. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void presetManagerOpened (PresetManager&) {}
            virtual void presetManagerClosed (PresetManager&) {}
            virtual void bankInserted (PresetManager&, int /*bank*/) {}
            virtual void bankDeleted (PresetManager&, int /*bank*/) {}
            virtual void bankEmptied (PresetManager&, int /*bank*/) {}
            virtual void bankHeaderChanged (PresetManager&, int /*bank*/) {}
            virtual void bankMoved (PresetManager&, int /*oldBank*/, int /*newBank*/) {}
            virtual void presetInserted (PresetManager&, int /*bank*/, int /*preset*/) {}
            virtual void presetDeleted (PresetManager&, int /*bank*/, int /*preset*/) {}
            virtual void presetHeaderChanged (PresetManager&, int /*bank*/, int /*preset*/) {}
            virtual void presetMoved (PresetManager&, int /*bank*/, int /*oldPreset*/, int /*newPreset*/) {}
            virtual void bankAvailabilityChanged (PresetManager&) {}
        };

        /** Converts elements of older formats (none is installed in this product). */
        class FormatConverter
        {
        public:
            virtual ~FormatConverter() = default;
            virtual bool convertsPresets() const = 0;
            virtual bool convertsBanks() const = 0;
            virtual std::unique_ptr<juce::XmlElement> convertPreset (const juce::String& description, const juce::XmlElement&) = 0;
            virtual std::unique_ptr<juce::XmlElement> convertBank (const juce::String& description, const juce::XmlElement&) = 0;
        };

        /** Converts the content blob of another product into one of this product. */
        class ProductConverter
        {
        public:
            virtual ~ProductConverter() = default;
            virtual bool convertContent (const juce::MemoryBlock& source, juce::MemoryBlock& result) = 0;
        };

        /** Decides from a bank's allow condition whether the bank is offered. */
        class AllowConditionEvaluator
        {
        public:
            virtual ~AllowConditionEvaluator() = default;
            virtual bool isAllowed (const juce::String& allowCondition) = 0;
        };

        //==============================================================================
        /** An unopened manager of the database file. */
        PresetManager (const juce::String& productName, int presetsPerBank, const juce::File& database);

        /** Closes with notification. */
        ~PresetManager() override;

        //==============================================================================
        /** Creates `file` as a new, empty preset database. The schema is built in one transaction in
        a temporary file beside the target, which then replaces the target by a rename, so no
        half-made database is ever left under the name. An existing non-empty file is never
        replaced (false). */
        static bool createDatabaseFile (const juce::File& file);

        /** True when `file` does not exist as a file or holds 0 bytes. */
        static bool isMissingDatabase (const juce::File& file);

        /** Copies `source` over a missing (see isMissingDatabase) `target` through a temporary file
        and a rename. False when the target is present, the source is missing or a step failed;
        the target is then untouched. */
        static bool copyDatabaseIfMissing (const juce::File& source, const juce::File& target);

        /** Opens the database read-only or read-write, checks and migrates its schema, repairs the
        slots of fixed-size banks, loads the cache and broadcasts "pm_do". False (and closed)
        when the file cannot be opened, is not a preset database or, for a writable open, cannot
        be written. Takes the write lock. */
        bool open (bool writable);

        /** Closes the connection; with `notify` broadcasts "pm_dc" and tells the listeners. Returns
        the result of closing (0 when nothing was open or with notify). */
        int close (bool notify);

        /** How long a statement waits for another connection's lock before it fails, in
        milliseconds; 0 or less fails at once. Applies to the open connection at once and to every
        later open. Takes the write lock. */
        void setBusyTimeoutMs (int milliseconds);
        int getBusyTimeoutMs() const;

        bool isOpen() const;
        bool isWritable() const;
        const juce::String& getProductName() const noexcept { return productName; }
        int getPresetsPerBank() const noexcept { return presetsPerBank; }
        const juce::File& getDatabaseFile() const noexcept { return databaseFile; }

        /** The stored version code (PRAGMA user_version), cached after the first read; -1 when not open. */
        int getStoredVersionCode();

        /** Rebuilds the cache from the database in one read transaction. The old cache stays when a
        query fails (false). Takes the write lock. */
        bool reload();

        /** Asks the file whether another connection changed it since the cache was read (one
        PRAGMA data_version, nothing more when it did not). When it did, the cache is reloaded and
        the listeners are told as after opening ("pm_do", presetManagerOpened). Run it before
        taking positions from the listing (showing a list, stepping, looking a name up); positions
        taken before it may name other presets afterwards. Returns whether the cache was reloaded;
        false also when the question or the reload failed (the cache then stays). Takes the write
        lock. */
        bool refreshFromFile();

        /** Re-evaluates every bank's allowed flag; true (and bankAvailabilityChanged) when one changed. */
        bool refreshAllowedBanks();
        void setAllowConditionEvaluator (std::unique_ptr<AllowConditionEvaluator> evaluator);

        /** Copies the open database into `file` with SQLite's online backup. True on success. */
        bool saveCopyTo (const juce::File& file);

        //==============================================================================
        void addListener (Listener* listener);
        void removeListener (Listener* listener);

        //==============================================================================
        // Reading. Each takes the read lock; indexes out of range answer like a closed manager.
        int getNumBanks() const;
        /** The same as getNumBanks: 0 when not open, else the number of banks (read lock). */
        int getNumBanksIfOpen() const { return getNumBanks(); }
        int getNumPresets (int bank) const;
        bool isPresetEmpty (int bank, int preset) const;
        const juce::String& getPresetName (int bank, int preset) const;
        juce::String copyPresetName (int bank, int preset) const;
        void copyPresetName (juce::String& out, int bank, int preset) const;
        juce::int64 getPresetId (int bank, int preset) const;
        int getPresetFlag (int bank, int preset) const;
        /** Fills `dest` with the slot's content as the file holds it now: the content of the row
        with the slot's preset id, read in one statement, provided the row still carries the
        slot's name. False (dest untouched) for an empty slot, and for a preset that another
        connection deleted or renamed since the cache was read (refreshFromFile shows it). */
        bool getPresetContent (int bank, int preset, juce::MemoryBlock& dest) const;
        bool findPresetById (juce::int64 id, int& bank, int& preset) const;
        const juce::String& getBankName (int bank) const;
        juce::String copyBankName (int bank) const;
        const juce::String& getBankAllowCondition (int bank) const;
        juce::String copyBankAllowCondition (int bank) const;
        int getBankCreatedWithVersionCode (int bank) const;
        bool isBankAllowed (int bank) const;
        bool isBankEmpty (int bank) const;

        /** A new "preset" element of the slot; null for an empty slot or a closed manager. */
        std::unique_ptr<juce::XmlElement> createPresetXml (int bank, int preset, bool contentAsChildElement) const;
        /** A new "bank" element with one "preset" child per non-empty slot; null when not open. */
        std::unique_ptr<juce::XmlElement> exportBankXml (int bank, bool contentAsChildElement) const;

        //==============================================================================
        // Changing. Each requires an open, writable manager and is one transaction.
        bool renamePreset (int bank, int preset, const juce::String& name);
        bool setPresetFlag (int bank, int preset, int flag);
        bool replacePresetContent (int bank, int preset, const juce::MemoryBlock& content);
        bool emptyPreset (int bank, int preset);
        bool movePreset (int bank, int from, int to);
        bool clearPresetWithNotification (int bank, int preset);
        bool storePreset (bool insert, int bank, int preset, const PresetData& data, bool notify);
        bool storeEmptyPreset (int bank, int position);
        bool storePresetXml (bool insert, int bank, int preset, std::unique_ptr<juce::XmlElement> element,
                             const juce::String& description, bool notify);
        bool insertBank (int position, const juce::String& name, const juce::String& allowCondition);
        bool renameBank (int bank, const juce::String& name);
        bool setBankAllowCondition (int bank, const juce::String& text, bool notify);
        bool moveBank (int from, int to);
        bool emptyBank (int bank, bool notify);
        bool deleteBank (int bank);
        bool importBankXml (int position, std::unique_ptr<juce::XmlElement> element,
                            const juce::String& description, bool notify);
        /** Replaces bank `bank` with the bank of the element in one transaction: the element is read
        first, and when it is refused or any statement fails the old bank stays as it was (false).
        With `notify` the listeners hear bankDeleted (bank), then bankInserted (bank). */
        bool replaceBankXml (int bank, std::unique_ptr<juce::XmlElement> element,
                             const juce::String& description, bool notify);

        /** Appends the factory banks created after the user database's stored version code and
        marks it with this program's code, all in one transaction. Returns the number of banks
        added, 0 when the database already carries this code or a later one, -1 when a manager
        is not open or writable or the import failed. */
        int importNewFactoryBanks (PresetManager& factory);

        /** Removes slot p (banks without fixed size; later slots move up). */
        bool deletePreset (int bank, int preset, bool reloadCache, bool notify);
        /** Writes slot p: name, flag and content (none: the slot is emptied). */
        bool writePreset (int bank, int preset, const juce::String& name, int flag,
                          const juce::MemoryBlock* content, bool reloadCache, bool notify);
        /** Inserts a slot at the position (clamped; negative = at the end) in one transaction,
        content and name together. `insertedId`, when given, receives the new preset's id. */
        bool insertPreset (int bank, int position, const juce::String& name, int flag,
                           const juce::MemoryBlock* content, bool notify, juce::int64* insertedId = nullptr);
        /** Inserts a bank made of the BankData at the position (clamped; negative = at the end). */
        bool insertBankData (int position, const BankData& data, bool notify);

        //==============================================================================
        // Transfer format.
        std::optional<PresetData> presetDataFromXml (std::unique_ptr<juce::XmlElement> element, const juce::String& description) const;
        std::optional<BankData> bankDataFromXml (std::unique_ptr<juce::XmlElement> element, const juce::String& description) const;
        std::unique_ptr<juce::XmlElement> preparePresetXml (std::unique_ptr<juce::XmlElement> element, const juce::String& description) const;
        std::unique_ptr<juce::XmlElement> prepareBankXml (std::unique_ptr<juce::XmlElement> element, const juce::String& description) const;

        void setFormatConverter (std::unique_ptr<FormatConverter> converter);
        FormatConverter* getFormatConverter() const noexcept { return formatConverter.get(); }
        void addProductConverter (const juce::String& product, std::unique_ptr<ProductConverter> converter);

        /** Parses a preset or bank text (file, clipboard) through the safe XML loader; null with a
        reason in `error` for text that is too large, not XML or refused by the loader. */
        static std::unique_ptr<juce::XmlElement> parseTransferText (const juce::String& text, juce::String& error);
        /** Reads and parses a ".twp" or ".twb" file; refuses files above maxTransferTextBytes. */
        static std::unique_ptr<juce::XmlElement> loadTransferFile (const juce::File& file, juce::String& error);

        /** Wraps an element as JUCE binary XML (the stored content form). */
        static void wrapBinaryXml (const juce::XmlElement& element, juce::MemoryBlock& dest);
        /** Unwraps stored content through the safe XML loader; null when it is not binary XML. */
        static std::unique_ptr<juce::XmlElement> unwrapBinaryXml (const juce::MemoryBlock& content);

        /** Standard base64 with "=" padding. decodeBase64 refuses (false) text with characters
        outside the alphabet, misplaced padding or a length that is not a multiple of 4. */
        static juce::String encodeBase64 (const juce::MemoryBlock& data);
        static bool decodeBase64 (const juce::String& text, juce::MemoryBlock& dest);

    private:
        struct BankRecord
        {
            juce::String name;
            int createdWithVersionCode = versionCode;
            juce::String allowCondition;
            bool allowed = true;
            juce::Array<juce::int64> presetIds;
        };

        struct PresetRecord
        {
            juce::String name;
            juce::int64 contentId = 0;
            int flag = 0;
        };

        struct Cache
        {
            std::map<juce::int64, BankRecord> banks;
            std::map<juce::int64, PresetRecord> presets;
            juce::Array<juce::int64> bankOrder;
        };

        using Notification = std::function<void()>;
        using Statements = std::function<bool (Notification&)>;

        /** Finds a change's rows again in a freshly read cache; false when the change must be refused. */
        using Retarget = std::function<bool()>;

        enum class Attempt
        {
            committed,
            failed,
            stale // another connection changed the file since the cache was read
        };

        /** The preset a change addresses, as the cache showed it when the change was asked for. */
        struct PresetTarget
        {
            int bank = 0, preset = 0;
            juce::int64 id = 0;
            juce::String name;
            bool empty = true;
            juce::String newName; // the name the change gives the preset; empty for none
            bool newNameWasTaken = false;
        };

        bool reloadLocked();
        bool readCache (Cache& fresh, juce::int64& version);
        void adoptCache (Cache&& fresh, juce::int64 version);
        bool repairFixedSizeBanks();
        bool migrateSchema();
        int readStoredVersionCode() const;
        bool setStoredVersionCode (int code);
        static bool hasColumn (sqlite3* db, const char* table, const char* column);
        juce::int64 readDataVersion() const;

        bool canChange() const;
        bool runChange (const Statements& statements, const Retarget& retargetChange = nullptr);
        Attempt attemptChange (const Statements& statements);
        bool reloadAfterOtherChange();
        bool tellOpened();
        bool findTarget (int bank, int preset, const juce::String& newName, PresetTarget& target) const;
        bool retarget (PresetTarget& target) const;
        bool isNameTakenByAnother (int bank, juce::int64 id, const juce::String& name) const;
        void sendChange (const juce::String& code, std::initializer_list<int> items);

        const BankRecord* bankAt (int bank) const;
        const PresetRecord* presetAt (int bank, int preset, juce::int64* id = nullptr) const;
        juce::int64 bankIdAt (int bank) const;

        // Row statements (run inside the transaction of a change; false on any failure).
        bool shiftBankIndexes (bool up, int lower, bool lowerInclusive, int upper, bool upperInclusive);
        bool shiftPresetIndexes (bool up, juce::int64 bankId, int lower, bool lowerInclusive, int upper, bool upperInclusive);
        bool insertBankRow (int index, const juce::String& name, int code, const juce::String& condition, juce::int64& newId);
        bool updateBankIndex (juce::int64 id, int index);
        bool insertPresetRow (juce::int64 bankId, int index, const juce::String& name, int flag, juce::int64 contentId, juce::int64& newId);
        bool updatePresetIndex (juce::int64 id, int index);
        bool clearPresetRow (juce::int64 id);
        bool deletePresetRow (juce::int64 id);
        bool insertContentRow (const juce::MemoryBlock& content, juce::int64& newId);
        bool deleteContentRow (juce::int64 id);
        bool readPresetContent (juce::int64 presetId, const juce::String& name, juce::MemoryBlock& dest) const;

        bool writePresetStatements (int bank, int preset, const juce::String& name, int flag, const juce::MemoryBlock* content);
        bool insertBankDataStatements (int position, const BankData& data, int& clampedPosition);

        std::optional<PresetData> presetDataFromPrepared (const juce::XmlElement& element) const;
        bool convertProductContent (juce::XmlElement& preset, ProductConverter& converter) const;

        juce::String productName;
        int presetsPerBank;
        juce::File databaseFile;
        sqlite::Connection connection;
        bool writable = false;
        int busyTimeoutMs = defaultBusyTimeoutMs;
        int storedVersionCode = -1;
        juce::int64 dataVersion = 0;
        Cache cache;
        juce::ReadWriteLock lock;
        juce::ListenerList<Listener> listeners;
        std::unique_ptr<FormatConverter> formatConverter;
        std::map<juce::String, std::unique_ptr<ProductConverter>> productConverters;
        std::unique_ptr<AllowConditionEvaluator> allowConditionEvaluator;

        JUCE_DECLARE_NON_COPYABLE (PresetManager)
    };

}
