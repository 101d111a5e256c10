// The readers and changers of the preset manager, their messages and listener calls.

#include "tests/presets/PresetTestSupport.h"

using namespace presettest;
using qx::PresetManager;

// The cases run one after the other on the same bank, and each second case undoes the one before
// it. Their order matters: a case starts from whatever the previous one left, so the expected
// strings are only right in this sequence.
TEST_F (DatabaseFixture, MovingAPresetReordersLikeRemoveThenInsertAndBack)
{
    addBanks ({ 8 });
    Recorder r (*manager);

    struct Case
    {
        // The target index counts in the list after the preset has been taken out, which makes it
        // the slot the preset ends up in.
        int from, to;
        const char* order;
        const char* message;
    };
    // For 2 to 5, taking out 2 leaves 0 1 3 4 5 6 7, and inserting at index 5 puts it between 5
    // and 6. Moving 5 to 2 then takes the same preset out again and restores the start order. The
    // pair 0 and 7 does the same over the full length of the bank.
    const Case cases[] = {
        { 2, 5, "0 1 3 4 5 2 6 7", "pm_pm;0;2;5" },
        { 5, 2, "0 1 2 3 4 5 6 7", "pm_pm;0;5;2" },
        { 0, 7, "1 2 3 4 5 6 7 0", "pm_pm;0;0;7" },
        { 7, 0, "0 1 2 3 4 5 6 7", "pm_pm;0;7;0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        ASSERT_TRUE (manager->movePreset (0, c.from, c.to));

        // A name such as "b0p2" is cut down to the "2" after its last "p". Names travel with their
        // presets, so the joined digits show which original slot now sits where.
        juce::StringArray order;
        for (const auto& n : presetNames (0))
            order.add (n.fromLastOccurrenceOf ("p", false, false));

        EXPECT_EQ (order.joinIntoString (" "), c.order);
        // Comparing with a list of one entry also proves that a move sends a single message, not
        // one for each slot that shifted.
        EXPECT_EQ (r.takeMessages(), juce::StringArray (c.message));
        EXPECT_EQ (r.takeCalls(), juce::StringArray ("presetMoved 0 " + juce::String (c.from) + " " + juce::String (c.to)));
        EXPECT_EQ (checkInvariants (file), juce::StringArray());
    }

    // A move to the same slot is refused, and so is a target of 8, one past the last slot of this
    // 8-slot bank. Unlike an insert position, a move target isn't clamped. Neither refusal sends a
    // message.
    EXPECT_FALSE (manager->movePreset (0, 3, 3));
    EXPECT_FALSE (manager->movePreset (0, 3, 8));
    EXPECT_EQ (r.takeMessages(), juce::StringArray());
}

TEST_F (DatabaseFixture, MovingBanksFollowsTheSameRule)
{
    addBanks ({ 1, 1, 1, 1 });
    Recorder r (*manager);
    // Taking out bank0 leaves bank1 bank2 bank3, and index 2 lies between bank2 and bank3. Moving
    // 2 to 0 reverses that.
    ASSERT_TRUE (manager->moveBank (0, 2));
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank1", "bank2", "bank0", "bank3" }));
    ASSERT_TRUE (manager->moveBank (2, 0));
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0", "bank1", "bank2", "bank3" }));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ({ "pm_bm;0;2", "pm_bm;2;0" }));
    EXPECT_FALSE (manager->moveBank (1, 1));
    // After the round trip bank 2 must still hold its own preset, so presets follow their bank and
    // aren't tied to its position.
    EXPECT_EQ (manager->getPresetName (2, 0), "b2p0");
}

TEST_F (DatabaseFixture, InsertedBanksAndPresetsAreClampedToTheEnd)
{
    addBanks ({ 6, 0, 0, 0 });
    Recorder r (*manager);

    struct Case
    {
        int position;
        int expected;
    };
    // The bank count grows with each case, so the order is part of the expectation. With four
    // banks -1 appends at 4, with five banks 99 is cut to 5, and 0 then goes to the front and
    // shifts all the others up by one.
    const Case cases[] = { { -1, 4 }, { 99, 5 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        ASSERT_TRUE (manager->insertBank (c.position, "new" + juce::String (c.position), {}));
        EXPECT_EQ (manager->getBankName (c.expected), "new" + juce::String (c.position));
        EXPECT_EQ (manager->getBankCreatedWithVersionCode (c.expected), 65541);
        // The message and the listener call carry the clamped position, not the requested one: a
        // request for 99 reports 5. Receivers can use the number directly as an index.
        EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_bi;" + juce::String (c.expected)));
        EXPECT_EQ (r.takeCalls(), juce::StringArray ("bankInserted " + juce::String (c.expected)));
    }

    // Bank "bank0" is now at 1, with 6 slots.
    ASSERT_EQ (manager->getNumPresets (1), 6);
    // In insert mode -1 means append: the bank has slots 0 to 5, so the preset lands at 6. The
    // next insert asks for 1000 and gets 7 in the same way.
    ASSERT_TRUE (manager->storePreset (true, 1, -1, presetData ("end", "e"), true));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_pi;1;6"));
    ASSERT_TRUE (manager->storePreset (true, 1, 1000, presetData ("end2", "e"), true));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_pi;1;7"));
    ASSERT_TRUE (manager->storeEmptyPreset (1, 0));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_pi;1;0"));
    EXPECT_TRUE (manager->isPresetEmpty (1, 0));
    // The empty slot inserted at 0 pushed every preset up by one, so b0p0 went from 0 to 1 and
    // "end2" from 7 to 8.
    EXPECT_EQ (manager->getPresetName (1, 1), "b0p0");
    EXPECT_EQ (manager->getPresetName (1, 8), "end2");
}

TEST_F (DatabaseFixture, RenamingAndFlaggingNeedAFilledSlotAndADifference)
{
    addBanks ({ 1 });
    // This creates slot 1 as an empty slot. It happens before the recorder is attached, so its
    // insert doesn't show up in the messages checked below.
    ASSERT_TRUE (manager->storeEmptyPreset (0, -1));
    Recorder r (*manager);

    // An empty slot has nothing to rename or flag, so both calls return false.
    EXPECT_FALSE (manager->renamePreset (0, 1, "x"));
    EXPECT_FALSE (manager->setPresetFlag (0, 1, 3));
    // Setting the value that is already there counts as success but changes nothing, so these
    // three calls return true without a message or a listener call. The return value alone
    // therefore doesn't tell whether anything changed.
    EXPECT_TRUE (manager->renamePreset (0, 0, "b0p0"));
    EXPECT_TRUE (manager->setPresetFlag (0, 0, 0));
    EXPECT_TRUE (manager->renameBank (0, "bank0"));
    EXPECT_EQ (r.takeMessages(), juce::StringArray());
    EXPECT_EQ (r.takeCalls(), juce::StringArray());

    EXPECT_TRUE (manager->renamePreset (0, 0, "lead"));
    EXPECT_TRUE (manager->setPresetFlag (0, 0, 7));
    EXPECT_TRUE (manager->renameBank (0, "mine"));
    // Renaming and flagging send the same message with bank and slot, so a receiver can't tell
    // them apart and has to read the preset again. The two equal messages aren't merged into one.
    EXPECT_EQ (r.takeMessages(), juce::StringArray ({ "pm_ph;0;0", "pm_ph;0;0", "pm_bh;0" }));
    EXPECT_EQ (manager->getPresetFlag (0, 0), 7);
    EXPECT_EQ (manager->getBankName (0), "mine");
}

TEST_F (DatabaseFixture, WritingReplacingAndEmptyingKeepOneContentPerPreset)
{
    addBanks ({ 3 });
    Recorder r (*manager);

    ASSERT_TRUE (manager->replacePresetContent (0, 1, setupContent ("replaced")));
    juce::MemoryBlock content;
    ASSERT_TRUE (manager->getPresetContent (0, 1, content));
    EXPECT_EQ (content, setupContent ("replaced"));
    // Replacing the content leaves the name alone, in contrast to storing a whole preset further
    // down, which sets name and flag too.
    EXPECT_EQ (manager->getPresetName (0, 1), "b0p1");

    ASSERT_TRUE (manager->emptyPreset (0, 1));
    EXPECT_TRUE (manager->isPresetEmpty (0, 1));
    EXPECT_FALSE (manager->getPresetContent (0, 1, content));
    EXPECT_TRUE (manager->emptyPreset (0, 1)); // already empty: no message
    EXPECT_EQ (r.takeMessages(), juce::StringArray ({ "pm_ph;0;1", "pm_ph;0;1" }));

    // An emptied slot is filled by replacing its content, with an empty name.
    ASSERT_TRUE (manager->replacePresetContent (0, 1, setupContent ("again")));
    EXPECT_FALSE (manager->isPresetEmpty (0, 1));
    EXPECT_EQ (manager->getPresetName (0, 1), "");

    // With false as first argument the preset overwrites slot 2 instead of being inserted, so the
    // message is the change message pm_ph and not pm_pi.
    ASSERT_TRUE (manager->storePreset (false, 0, 2, presetData ("written", "w", 5), true));
    EXPECT_EQ (manager->getPresetName (0, 2), "written");
    EXPECT_EQ (manager->getPresetFlag (0, 2), 5);
    EXPECT_EQ (r.takeMessages(), juce::StringArray ({ "pm_ph;0;1", "pm_ph;0;2" }));

    // The three slots are all filled at the end, so three content rows must exist. A row left over
    // from the replaced, emptied or overwritten presets would make the count higher.
    EXPECT_EQ (RawDb (file).value ("SELECT COUNT(*) FROM presetcontents"), "3");
}

TEST_F (DatabaseFixture, DeletingSlotsAndBanksClosesTheGaps)
{
    addBanks ({ 2, 3, 1, 1 });
    Recorder r (*manager);

    // Clearing removes the slot itself, so b1p1 and b1p2 move down to 0 and 1. emptyPreset, by
    // contrast, keeps the slot and its position.
    ASSERT_TRUE (manager->clearPresetWithNotification (1, 0));
    EXPECT_EQ (presetNames (1), juce::StringArray ({ "b1p1", "b1p2" }));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_pd;1;0"));
    EXPECT_EQ (r.takeCalls(), juce::StringArray ("presetDeleted 1 0"));

    ASSERT_TRUE (manager->deleteBank (1));
    EXPECT_EQ (bankNames(), juce::StringArray ({ "bank0", "bank2", "bank3" }));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_bd;1"));
    EXPECT_EQ (manager->getPresetName (1, 0), "b2p0");
    // The banks start with 2 + 3 + 1 + 1 = 7 contents. One went with the cleared slot and two with
    // the deleted bank, which leaves 4.
    EXPECT_EQ (RawDb (file).value ("SELECT COUNT(*) FROM presetcontents"), "4");

    // In a bank of variable size, emptying removes the slots too, so the preset count falls to 0.
    // One message covers the whole bank, and a second call returns false because nothing is left
    // to empty.
    ASSERT_TRUE (manager->emptyBank (0, true));
    EXPECT_EQ (manager->getNumPresets (0), 0);
    EXPECT_TRUE (manager->isBankEmpty (0));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_be;0"));
    EXPECT_FALSE (manager->emptyBank (0, true));
}

TEST (PresetOperations, FixedSizeBanksRefuseInsertingAndDeletingSlots)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "fixed.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (file));
    // The second constructor argument is the fixed number of slots per bank. The other managers
    // built in these tests pass 0, and their banks grow and shrink. Here a new bank has its 4
    // empty slots from the start.
    PresetManager m (product, 4, file);
    ASSERT_TRUE (m.open (true));
    ASSERT_TRUE (m.insertBank (-1, "fixed", {}));
    EXPECT_EQ (m.getNumPresets (0), 4);
    EXPECT_TRUE (m.isBankEmpty (0));

    // Inserting or removing a slot would change the count of 4, so all three calls are refused.
    // Overwriting slot 2 below is allowed because the count stays the same.
    EXPECT_FALSE (m.storePreset (true, 0, 0, presetData ("x", "x"), true));
    EXPECT_FALSE (m.storeEmptyPreset (0, 0));
    EXPECT_FALSE (m.clearPresetWithNotification (0, 0));
    EXPECT_FALSE (m.emptyBank (0, true)); // nothing to empty

    ASSERT_TRUE (m.storePreset (false, 0, 2, presetData ("two", "2"), true));
    EXPECT_FALSE (m.isBankEmpty (0));
    // In a fixed-size bank emptying clears the presets but keeps the 4 slots.
    ASSERT_TRUE (m.emptyBank (0, true));
    EXPECT_TRUE (m.isBankEmpty (0));
    EXPECT_EQ (m.getNumPresets (0), 4);

    // A bank file with a slot beyond the bank's size loses that slot; the rest fills up to 4.
    PresetManager::BankData data;
    data.name = "imported";
    data.productName = product;
    // The presets are keyed by slot index, and only slot 1 is given. The inserted bank still gets
    // 4 slots, and the preset keeps its index instead of moving to 0.
    data.presets[1] = presetData ("one", "1");
    ASSERT_TRUE (m.insertBankData (-1, data, true));
    EXPECT_EQ (m.getNumPresets (1), 4);
    EXPECT_EQ (m.getPresetName (1, 1), "one");
    // Index 4 is one past the last slot, 3, and insertBankData returns false for this data.
    data.presets[4] = presetData ("four", "4");
    EXPECT_FALSE (m.insertBankData (-1, data, true));
    m.close (false);
    EXPECT_EQ (checkInvariants (file), juce::StringArray());
}

TEST (PresetOperations, ClosedAndReadOnlyManagersRefuseEveryChange)
{
    rxb2test::TempFolder folder;
    const auto file = folder / "factory.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (file));
    {
        PresetManager m (product, 0, file);
        ASSERT_TRUE (m.open (true));
        ASSERT_TRUE (m.insertBank (-1, "f", {}));
        ASSERT_TRUE (m.storePreset (true, 0, -1, presetData ("p", "p"), false));
        ASSERT_TRUE (m.storePreset (true, 0, -1, presetData ("q", "q"), false));
    }

    // The digest is taken after the writing manager has gone out of scope. Comparing it at the end
    // covers the whole file, including changes that no getter would show.
    const auto before = juce::MD5 (file).toHexString();
    // This manager is never opened, although its file exists and holds presets. The other one is
    // opened with false, which gives read access only.
    PresetManager closed (product, 0, file);
    PresetManager factory (product, 0, file);
    ASSERT_TRUE (factory.open (false));
    Recorder r (factory);

    for (auto* m : { &closed, &factory })
    {
        SCOPED_TRACE (m == &closed ? "closed" : "read-only");
        PresetManager::BankData bank;
        // The bank names the managers' own product, so a product mismatch can't be the reason for
        // the refused insert below.
        bank.productName = product;
        EXPECT_FALSE (m->renamePreset (0, 0, "x"));
        EXPECT_FALSE (m->setPresetFlag (0, 0, 1));
        EXPECT_FALSE (m->replacePresetContent (0, 0, {}));
        EXPECT_FALSE (m->emptyPreset (0, 0));
        EXPECT_FALSE (m->movePreset (0, 0, 1));
        EXPECT_FALSE (m->clearPresetWithNotification (0, 0));
        EXPECT_FALSE (m->storePreset (true, 0, 0, presetData ("x", "x"), true));
        EXPECT_FALSE (m->storePreset (false, 0, 0, presetData ("x", "x"), true));
        EXPECT_FALSE (m->storeEmptyPreset (0, 0));
        EXPECT_FALSE (m->insertBank (0, "x", {}));
        EXPECT_FALSE (m->renameBank (0, "x"));
        EXPECT_FALSE (m->setBankAllowCondition (0, "x", true));
        EXPECT_FALSE (m->moveBank (0, 1));
        EXPECT_FALSE (m->emptyBank (0, true));
        EXPECT_FALSE (m->deleteBank (0));
        EXPECT_FALSE (m->insertBankData (0, bank, true));
        EXPECT_FALSE (m->importBankXml (0, factory.exportBankXml (0, false), {}, true));
        // A refused import returns -1, which keeps it apart from 0, the result when there is
        // nothing new to import.
        EXPECT_EQ (m->importNewFactoryBanks (factory), -1);
    }

    EXPECT_EQ (r.takeMessages(), juce::StringArray());
    // A closed manager answers its readers with neutral values: 0 banks, empty text, -1 for ids
    // and codes, and a null pointer for XML.
    EXPECT_EQ (closed.getNumBanks(), 0);
    EXPECT_EQ (closed.getPresetName (0, 0), "");
    EXPECT_EQ (closed.getPresetId (0, 0), -1);
    EXPECT_EQ (closed.getBankCreatedWithVersionCode (0), -1);
    EXPECT_TRUE (closed.isPresetEmpty (0, 0));
    EXPECT_EQ (closed.createPresetXml (0, 0, false), nullptr);
    EXPECT_EQ (factory.getPresetName (0, 1), "q");
    // Closing comes before the second digest, so anything written on closing would be noticed as
    // well.
    factory.close (false);
    EXPECT_EQ (juce::MD5 (file).toHexString(), before);
}

TEST_F (DatabaseFixture, PresetIdsMapBackToTheirSlots)
{
    addBanks ({ 2, 3 });
    const auto id = manager->getPresetId (1, 2);
    int b = -1, p = -1;
    ASSERT_TRUE (manager->findPresetById (id, b, p));
    EXPECT_EQ (b, 1);
    EXPECT_EQ (p, 2);
    // The id belongs to the preset and not to the slot: after the move from 2 to 0 the same id is
    // found at 0.
    ASSERT_TRUE (manager->movePreset (1, 2, 0));
    ASSERT_TRUE (manager->findPresetById (id, b, p));
    EXPECT_EQ (p, 0);
    EXPECT_FALSE (manager->findPresetById (123456, b, p));
}

TEST (PresetOperations, FactoryBanksAreImportedOnceAndMarkTheUserDatabase)
{
    rxb2test::TempFolder folder;
    const auto factoryFile = folder / "factory.db";
    const auto userFile = folder / "presets.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (factoryFile));
    ASSERT_TRUE (PresetManager::createDatabaseFile (userFile));

    {
        PresetManager f (product, 0, factoryFile);
        ASSERT_TRUE (f.open (true));
        ASSERT_TRUE (f.insertBank (-1, "Factory A", {}));
        ASSERT_TRUE (f.storePreset (true, 0, -1, presetData ("Slap", "s"), false));
        ASSERT_TRUE (f.storeEmptyPreset (0, -1));
        ASSERT_TRUE (f.storePreset (true, 0, -1, presetData ("Echo", "e", 2), false));
        ASSERT_TRUE (f.insertBank (-1, "Factory B", {}));
        ASSERT_TRUE (f.storePreset (true, 1, -1, presetData ("Wash", "w"), false));
    }

    PresetManager factory (product, 0, factoryFile);
    ASSERT_TRUE (factory.open (false));
    PresetManager user (product, 0, userFile);
    ASSERT_TRUE (user.open (true));
    ASSERT_TRUE (user.insertBank (-1, "My bank", {}));
    Recorder r (user);

    // The result is the number of banks added. They go behind the user's own bank at 0, so the
    // messages name 1 and 2.
    EXPECT_EQ (user.importNewFactoryBanks (factory), 2);
    EXPECT_EQ (r.takeMessages(), juce::StringArray ({ "pm_bi;1", "pm_bi;2" }));
    EXPECT_EQ (user.getStoredVersionCode(), 65541);
    // The stored code is kept in SQLite's user_version field of the user database, where it marks
    // the import as done.
    EXPECT_EQ (RawDb (userFile).value ("PRAGMA user_version"), "65541");
    ASSERT_EQ (user.getNumBanks(), 3);
    EXPECT_EQ (user.getBankName (1), "Factory A");
    ASSERT_EQ (user.getNumPresets (1), 3);
    // The empty factory slot is copied as an empty slot, so "Echo" keeps index 2 with its flag and
    // content.
    EXPECT_TRUE (user.isPresetEmpty (1, 1));
    EXPECT_EQ (user.getPresetFlag (1, 2), 2);
    juce::MemoryBlock content;
    ASSERT_TRUE (user.getPresetContent (1, 2, content));
    EXPECT_EQ (content, setupContent ("e"));

    // Already marked: nothing more.
    EXPECT_EQ (user.importNewFactoryBanks (factory), 0);
    EXPECT_EQ (user.getNumBanks(), 3);
    EXPECT_EQ (r.takeMessages(), juce::StringArray());

    user.close (false);
    EXPECT_EQ (checkInvariants (userFile), juce::StringArray());
}

TEST (PresetOperations, AFailedFactoryImportAddsNothingAndKeepsTheOldCode)
{
    rxb2test::TempFolder folder;
    const auto factoryFile = folder / "factory.db";
    const auto userFile = folder / "presets.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (factoryFile));
    ASSERT_TRUE (PresetManager::createDatabaseFile (userFile));
    {
        PresetManager f (product, 0, factoryFile);
        ASSERT_TRUE (f.open (true));
        // Bank A has no presets, so the trigger below doesn't touch it and its own insert can
        // succeed. The failure comes only with bank B, when part of the import has already been
        // done.
        ASSERT_TRUE (f.insertBank (-1, "A", {}));
        ASSERT_TRUE (f.insertBank (-1, "B", {}));
        ASSERT_TRUE (f.storePreset (true, 1, -1, presetData ("b", "b"), false));
    }

    // Bank B's preset content fails to insert: bank A must not stay behind.
    ASSERT_TRUE (RawDb (userFile).exec ("CREATE TRIGGER fail BEFORE INSERT ON presetcontents BEGIN SELECT RAISE(ABORT, 'x'); END"));

    PresetManager factory (product, 0, factoryFile);
    ASSERT_TRUE (factory.open (false));
    PresetManager user (product, 0, userFile);
    ASSERT_TRUE (user.open (true));
    EXPECT_EQ (user.importNewFactoryBanks (factory), -1);
    // The manager's own view has to be undone along with the database, otherwise it would list
    // banks that have no rows.
    EXPECT_EQ (user.getNumBanks(), 0);
    // The code stays 0, so the database isn't marked and a later import can still try again.
    EXPECT_EQ (RawDb (userFile).value ("PRAGMA user_version"), "0");
    EXPECT_EQ (RawDb (userFile).value ("SELECT COUNT(*) FROM banks"), "0");
}

//==============================================================================
namespace
{
    /** Appends its tag to a shared log; optionally removes a listener during the call. */
    struct OrderListener : public PresetManager::Listener
    {
        // The log is held by reference and shared by several listeners, so it must outlive them.
        OrderListener (juce::StringArray& l, juce::String t) : log (l), tag (std::move (t)) {}

        void bankInserted (PresetManager& m, int) override
        {
            log.add (tag);

            // The removal happens inside the callback, while the manager is still going through
            // its listeners.
            if (toRemove != nullptr)
                m.removeListener (toRemove);
        }

        juce::StringArray& log;
        juce::String tag;
        // Not owned. It may point to this listener itself.
        PresetManager::Listener* toRemove = nullptr;
    };
}

TEST_F (DatabaseFixture, ListenersAreCalledLastAddedFirstAndMayBeRemovedDuringACall)
{
    juce::StringArray log;
    OrderListener a (log, "a"), b (log, "b"), c (log, "c");
    manager->addListener (&a);
    manager->addListener (&b);
    manager->addListener (&c);
    // Adding a listener twice neither doubles its calls nor changes its place: the order below is
    // c b a, not b c a. A null listener is ignored.
    manager->addListener (&b); // already there
    manager->addListener (nullptr);

    ASSERT_TRUE (manager->insertBank (-1, "x", {}));
    EXPECT_EQ (log, juce::StringArray ({ "c", "b", "a" }));

    // c removes b (not yet called): b is skipped, a still called once.
    log.clear();
    c.toRemove = &b;
    ASSERT_TRUE (manager->insertBank (-1, "y", {}));
    EXPECT_EQ (log, juce::StringArray ({ "c", "a" }));

    // c removes itself.
    log.clear();
    // Removing the listener that is being called must not make the manager skip a or call it
    // twice. The next insert then reaches only a.
    c.toRemove = &c;
    ASSERT_TRUE (manager->insertBank (-1, "z", {}));
    EXPECT_EQ (log, juce::StringArray ({ "c", "a" }));

    log.clear();
    ASSERT_TRUE (manager->insertBank (-1, "w", {}));
    EXPECT_EQ (log, juce::StringArray ("a"));
    // Only a is still registered. It is a local object, so the manager would keep a dangling
    // pointer once the test body ends.
    manager->removeListener (&a);
}

TEST_F (DatabaseFixture, AnAllowConditionEvaluatorDecidesWhichBanksAreOffered)
{
    struct Evaluator : PresetManager::AllowConditionEvaluator
    {
        // Every condition except "hidden" is allowed, including the one of bank 0, for which none
        // was set.
        bool isAllowed (const juce::String& c) override { return c != "hidden"; }
    };

    addBanks ({ 0, 0 });
    // The condition is stored but has no effect while no evaluator is set, so the bank still
    // counts as allowed.
    ASSERT_TRUE (manager->setBankAllowCondition (1, "hidden", true));
    EXPECT_TRUE (manager->isBankAllowed (1));

    struct Availability : PresetManager::Listener
    {
        int calls = 0;
        void bankAvailabilityChanged (PresetManager&) override { ++calls; }
    } availability;
    manager->addListener (&availability);

    // The manager takes ownership of the evaluator. Setting it applies the stored conditions at
    // once and tells the listeners once, not once for each bank.
    manager->setAllowConditionEvaluator (std::make_unique<Evaluator>());
    EXPECT_TRUE (manager->isBankAllowed (0));
    EXPECT_FALSE (manager->isBankAllowed (1));
    EXPECT_EQ (availability.calls, 1);
    manager->removeListener (&availability);
}

TEST (PresetOperations, TwoHostsImportingFactoryBanksDoNotDuplicateThem)
{
    rxb2test::TempFolder folder;
    const auto factoryFile = folder / "factory.db";
    const auto userFile = folder / "presets.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (factoryFile));
    ASSERT_TRUE (PresetManager::createDatabaseFile (userFile));
    {
        PresetManager f (product, 0, factoryFile);
        ASSERT_TRUE (f.open (true));
        ASSERT_TRUE (f.insertBank (-1, "Factory", {}));
    }

    PresetManager factory (product, 0, factoryFile);
    ASSERT_TRUE (factory.open (false));
    PresetManager first (product, 0, userFile), second (product, 0, userFile);
    ASSERT_TRUE (first.open (true));
    ASSERT_TRUE (second.open (true));
    // Both managers have now read the code 0. The import by the second one makes the value known
    // to the first out of date.
    EXPECT_EQ (first.getStoredVersionCode(), 0);
    EXPECT_EQ (second.getStoredVersionCode(), 0);

    EXPECT_EQ (second.importNewFactoryBanks (factory), 1);

    // The first host still believes the code is 0: its import must not add the bank again.
    const auto result = first.importNewFactoryBanks (factory);
    // Both 0 and -1 are accepted for this attempt. What counts is that no bank is reported as
    // added.
    EXPECT_LE (result, 0);
    // By the second attempt the first manager must know the new code, so the result has to be
    // exactly 0. It must also list the bank that the other manager inserted.
    EXPECT_EQ (first.importNewFactoryBanks (factory), 0);
    EXPECT_EQ (first.getNumBanks(), 1);
    EXPECT_EQ (RawDb (userFile).value ("SELECT COUNT(*) FROM banks"), "1");
}
