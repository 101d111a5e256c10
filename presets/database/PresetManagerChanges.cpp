// The changing operations of PresetManager. Each is one write transaction (see runChange).

#include "presets/database/PresetManager.h"

namespace qx
{

    bool PresetManager::canChange() const
    {
        return connection.isOpen() && writable;
    }

    void PresetManager::sendChange (const juce::String& code, std::initializer_list<int> items)
    {
        juce::StringArray list;
        list.add (code);

        for (auto i : items)
            list.add (juce::String (i));

        sendActionMessage (list.joinIntoString (";"));
    }

    bool PresetManager::runChange (const Statements& statements)
    {
        // The caller holds the write lock and has checked canChange().
        sqlite::Transaction tx (connection.get(), true);

        if (! tx.isActive())
            return false; // nothing was changed, so the cache still shows the file

        if (readDataVersion() != dataVersion)
        {
            // Another connection changed the file since the cache was read: the caller's positions
            // may name other rows now. Refuse, and show everybody the file as it is.
            tx.rollback();

            if (reloadLocked())
            {
                sendActionMessage ("pm_do");
                listeners.call ([this] (Listener& l)
                                { l.presetManagerOpened (*this); });
            }

            return false;
        }

        // The new cache is read inside the same transaction, so what the listeners see after the
        // commit is exactly what was committed, whatever another host does next.
        Notification notification;
        Cache fresh;
        juce::int64 version = 0;

        if (! statements (notification) || ! readCache (fresh, version) || ! tx.commit())
        {
            tx.rollback();
            reloadLocked();
            return false;
        }

        adoptCache (std::move (fresh), version);

        if (notification)
            notification();

        return true;
    }

    //==============================================================================
    bool PresetManager::renamePreset (int bank, int preset, const juce::String& name)
    {
        const juce::ScopedWriteLock sl (lock);
        juce::int64 id = 0;
        const auto* record = presetAt (bank, preset, &id);

        if (! canChange() || record == nullptr || record->contentId == 0)
            return false;

        if (record->name == name)
            return true;

        return runChange ([&] (Notification& n)
                          {
        n = [=] { sendChange ("pm_ph", { bank, preset });
                  listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, bank, preset); }); };
        return sqlite::execute (connection.get(), "UPDATE presets SET name = ?1 WHERE presetid = ?2", { name, id }); });
    }

    bool PresetManager::setPresetFlag (int bank, int preset, int flag)
    {
        const juce::ScopedWriteLock sl (lock);
        juce::int64 id = 0;
        const auto* record = presetAt (bank, preset, &id);

        if (! canChange() || record == nullptr || record->contentId == 0)
            return false;

        if (record->flag == flag)
            return true;

        return runChange ([&] (Notification& n)
                          {
        n = [=] { sendChange ("pm_ph", { bank, preset });
                  listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, bank, preset); }); };
        return sqlite::execute (connection.get(), "UPDATE presets SET flag = ?1 WHERE presetid = ?2", { flag, id }); });
    }

    bool PresetManager::replacePresetContent (int bank, int preset, const juce::MemoryBlock& content)
    {
        const juce::ScopedWriteLock sl (lock);
        juce::int64 id = 0;
        const auto* record = presetAt (bank, preset, &id);

        if (! canChange() || record == nullptr)
            return false;

        const auto oldContentId = record->contentId;

        return runChange ([&] (Notification& n)
                          {
        n = [=] { sendChange ("pm_ph", { bank, preset });
                  listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, bank, preset); }); };

        juce::int64 contentId = 0;
        return insertContentRow (content, contentId)
            && sqlite::execute (connection.get(), "UPDATE presets SET contentid = ?1 WHERE presetid = ?2", { contentId, id })
            && (oldContentId <= 0 || deleteContentRow (oldContentId)); });
    }

    bool PresetManager::emptyPreset (int bank, int preset)
    {
        const juce::ScopedWriteLock sl (lock);
        juce::int64 id = 0;
        const auto* record = presetAt (bank, preset, &id);

        if (! canChange() || record == nullptr)
            return false;

        if (record->contentId == 0)
            return true;

        const auto contentId = record->contentId;

        return runChange ([&] (Notification& n)
                          {
        n = [=] { sendChange ("pm_ph", { bank, preset });
                  listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, bank, preset); }); };
        return clearPresetRow (id) && deleteContentRow (contentId); });
    }

    bool PresetManager::movePreset (int bank, int from, int to)
    {
        const juce::ScopedWriteLock sl (lock);
        juce::int64 id = 0;

        if (! canChange() || from == to || presetAt (bank, from, &id) == nullptr || presetAt (bank, to) == nullptr)
            return false;

        const auto bankId = bankIdAt (bank);

        return runChange ([&] (Notification& n)
                          {
        n = [=] { sendChange ("pm_pm", { bank, from, to });
                  listeners.call ([&] (Listener& l) { l.presetMoved (*this, bank, from, to); }); };

        const bool shifted = from > to ? shiftPresetIndexes (true, bankId, to, true, from, false)
                                       : shiftPresetIndexes (false, bankId, from, false, to, true);
        return shifted && updatePresetIndex (id, to); });
    }

    bool PresetManager::clearPresetWithNotification (int bank, int preset)
    {
        if (presetsPerBank > 0)
            return false;

        return deletePreset (bank, preset, true, true);
    }

    bool PresetManager::storePreset (bool insert, int bank, int preset, const PresetData& data, bool notify)
    {
        if (insert)
        {
            if (presetsPerBank > 0)
                return false;

            return insertPreset (bank, preset, data.name, data.flag, &data.content, notify);
        }

        return writePreset (bank, preset, data.name, data.flag, &data.content, true, notify);
    }

    bool PresetManager::storeEmptyPreset (int bank, int position)
    {
        if (presetsPerBank > 0)
            return false;

        return insertPreset (bank, position, {}, 0, nullptr, true);
    }

    bool PresetManager::storePresetXml (bool insert, int bank, int preset, std::unique_ptr<juce::XmlElement> element,
                                        const juce::String& description, bool notify)
    {
        const auto data = presetDataFromXml (std::move (element), description);
        return data.has_value() && storePreset (insert, bank, preset, *data, notify);
    }

    //==============================================================================
    bool PresetManager::deletePreset (int bank, int preset, bool /*reloadCache*/, bool notify)
    {
        const juce::ScopedWriteLock sl (lock);
        juce::int64 id = 0;
        const auto* record = presetAt (bank, preset, &id);

        if (! canChange() || record == nullptr)
            return false;

        const auto contentId = record->contentId;
        const auto bankId = bankIdAt (bank);

        // The cache is always reloaded after a committed change: positions read from a stale cache
        // would address the wrong rows in the next change.
        return runChange ([&] (Notification& n)
                          {
        if (notify)
            n = [=] { sendChange ("pm_pd", { bank, preset });
                      listeners.call ([&] (Listener& l) { l.presetDeleted (*this, bank, preset); }); };

        return (contentId <= 0 || deleteContentRow (contentId))
            && deletePresetRow (id)
            && shiftPresetIndexes (false, bankId, preset, false, -1, false); });
    }

    bool PresetManager::writePresetStatements (int bank, int preset, const juce::String& name, int flag, const juce::MemoryBlock* content)
    {
        juce::int64 id = 0;
        const auto* record = presetAt (bank, preset, &id);

        if (record == nullptr)
            return false;

        const auto oldContentId = record->contentId;

        if (oldContentId != 0 && ! deleteContentRow (oldContentId))
            return false;

        if (content == nullptr)
            return clearPresetRow (id);

        juce::int64 contentId = 0;
        return insertContentRow (*content, contentId)
               && sqlite::execute (connection.get(), "UPDATE presets SET contentid = ?1, name = ?2, flag = ?3 WHERE presetid = ?4",
                                   { contentId, name, flag, id });
    }

    bool PresetManager::writePreset (int bank, int preset, const juce::String& name, int flag,
                                     const juce::MemoryBlock* content, bool /*reloadCache*/, bool notify)
    {
        const juce::ScopedWriteLock sl (lock);

        if (! canChange() || presetAt (bank, preset) == nullptr)
            return false;

        return runChange ([&] (Notification& n)
                          {
        if (notify)
            n = [=] { sendChange ("pm_ph", { bank, preset });
                      listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, bank, preset); }); };

        return writePresetStatements (bank, preset, name, flag, content); });
    }

    bool PresetManager::insertPreset (int bank, int position, const juce::String& name, int flag,
                                      const juce::MemoryBlock* content, bool notify)
    {
        const juce::ScopedWriteLock sl (lock);
        const auto* record = bankAt (bank);

        if (! canChange() || record == nullptr)
            return false;

        const auto count = record->presetIds.size();
        const auto pos = (position < 0 || position > count) ? count : position;
        const auto bankId = bankIdAt (bank);

        return runChange ([&] (Notification& n)
                          {
        if (notify)
            n = [=] { sendChange ("pm_pi", { bank, pos });
                      listeners.call ([&] (Listener& l) { l.presetInserted (*this, bank, pos); }); };

        juce::int64 contentId = 0, presetId = 0;
        return shiftPresetIndexes (true, bankId, pos, true, -1, false)
            && (content == nullptr || insertContentRow (*content, contentId))
            && insertPresetRow (bankId, pos, content != nullptr ? name : juce::String(), content != nullptr ? flag : 0, contentId, presetId); });
    }

    //==============================================================================
    bool PresetManager::insertBank (int position, const juce::String& name, const juce::String& allowCondition)
    {
        const juce::ScopedWriteLock sl (lock);

        if (! canChange())
            return false;

        const auto count = cache.bankOrder.size();
        const auto pos = (position < 0 || position > count) ? count : position;

        return runChange ([&] (Notification& n)
                          {
        n = [=] { sendChange ("pm_bi", { pos });
                  listeners.call ([&] (Listener& l) { l.bankInserted (*this, pos); }); };

        juce::int64 bankId = 0;

        if (! shiftBankIndexes (true, pos, true, -1, false) || ! insertBankRow (pos, name, versionCode, allowCondition, bankId))
            return false;

        for (int i = 0; i < presetsPerBank; ++i)
        {
            juce::int64 presetId = 0;

            if (! insertPresetRow (bankId, i, {}, 0, 0, presetId))
                return false;
        }

        return true; });
    }

    bool PresetManager::renameBank (int bank, const juce::String& name)
    {
        const juce::ScopedWriteLock sl (lock);
        const auto* record = bankAt (bank);

        if (! canChange() || record == nullptr)
            return false;

        if (record->name == name)
            return true;

        const auto bankId = bankIdAt (bank);

        return runChange ([&] (Notification& n)
                          {
        n = [=] { sendChange ("pm_bh", { bank });
                  listeners.call ([&] (Listener& l) { l.bankHeaderChanged (*this, bank); }); };
        return sqlite::execute (connection.get(), "UPDATE banks SET name = ?1 WHERE bankid = ?2", { name, bankId }); });
    }

    bool PresetManager::setBankAllowCondition (int bank, const juce::String& text, bool notify)
    {
        const juce::ScopedWriteLock sl (lock);
        const auto* record = bankAt (bank);

        if (! canChange() || record == nullptr)
            return false;

        if (record->allowCondition == text)
            return true;

        const auto bankId = bankIdAt (bank);

        return runChange ([&] (Notification& n)
                          {
        if (notify)
            n = [=] { sendChange ("pm_bh", { bank });
                      listeners.call ([&] (Listener& l) { l.bankHeaderChanged (*this, bank); }); };
        return sqlite::execute (connection.get(), "UPDATE banks SET allow_condition = ?1 WHERE bankid = ?2", { text, bankId }); });
    }

    bool PresetManager::moveBank (int from, int to)
    {
        const juce::ScopedWriteLock sl (lock);

        if (! canChange() || from == to || bankAt (from) == nullptr || bankAt (to) == nullptr)
            return false;

        const auto bankId = bankIdAt (from);

        return runChange ([&] (Notification& n)
                          {
        n = [=] { sendChange ("pm_bm", { from, to });
                  listeners.call ([&] (Listener& l) { l.bankMoved (*this, from, to); }); };

        const bool shifted = from > to ? shiftBankIndexes (true, to, true, from, false)
                                       : shiftBankIndexes (false, from, false, to, true);
        return shifted && updateBankIndex (bankId, to); });
    }

    bool PresetManager::emptyBank (int bank, bool notify)
    {
        const juce::ScopedWriteLock sl (lock);
        const auto* record = bankAt (bank);

        if (! canChange() || record == nullptr || record->presetIds.isEmpty())
            return false;

        bool anything = presetsPerBank <= 0;

        for (int p = 0; p < record->presetIds.size() && ! anything; ++p)
            if (const auto* preset = presetAt (bank, p); preset != nullptr && preset->contentId != 0)
                anything = true;

        if (! anything)
            return false;

        const auto bankId = bankIdAt (bank);

        return runChange ([&] (Notification& n)
                          {
        if (notify)
            n = [=] { sendChange ("pm_be", { bank });
                      listeners.call ([&] (Listener& l) { l.bankEmptied (*this, bank); }); };

        if (presetsPerBank <= 0)
        {
            return sqlite::execute (connection.get(), "DELETE FROM presetcontents WHERE contentid IN (SELECT contentid FROM presets WHERE bankid = ?1)", { bankId })
                && sqlite::execute (connection.get(), "DELETE FROM presets WHERE bankid = ?1", { bankId });
        }

        for (int p = record->presetIds.size(); --p >= 0;)
            if (! isPresetEmpty (bank, p) && ! writePresetStatements (bank, p, {}, 0, nullptr))
                return false;

        return true; });
    }

    bool PresetManager::deleteBank (int bank)
    {
        const juce::ScopedWriteLock sl (lock);

        if (! canChange() || bankAt (bank) == nullptr)
            return false;

        const auto bankId = bankIdAt (bank);

        return runChange ([&] (Notification& n)
                          {
        n = [=] { sendChange ("pm_bd", { bank });
                  listeners.call ([&] (Listener& l) { l.bankDeleted (*this, bank); }); };

        return sqlite::execute (connection.get(), "DELETE FROM presetcontents WHERE contentid IN (SELECT contentid FROM presets WHERE bankid = ?1)", { bankId })
            && sqlite::execute (connection.get(), "DELETE FROM presets WHERE bankid = ?1", { bankId })
            && sqlite::execute (connection.get(), "DELETE FROM banks WHERE bankid = ?1", { bankId })
            && shiftBankIndexes (false, bank, false, -1, false); });
    }

    //==============================================================================
    bool PresetManager::insertBankDataStatements (int position, const BankData& data, int& clampedPosition)
    {
        if (! data.presets.empty())
        {
            const auto highest = data.presets.rbegin()->first;

            if (data.presets.begin()->first < 0 || highest > maxImportedSlotIndex
                || (presetsPerBank > 0 && highest >= presetsPerBank))
                return false;
        }

        // Banks already inserted in this transaction are not in the cache yet: count the rows.
        juce::int64 count = 0;

        if (! sqlite::queryInt64 (connection.get(), "SELECT COUNT(1) FROM banks", count))
            return false;

        clampedPosition = (position < 0 || position > count) ? (int) count : position;

        juce::int64 bankId = 0;

        if (! shiftBankIndexes (true, clampedPosition, true, -1, false)
            || ! insertBankRow (clampedPosition, data.name, data.createdWithVersionCode, data.allowCondition, bankId))
            return false;

        int next = 0;

        for (const auto& [index, preset] : data.presets)
        {
            for (; next < index; ++next)
            {
                juce::int64 id = 0;

                if (! insertPresetRow (bankId, next, {}, 0, 0, id))
                    return false;
            }

            juce::int64 contentId = 0, id = 0;

            if (! insertContentRow (preset.content, contentId)
                || ! insertPresetRow (bankId, index, preset.name, preset.flag, contentId, id))
                return false;

            next = index + 1;
        }

        for (; next < presetsPerBank; ++next)
        {
            juce::int64 id = 0;

            if (! insertPresetRow (bankId, next, {}, 0, 0, id))
                return false;
        }

        return true;
    }

    bool PresetManager::insertBankData (int position, const BankData& data, bool notify)
    {
        const juce::ScopedWriteLock sl (lock);

        if (! canChange())
            return false;

        return runChange ([&] (Notification& n)
                          {
        int pos = 0;

        if (! insertBankDataStatements (position, data, pos))
            return false;

        if (notify)
            n = [this, pos] { sendChange ("pm_bi", { pos });
                              listeners.call ([&] (Listener& l) { l.bankInserted (*this, pos); }); };
        return true; });
    }

    bool PresetManager::importBankXml (int position, std::unique_ptr<juce::XmlElement> element,
                                       const juce::String& description, bool notify)
    {
        const auto data = bankDataFromXml (std::move (element), description);
        return data.has_value() && insertBankData (position, *data, notify);
    }

    bool PresetManager::replaceBankXml (int bank, std::unique_ptr<juce::XmlElement> element,
                                        const juce::String& description, bool notify)
    {
        const auto data = bankDataFromXml (std::move (element), description);

        if (! data.has_value())
            return false;

        const juce::ScopedWriteLock sl (lock);

        if (! canChange() || bankAt (bank) == nullptr)
            return false;

        const auto bankId = bankIdAt (bank);

        return runChange ([&] (Notification& n)
                          {
        int pos = 0;

        if (! (sqlite::execute (connection.get(), "DELETE FROM presetcontents WHERE contentid IN (SELECT contentid FROM presets WHERE bankid = ?1)", { bankId })
               && sqlite::execute (connection.get(), "DELETE FROM presets WHERE bankid = ?1", { bankId })
               && sqlite::execute (connection.get(), "DELETE FROM banks WHERE bankid = ?1", { bankId })
               && shiftBankIndexes (false, bank, false, -1, false)
               && insertBankDataStatements (bank, *data, pos)))
            return false;

        if (notify)
            n = [this, bank, pos] { sendChange ("pm_bd", { bank });
                                    listeners.call ([&] (Listener& l) { l.bankDeleted (*this, bank); });
                                    sendChange ("pm_bi", { pos });
                                    listeners.call ([&] (Listener& l) { l.bankInserted (*this, pos); }); };
        return true; });
    }

    int PresetManager::importNewFactoryBanks (PresetManager& factory)
    {
        if (&factory == this)
            return -1;

        const juce::ScopedWriteLock sl (lock);

        if (! canChange() || ! factory.isOpen())
            return -1;

        const auto code = getStoredVersionCode();

        if (code < 0)
            return -1;

        if (code > versionCode - 1)
            return 0;

        // Every bank and the new version code go in one transaction: an import that fails half-way
        // leaves the user database as it was, and the next start tries again from the same code.
        std::vector<BankData> banks;

        for (int b = 0; b < factory.getNumBanks(); ++b)
        {
            if (factory.getBankCreatedWithVersionCode (b) <= code)
                continue;

            auto data = bankDataFromXml (factory.exportBankXml (b, false), factory.copyBankName (b));

            if (! data.has_value())
                return -1;

            banks.push_back (std::move (*data));
        }

        std::vector<int> positions;

        const bool ok = runChange ([&] (Notification& n)
                                   {
        // Inside the write transaction the code cannot change under us any more.
        if (readStoredVersionCode() != code)
            return false;

        for (const auto& bank : banks)
        {
            int pos = 0;

            if (! insertBankDataStatements (-1, bank, pos))
                return false;

            positions.push_back (pos);
        }

        n = [this, &positions]
        {
            for (auto pos : positions)
            {
                sendChange ("pm_bi", { pos });
                listeners.call ([&] (Listener& l) { l.bankInserted (*this, pos); });
            }
        };

        return setStoredVersionCode (versionCode); });

        if (! ok)
            return -1;

        storedVersionCode = versionCode;
        return (int) banks.size();
    }

}
