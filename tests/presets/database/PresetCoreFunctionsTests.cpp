// Saving a core's state into a preset slot and loading it back, with the failure paths that must
// leave the core as it was.

#include "tests/presets/PresetTestSupport.h"
#include "presets/database/PresetCoreFunctions.h"
#include "tests/framework/CoreTestSupport.h"

using namespace presettest;
using qx::PresetManager;

namespace
{
    const qx::ParameterKey gainKey (0, coretest::names::gain);

    // Adds a core to the database fixture, together with one bank that holds two empty slots.
    struct CoreFixture : public DatabaseFixture
    {
        void SetUp() override
        {
            DatabaseFixture::SetUp();
            addBanks ({ 0 });
            // An index of -1 appends, so the two calls make slots 0 and 1.
            ASSERT_TRUE (manager->storeEmptyPreset (0, -1));
            ASSERT_TRUE (manager->storeEmptyPreset (0, -1));
            core = std::make_unique<coretest::TestCore>();
        }

        void TearDown() override
        {
            // The core goes first, while the database that the base class tears down still exists.
            core.reset();
            DatabaseFixture::TearDown();
        }

        float gain() const { return core->currentSetup()->getParameterPlainValue (gainKey); }

        // Changes the gain and records an undo step, which leaves the core dirty, as an edit by
        // the user would.
        void edit (float value)
        {
            core->setParameterPlainValue (gainKey, value, true);
            core->pushUndoSnapshot ("Gain", true);
        }

        std::unique_ptr<coretest::TestCore> core;
    };
}

TEST_F (CoreFixture, ASavedPresetCleansTheCoreAndLoadsBack)
{
    edit (0.25f);
    ASSERT_TRUE (core->isDirty());

    ASSERT_TRUE (qx::savePresetFromCore (*manager, *core, 0, 1, "Lead"));
    EXPECT_EQ (manager->getPresetName (0, 1), "Lead");
    EXPECT_FALSE (core->isDirty());
    EXPECT_EQ (core->currentSetup()->getSourcePresetName(), "Lead");
    EXPECT_EQ (core->currentSetup()->getSourceBankName(), "bank0");
    EXPECT_EQ (core->currentSetup()->getSourcePresetId(), juce::String (manager->getPresetId (0, 1)));
    // Saving starts the undo history afresh: the single snapshot left is the saved state.
    EXPECT_EQ (core->getUndoHistory().getNumSnapshots(), 1);

    edit (0.75f);
    EXPECT_EQ (qx::loadPresetIntoCore (*core, *manager, 0, 1), "");
    EXPECT_FLOAT_EQ (gain(), 0.25f);
    EXPECT_FALSE (core->isDirty());
    EXPECT_EQ (core->getUndoHistory().getNumSnapshots(), 1);
}

TEST_F (CoreFixture, AFailedSaveLeavesTheCoreDirtyAndTheSlotAsItWas)
{
    edit (0.5f);
    // The trigger makes the insertion of the content row fail, so the save breaks off in the
    // database and not in an earlier check.
    ASSERT_TRUE (RawDb (file).exec ("CREATE TRIGGER fail BEFORE INSERT ON presetcontents BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // The trigger came in through another connection. Reloading brings the manager up to date with
    // the file first.
    ASSERT_TRUE (manager->reload());
    const auto snapshots = core->getUndoHistory().getNumSnapshots();

    EXPECT_FALSE (qx::savePresetFromCore (*manager, *core, 0, 0, "Lost"));
    EXPECT_TRUE (core->isDirty());
    EXPECT_EQ (core->getUndoHistory().getNumSnapshots(), snapshots);
    EXPECT_TRUE (manager->isPresetEmpty (0, 0));
    EXPECT_EQ (manager->getPresetName (0, 0), "");
    EXPECT_EQ (core->currentSetup()->getSourcePresetName(), "");

    // The bank has no slot 9, so this save has no target.
    EXPECT_FALSE (qx::savePresetFromCore (*manager, *core, 0, 9, "Nowhere"));
    ASSERT_TRUE (RawDb (file).exec ("DROP TRIGGER fail"));
}

TEST_F (CoreFixture, AFailedLoadLeavesDirtyFlagAndUndoHistoryAsTheyWere)
{
    // A filled slot whose content is no state document, and one with no content at all.
    PresetManager::PresetData garbage;
    garbage.name = "Garbage";
    garbage.productName = product;
    garbage.content = blobOf ("not binary xml at all");
    ASSERT_TRUE (manager->storePreset (false, 0, 0, garbage, false));
    // Without content the slot still counts as filled, but there is nothing to load from it.
    garbage.content.reset();
    garbage.name = "Hollow";
    ASSERT_TRUE (manager->storePreset (false, 0, 1, garbage, false));

    edit (0.3f);
    const auto snapshots = core->getUndoHistory().getNumSnapshots();

    // Slot 0 holds garbage, slot 1 holds zero bytes and slot 5 does not exist. None of them may
    // touch the core.
    for (int slot : { 0, 1, 5 })
    {
        SCOPED_TRACE (slot);
        EXPECT_NE (qx::loadPresetIntoCore (*core, *manager, 0, slot), "");
        EXPECT_TRUE (core->isDirty());
        EXPECT_EQ (core->getUndoHistory().getNumSnapshots(), snapshots);
        EXPECT_FLOAT_EQ (gain(), 0.3f);
        EXPECT_EQ (core->currentSetup()->getSourcePresetName(), "");
    }
}

// An empty slot is not a failure, unlike a filled one with bad content: the edit is dropped and
// the core starts over.
TEST_F (CoreFixture, AnEmptySlotLoadsAFreshSetup)
{
    edit (0.1f);
    EXPECT_EQ (qx::loadPresetIntoCore (*core, *manager, 0, 0), "");
    // 1.0 is the gain of a new setup, so neither the edited 0.1 nor a stored value was kept.
    EXPECT_FLOAT_EQ (gain(), 1.0f);
    EXPECT_FALSE (core->isDirty());
}
