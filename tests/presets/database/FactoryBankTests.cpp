// The factory preset database the build writes (tools/factorypresets).

#include "tests/presets/PresetTestSupport.h"

using namespace presettest;
using qx::PresetManager;

TEST (FactoryBank, TheBuiltFactoryDatabaseHoldsOneBankOfProductStatesAndFillsAFreshUserDatabase)
{
    const auto factoryFile = rxb2test::buildDir().getChildFile ("data/factory-presets.db");

    if (! factoryFile.existsAsFile())
        GTEST_SKIP() << "factory-presets.db has not been built: " << factoryFile.getFullPathName();

    EXPECT_EQ (checkInvariants (factoryFile), juce::StringArray());

    PresetManager factory (product, 0, factoryFile);
    ASSERT_TRUE (factory.open (false));
    ASSERT_EQ (factory.getNumBanks(), 1);
    EXPECT_EQ (factory.getBankCreatedWithVersionCode (0), PresetManager::versionCode);
    ASSERT_GE (factory.getNumPresets (0), 8);

    juce::StringArray names;

    for (int p = 0; p < factory.getNumPresets (0); ++p)
    {
        SCOPED_TRACE (p);
        names.add (factory.getPresetName (0, p));
        EXPECT_FALSE (factory.isPresetEmpty (0, p));

        juce::MemoryBlock content;
        ASSERT_TRUE (factory.getPresetContent (0, p, content));
        const auto setup = PresetManager::unwrapBinaryXml (content);
        ASSERT_NE (setup, nullptr);
        EXPECT_TRUE (setup->hasTagName ("setup"));
        ASSERT_NE (setup->getChildByName ("effect"), nullptr);
        EXPECT_EQ (setup->getChildByName ("effect")->getStringAttribute ("id"), "PW_RXB2");
        // Setup-only documents carry no dirty flag or preset source.
        EXPECT_FALSE (setup->hasAttribute ("setup_dirty"));
        EXPECT_FALSE (setup->hasAttribute ("source_preset_name"));
    }

    names.removeDuplicates (false);
    EXPECT_EQ (names.size(), factory.getNumPresets (0));

    rxb2test::TempFolder folder;
    const auto userFile = folder / "presets.db";
    ASSERT_TRUE (PresetManager::createDatabaseFile (userFile));
    PresetManager user (product, 0, userFile);
    ASSERT_TRUE (user.open (true));
    EXPECT_EQ (user.importNewFactoryBanks (factory), 1);
    EXPECT_EQ (user.getNumPresets (0), factory.getNumPresets (0));
    user.close (false);
    EXPECT_EQ (checkInvariants (userFile), juce::StringArray());

    // A user database restored as a copy of the factory one (a fresh installation) already holds
    // the factory banks of this version: importing finds nothing new, so they are not doubled and
    // no "New banks added!" message greets the first editor.
    const auto copyFile = folder / "restored.db";
    factory.close (false);
    ASSERT_TRUE (factoryFile.copyFileTo (copyFile));
    PresetManager restored (product, 0, copyFile);
    ASSERT_TRUE (restored.open (true));
    ASSERT_TRUE (factory.open (false));
    EXPECT_EQ (restored.getStoredVersionCode(), PresetManager::versionCode);
    EXPECT_EQ (restored.importNewFactoryBanks (factory), 0);
    EXPECT_EQ (restored.getNumBanks(), 1);
}
