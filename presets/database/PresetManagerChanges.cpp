// The changing operations of PresetManager. Each is one write transaction (see runChange).

#include "presets/database/PresetManager.h"

namespace qx
{

    // Callers test this after taking the write lock, so the answer still holds when their
    // transaction begins.
    bool PresetManager::canChange() const
    {
        return connection.isOpen() && writable;
    }

    // Joins the code and the positions with semicolons, so moving preset 5 of bank 0 to slot 2
    // sends "pm_pm;0;5;2". Receivers have to split the text, and the order of the items is part of
    // the message.
    void PresetManager::sendChange (const juce::String& code, std::initializer_list<int> items)
    {
        juce::StringArray list;
        list.add (code);

        for (auto i : items)
            list.add (juce::String (i));

        sendActionMessage (list.joinIntoString (";"));
    }

    // Runs the statements at most once. An attempt that turns out stale ends before calling them,
    // and an attempt that did call them ends as committed or failed, neither of which is retried.
    // Callers may therefore collect results in captured variables without clearing them. The
    // retarget callback runs between the two attempts and must update the captured positions that
    // the statements read.
    bool PresetManager::runChange (const Statements& statements, const Retarget& retargetChange)
    {
        // The caller holds the write lock and has checked canChange().
        auto attempt = attemptChange (statements);

        if (attempt == Attempt::stale)
        {
            // Another connection changed the file since the cache was read: the caller's positions
            // may name other rows now. Show everybody the file as it is; a change that finds its
            // rows again in the fresh listing is tried once more there, any other is refused.
            if (reloadAfterOtherChange() && retargetChange != nullptr && retargetChange())
            {
                attempt = attemptChange (statements);

                // The file changed again between the reload and the second attempt. The cache is
                // brought up to date once more, but the change is given up, so a busy file cannot
                // keep this in a loop.
                if (attempt == Attempt::stale)
                    reloadAfterOtherChange();
            }
        }

        return attempt == Attempt::committed;
    }

    // Makes one try at a change. Failed means the transaction could not begin, or that a
    // statement, the cache read or the commit went wrong; stale means nothing was tried because
    // the positions may be outdated.
    PresetManager::Attempt PresetManager::attemptChange (const Statements& statements)
    {
        sqlite::Transaction tx (connection.get(), true);

        if (! tx.isActive())
            return Attempt::failed; // nothing was changed, so the cache still shows the file

        // SQLite's data_version differs only after a commit by another connection, so this
        // manager's own earlier changes do not make its cache look stale. The test has to come
        // after the transaction began: made earlier, another connection could still commit between
        // the test and the first statement.
        if (readDataVersion() != dataVersion)
        {
            tx.rollback();
            return Attempt::stale;
        }

        // The new cache is read inside the same transaction, so what the listeners see after the
        // commit is exactly what was committed, whatever another host does next.
        Notification notification;
        Cache fresh;
        juce::int64 version = 0;

        // The order matters: the statements run first, then the cache is read with their effects
        // in it, and the commit comes last. A cache that cannot be read thus prevents the commit,
        // and the listeners are never left with a listing that lags behind the file.
        if (! statements (notification) || ! readCache (fresh, version) || ! tx.commit())
        {
            tx.rollback();
            reloadLocked();
            return Attempt::failed;
        }

        // The cache is swapped only after the commit and before the notification, so a listener
        // that reads the manager finds the new listing. Record pointers taken from the old cache
        // must not be used from here on.
        adoptCache (std::move (fresh), version);

        // Stays empty when the caller asked for no notification, and calling an empty
        // std::function would throw.
        if (notification)
            notification();

        return Attempt::committed;
    }

    // Looks only at filled slots of the one bank, since empty slots have no content id. The
    // preset's own id is left out, so changing "lead" to "Lead" is not a clash with itself.
    // Insertions pass id 0, as their preset has no row yet.
    bool PresetManager::isNameTakenByAnother (int bank, juce::int64 id, const juce::String& name) const
    {
        const auto* b = bankAt (bank);

        if (b == nullptr)
            return false;

        // Ignoring case, as the toolbar tells presets apart by name.
        for (auto other : b->presetIds)
            if (const auto it = cache.presets.find (other); other != id && it != cache.presets.end()
                                                            && it->second.contentId != 0 && it->second.name.equalsIgnoreCase (name))
                return true;

        return false;
    }

    // Notes down what the caller saw at this position, so that retarget can compare it with a
    // fresh cache. It copies values instead of keeping the record pointer, because a reload
    // replaces the records.
    bool PresetManager::findTarget (int bank, int preset, const juce::String& newName, PresetTarget& target) const
    {
        juce::int64 id = 0;
        const auto* record = presetAt (bank, preset, &id);

        if (record == nullptr)
            return false;

        target.bank = bank;
        target.preset = preset;
        target.id = id;
        target.name = record->name;
        target.empty = record->contentId == 0;
        target.newName = newName;
        // A clash that is there already was visible to the caller and does not block the change.
        // Only a clash that appears later does, and this flag lets retarget tell the two apart.
        target.newNameWasTaken = newName.isNotEmpty() && isNameTakenByAnother (bank, id, newName);
        return true;
    }

    // Returns true only after writing the new position into the target, which the statements and
    // the notification then use. If another connection inserted a slot ahead of preset 4, the
    // target moves to 5 and the listeners hear 5.
    bool PresetManager::retarget (PresetTarget& target) const
    {
        // The same row, still as the caller saw it: a preset another connection renamed, emptied
        // or filled is the caller's to look at again, and so is a name it has given another preset
        // meanwhile. A reused id comes back under another name, so it does not pass either.
        int bank = 0, preset = 0;

        // The calling thread already holds the write lock here. A JUCE ReadWriteLock lets its
        // writer take the read lock as well, so the public reading methods can be used inside a
        // change.
        if (! findPresetById (target.id, bank, preset))
            return false;

        const auto* record = presetAt (bank, preset);

        if (record == nullptr || record->name != target.name || (record->contentId == 0) != target.empty)
            return false;

        // Example: a rename to "Pad" goes on if another "pad" was in the bank when the rename was
        // asked for, but is refused if that "pad" came in with the other connection's change.
        if (target.newName.isNotEmpty() && ! target.newNameWasTaken && isNameTakenByAnother (bank, target.id, target.newName))
            return false;

        target.bank = bank;
        target.preset = preset;
        return true;
    }

    //==============================================================================
    bool PresetManager::renamePreset (int bank, int preset, const juce::String& name)
    {
        const juce::ScopedWriteLock sl (lock);
        PresetTarget t;

        // An empty slot cannot be renamed on its own; it gets its name together with its content
        // in writePreset.
        if (! canChange() || ! findTarget (bank, preset, name, t) || t.empty)
            return false;

        // The comparison is exact, so a change of case is still written. An equal name counts as
        // success without a transaction, and the listeners hear nothing.
        if (t.name == name)
            return true;

        return runChange ([&] (Notification& n)
                          {
        // The position is copied into the notification when the statements run, not when the
        // change was asked for. After a retarget it is therefore the position in the fresh
        // listing.
        n = [this, b = t.bank, p = t.preset] { sendChange ("pm_ph", { b, p });
                  listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, b, p); }); };
        return sqlite::execute (connection.get(), "UPDATE presets SET name = ?1 WHERE presetid = ?2", { name, t.id }); },
                          [&]
                          { return retarget (t); });
    }

    bool PresetManager::setPresetFlag (int bank, int preset, int flag)
    {
        const juce::ScopedWriteLock sl (lock);
        PresetTarget t;

        // The empty new name switches off the clash test in retarget, as a flag change gives the
        // preset no name.
        if (! canChange() || ! findTarget (bank, preset, {}, t) || t.empty)
            return false;

        if (presetAt (bank, preset)->flag == flag)
            return true;

        return runChange ([&] (Notification& n)
                          {
        n = [this, b = t.bank, p = t.preset] { sendChange ("pm_ph", { b, p });
                  listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, b, p); }); };
        return sqlite::execute (connection.get(), "UPDATE presets SET flag = ?1 WHERE presetid = ?2", { flag, t.id }); },
                          [&]
                          { return retarget (t); });
    }

    // Changes only the content and leaves name and flag as they are. An empty slot is accepted too
    // and becomes a filled one, with whatever name its row holds.
    bool PresetManager::replacePresetContent (int bank, int preset, const juce::MemoryBlock& content)
    {
        const juce::ScopedWriteLock sl (lock);
        PresetTarget t;

        if (! canChange() || ! findTarget (bank, preset, {}, t))
            return false;

        return runChange ([&] (Notification& n)
                          {
        n = [this, b = t.bank, p = t.preset] { sendChange ("pm_ph", { b, p });
                  listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, b, p); }); };

        // Read in the transaction: the cache matches the file here, also on a second attempt.
        const auto oldContentId = presetAt (t.bank, t.preset)->contentId;
        juce::int64 contentId = 0;
        // The new content row is inserted and linked before the old one is deleted, so the preset
        // row does not point at a missing content in between. A slot that was empty has no old row
        // to delete.
        return insertContentRow (content, contentId)
            && sqlite::execute (connection.get(), "UPDATE presets SET contentid = ?1 WHERE presetid = ?2", { contentId, t.id })
            && (oldContentId <= 0 || deleteContentRow (oldContentId)); },
                          [&]
                          { return retarget (t); });
    }

    bool PresetManager::emptyPreset (int bank, int preset)
    {
        const juce::ScopedWriteLock sl (lock);
        PresetTarget t;

        if (! canChange() || ! findTarget (bank, preset, {}, t))
            return false;

        // Emptying an empty slot succeeds without a transaction or a notification.
        if (t.empty)
            return true;

        return runChange ([&] (Notification& n)
                          {
        n = [this, b = t.bank, p = t.preset] { sendChange ("pm_ph", { b, p });
                  listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, b, p); }); };
        // The slot's row stays, so the later slots keep their positions. The content id can still
        // be looked up after the row was cleared because the cache is not touched until the
        // commit.
        return clearPresetRow (t.id) && deleteContentRow (presetAt (t.bank, t.preset)->contentId); },
                          [&]
                          { return retarget (t); });
    }

    // Passes no retarget callback: both positions were chosen among neighbours, so the move is
    // refused when another connection changed the file.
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

        // The slots between the two places close the gap first. Moving 5 to 2 shifts 2, 3 and 4 up
        // to 3, 4 and 5; moving 2 to 5 shifts 3, 4 and 5 down to 2, 3 and 4. The moved row then
        // shares its old index with a neighbour, which is why it is addressed by id and not by
        // index.
        const bool shifted = from > to ? shiftPresetIndexes (true, bankId, to, true, from, false)
                                       : shiftPresetIndexes (false, bankId, from, false, to, true);
        return shifted && updatePresetIndex (id, to); });
    }

    bool PresetManager::clearPresetWithNotification (int bank, int preset)
    {
        // Deleting a slot would shorten a bank of fixed size. The test is made here because
        // deletePreset does not make it.
        if (presetsPerBank > 0)
            return false;

        return deletePreset (bank, preset, true, true);
    }

    bool PresetManager::storePreset (bool insert, int bank, int preset, const PresetData& data, bool notify)
    {
        if (insert)
        {
            // Inserting would make a bank of fixed size too long, and insertPreset leaves that
            // test to its callers. Overwriting a slot keeps the count and is allowed for both
            // kinds of bank.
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
        // The element is read and converted before any lock is taken, so a refused element costs
        // no transaction.
        const auto data = presetDataFromXml (std::move (element), description);
        return data.has_value() && storePreset (insert, bank, preset, *data, notify);
    }

    //==============================================================================
    bool PresetManager::deletePreset (int bank, int preset, bool /*reloadCache*/, bool notify)
    {
        const juce::ScopedWriteLock sl (lock);
        PresetTarget t;

        if (! canChange() || ! findTarget (bank, preset, {}, t))
            return false;

        // The cache is always reloaded after a committed change: positions read from a stale cache
        // would address the wrong rows in the next change.
        return runChange ([&] (Notification& n)
                          {
        if (notify)
            n = [this, b = t.bank, p = t.preset] { sendChange ("pm_pd", { b, p });
                      listeners.call ([&] (Listener& l) { l.presetDeleted (*this, b, p); }); };

        const auto contentId = presetAt (t.bank, t.preset)->contentId;
        // The slots after the deleted one move down to keep the indexes without gaps: with slots 0
        // to 6, deleting 3 turns 4, 5 and 6 into 3, 4 and 5. The content id is taken from the
        // cache beforehand, as deleting the preset row removes the link to it.
        return (contentId <= 0 || deleteContentRow (contentId))
            && deletePresetRow (t.id)
            && shiftPresetIndexes (false, bankIdAt (t.bank), t.preset, false, -1, false); },
                          [&]
                          { return retarget (t); });
    }

    // Fills or empties one slot inside a transaction that the caller has opened. It finds the row
    // by position in the cache, so it may run only after attemptChange has found the cache to
    // match the file. Both writePreset and emptyBank rely on it.
    bool PresetManager::writePresetStatements (int bank, int preset, const juce::String& name, int flag, const juce::MemoryBlock* content)
    {
        juce::int64 id = 0;
        const auto* record = presetAt (bank, preset, &id);

        if (record == nullptr)
            return false;

        const auto oldContentId = record->contentId;

        if (oldContentId != 0 && ! deleteContentRow (oldContentId))
            return false;

        // Without content the name and flag arguments are ignored and the row stays as an empty
        // slot.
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
        PresetTarget t;

        // Emptying a slot gives it no name, so the name is passed on only when there is content.
        // Otherwise a clash with an unused name could refuse the change in retarget.
        if (! canChange() || ! findTarget (bank, preset, content != nullptr ? name : juce::String(), t))
            return false;

        return runChange ([&] (Notification& n)
                          {
        if (notify)
            n = [this, b = t.bank, p = t.preset] { sendChange ("pm_ph", { b, p });
                      listeners.call ([&] (Listener& l) { l.presetHeaderChanged (*this, b, p); }); };

        return writePresetStatements (t.bank, t.preset, name, flag, content); },
                          [&]
                          { return retarget (t); });
    }

    bool PresetManager::insertPreset (int bank, int position, const juce::String& name, int flag,
                                      const juce::MemoryBlock* content, bool notify, juce::int64* insertedId)
    {
        const juce::ScopedWriteLock sl (lock);
        const auto* record = bankAt (bank);

        if (! canChange() || record == nullptr)
            return false;

        // The count and the bank id are copied out now because the record belongs to the cache,
        // which a reload replaces before retargetAppend runs.
        const auto count = record->presetIds.size();
        // In a bank of 8 slots the positions -1, 8 and 20 all mean slot 8, at the end. Position 3
        // is kept, and slots 3 to 7 become 4 to 8.
        const auto appends = position < 0 || position >= count;
        auto pos = appends ? count : position;
        auto bankIndex = bank;
        const auto bankId = bankIdAt (bank);
        const auto newName = content != nullptr ? name : juce::String();
        const auto nameWasTaken = newName.isNotEmpty() && isNameTakenByAnother (bank, 0, newName);

        // Only an append can be placed again in a listing another connection changed: a position
        // inside the bank was chosen among neighbours that may have moved. The bank is found by
        // its id; a name another connection has given a preset of it meanwhile is refused.
        const auto retargetAppend = [&]
        {
            const auto found = cache.bankOrder.indexOf (bankId);

            if (! appends || found < 0 || (newName.isNotEmpty() && ! nameWasTaken && isNameTakenByAnother (found, 0, newName)))
                return false;

            bankIndex = found;
            pos = bankAt (found)->presetIds.size();
            return true;
        };

        juce::int64 presetId = 0;
        const auto inserted = runChange ([&] (Notification& n)
                                         {
        if (notify)
            n = [this, b = bankIndex, p = pos] { sendChange ("pm_pi", { b, p });
                      listeners.call ([&] (Listener& l) { l.presetInserted (*this, b, p); }); };

        juce::int64 contentId = 0;
        // Room is made before the row goes in, so that no two slots end up with the same index.
        // Without content the slot is stored with content id 0, no name and flag 0, whatever the
        // caller passed.
        return shiftPresetIndexes (true, bankId, pos, true, -1, false)
            && (content == nullptr || insertContentRow (*content, contentId))
            && insertPresetRow (bankId, pos, newName, content != nullptr ? flag : 0, contentId, presetId); },
                                         retargetAppend);

        // The id is handed out only after the commit; on failure the caller's variable keeps its
        // old value.
        if (inserted && insertedId != nullptr)
            *insertedId = presetId;

        return inserted;
    }

    //==============================================================================
    bool PresetManager::insertBank (int position, const juce::String& name, const juce::String& allowCondition)
    {
        const juce::ScopedWriteLock sl (lock);

        if (! canChange())
            return false;

        const auto count = cache.bankOrder.size();
        const auto appends = position < 0 || position >= count;
        auto pos = appends ? count : position;

        return runChange ([&] (Notification& n)
                          {
        n = [this, pos] { sendChange ("pm_bi", { pos });
                  listeners.call ([&] (Listener& l) { l.bankInserted (*this, pos); }); };

        juce::int64 bankId = 0;

        // The new bank carries this program's version code as its creation code. The banks from
        // the position onwards move up first, to leave the index free.
        if (! shiftBankIndexes (true, pos, true, -1, false) || ! insertBankRow (pos, name, versionCode, allowCondition, bankId))
            return false;

        // A bank of fixed size gets all its slots at once as empty rows. With presetsPerBank at 0
        // the loop does not run and the bank starts without slots.
        for (int i = 0; i < presetsPerBank; ++i)
        {
            juce::int64 presetId = 0;

            if (! insertPresetRow (bankId, i, {}, 0, 0, presetId))
                return false;
        }

        return true; },
                          [&]
                          {
            // An append goes to the end of the fresh listing; a place among other banks is the caller's to choose again.
            pos = cache.bankOrder.size();
            return appends; });
    }

    bool PresetManager::renameBank (int bank, const juce::String& name)
    {
        const juce::ScopedWriteLock sl (lock);
        const auto* record = bankAt (bank);

        if (! canChange() || record == nullptr)
            return false;

        if (record->name == name)
            return true;

        // The row is addressed by its id, while the position is needed only for the notification.
        // Since no retarget callback is given, that position is still the right one whenever the
        // statement runs.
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

        // The same scheme as for presets: moving bank 1 to 4 shifts 2, 3 and 4 down to 1, 2 and 3
        // before the bank itself takes index 4.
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

        // In a bank without fixed size emptying removes the rows, so even empty slots are
        // something to remove. In a bank of fixed size the rows stay, and at least one slot must
        // be filled for there to be any work.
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
            // The contents go first, because the subquery finds them through the preset rows that
            // the next statement deletes.
            return sqlite::execute (connection.get(), "DELETE FROM presetcontents WHERE contentid IN (SELECT contentid FROM presets WHERE bankid = ?1)", { bankId })
                && sqlite::execute (connection.get(), "DELETE FROM presets WHERE bankid = ?1", { bankId });
        }

        // The record pointer from before runChange is still valid here: without a retarget
        // callback the statements run only in the first attempt, against the same cache.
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

        // The rows go from the inside out: contents, then presets, then the bank, each found
        // through the id of the bank. The last step closes the gap, so deleting bank 2 of 5 turns
        // 3 and 4 into 2 and 3.
        return sqlite::execute (connection.get(), "DELETE FROM presetcontents WHERE contentid IN (SELECT contentid FROM presets WHERE bankid = ?1)", { bankId })
            && sqlite::execute (connection.get(), "DELETE FROM presets WHERE bankid = ?1", { bankId })
            && sqlite::execute (connection.get(), "DELETE FROM banks WHERE bankid = ?1", { bankId })
            && shiftBankIndexes (false, bank, false, -1, false); });
    }

    //==============================================================================
    bool PresetManager::insertBankDataStatements (int position, const BankData& data, int& clampedPosition)
    {
        // The map is sorted by slot index, so testing the first and last keys covers all of them.
        // The upper limit also bounds the filler rows below, as a single preset with a huge index
        // would otherwise cause an empty row for each index before it.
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

        // A position equal to the count is already the place after the last bank and needs no
        // clamping.
        clampedPosition = (position < 0 || position > count) ? (int) count : position;

        juce::int64 bankId = 0;

        if (! shiftBankIndexes (true, clampedPosition, true, -1, false)
            || ! insertBankRow (clampedPosition, data.name, data.createdWithVersionCode, data.allowCondition, bankId))
            return false;

        int next = 0;

        // Slots that the data leaves out become empty rows, so the stored indexes have no gaps.
        // With presets at 0 and 3, row 0 is written, then 1 and 2 as empty rows, then 3, and next
        // stands at 4.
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

        // Pads a bank of fixed size to its full length: with 8 slots per bank and next at 4, rows
        // 4 to 7 are added. For other banks the loop does not run.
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

        // Decided from the cache the caller saw, before a reload can change the number of banks. A
        // position that was the end then may lie among other banks afterwards.
        const auto appends = position < 0 || position >= cache.bankOrder.size();

        return runChange ([&] (Notification& n)
                          {
        int pos = 0;

        if (! insertBankDataStatements (position, data, pos))
            return false;

        if (notify)
            n = [this, pos] { sendChange ("pm_bi", { pos });
                              listeners.call ([&] (Listener& l) { l.bankInserted (*this, pos); }); };
        return true; },
                          [&]
                          {
            // An append goes to the end of the fresh listing; a place among other banks is the caller's to choose again.
            position = -1;
            return appends; });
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
        // Reading the element before the lock and the transaction means that a refused one leaves
        // the old bank untouched.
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

        // Once the old bank is gone and the gap closed, the new one goes in at the same place.
        // This also holds for the last bank: with bank 4 of 5 deleted, 4 rows remain, and position
        // 4 is still accepted as the end.
        if (! (sqlite::execute (connection.get(), "DELETE FROM presetcontents WHERE contentid IN (SELECT contentid FROM presets WHERE bankid = ?1)", { bankId })
               && sqlite::execute (connection.get(), "DELETE FROM presets WHERE bankid = ?1", { bankId })
               && sqlite::execute (connection.get(), "DELETE FROM banks WHERE bankid = ?1", { bankId })
               && shiftBankIndexes (false, bank, false, -1, false)
               && insertBankDataStatements (bank, *data, pos)))
            return false;

        // Both messages go out after the commit. When a listener hears bankDeleted, the cache
        // already shows the new bank at that position, so it must not expect a listing without the
        // bank.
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

        // Version codes compare as plain numbers because major, minor and patch sit in descending
        // bit positions.
        if (code > versionCode - 1)
            return 0;

        // Every bank and the new version code go in one transaction: an import that fails half-way
        // leaves the user database as it was, and the next start tries again from the same code.
        std::vector<BankData> banks;

        for (int b = 0; b < factory.getNumBanks(); ++b)
        {
            // Example: with 1.1.0 stored (65792), a factory bank created with 1.0.0 (65536) is
            // skipped and one created with 1.2.0 (66048) is taken.
            if (factory.getBankCreatedWithVersionCode (b) <= code)
                continue;

            // The banks are copied out through the transfer format before the transaction begins.
            // One that cannot be read ends the import with nothing written.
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
            // Each bank is placed after those inserted before it, because the row count includes
            // them: with 6 banks in the user database, two new ones get positions 6 and 7.
            int pos = 0;

            if (! insertBankDataStatements (-1, bank, pos))
                return false;

            positions.push_back (pos);
        }

        // Holding the positions by reference is possible because the notification runs inside
        // runChange, while the vector still exists.
        n = [this, &positions]
        {
            for (auto pos : positions)
            {
                sendChange ("pm_bi", { pos });
                listeners.call ([&] (Listener& l) { l.bankInserted (*this, pos); });
            }
        };

        return setStoredVersionCode (versionCode); },
                                   []
                                   {
            // Every bank is appended (the statements did not run), and the stored code is checked
            // again inside the transaction.
            return true; });

        if (! ok)
            return -1;

        // The cached code follows only after the commit, so a failed import leaves the old code in
        // place for the next try.
        storedVersionCode = versionCode;
        // This is 0 as well when no factory bank was newer than the stored code; the database has
        // then still been marked with the new code.
        return (int) banks.size();
    }

}
