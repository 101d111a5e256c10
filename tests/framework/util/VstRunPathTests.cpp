/*
 * Checks which module paths are recorded as a VST run path, and how the XML file behind the store
 * copes with repeated writes and damaged content. One call to writeVstRunPath stores the module's
 * parent folder twice, under the maker's key and under the product's, and getValue reads it back.
 */
#include "framework/util/VstRunPath.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const char* const makerKey = "HKEY_CURRENT_USER\\SOFTWARE\\Tarnwick";
    const char* const productKey = "HKEY_CURRENT_USER\\SOFTWARE\\Tarnwick\\Fen RXB-2";
}

TEST (VstRunPath, RecordsTheModuleFolderUnlessSkipped)
{
    rxb2test::TempFolder temp;
    const auto root = temp.get().getFullPathName();

    struct Case
    {
        const char* name;
        juce::String modulePath;
        bool writes;
    };
    const Case cases[] = {
        { "an ordinary module folder", root + "/plugins/vst/libFen RXB-2.so", true },
        { "the host's internal folder", root + "/Cakewalk/Shared Utilities/Internal/libFen RXB-2.so", false },
        { "the internal folder text in another case", root + "/cakewalk/Shared Utilities/internal/libFen RXB-2.so", true },
        { "not a module file", root + "/plugins/Fen RXB-2.vst3", false },
        { "a Windows module file", root + "/plugins/Fen RXB-2.dll", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case has its own file, so a leftover from an earlier case cannot upset the
        // existence check below.
        const auto storeFile = temp.get().getChildFile (juce::String (c.name).replaceCharacter (' ', '_') + ".xml");
        qx::XmlRunPathStore store (storeFile);
        const juce::File module (c.modulePath);

        qx::writeVstRunPath ("Tarnwick", "Fen RXB-2", module, store);

        // For the first case this is root/plugins/vst, without a closing slash. A skipped case
        // expects the empty string that getValue gives for an absent value.
        const auto expected = c.writes ? module.getParentDirectory().getFullPathName() : juce::String();
        EXPECT_EQ (store.getValue (makerKey, "VSTRunPath32"), expected);
        EXPECT_EQ (store.getValue (productKey, "VSTRunPath32"), expected);
        EXPECT_EQ (storeFile.existsAsFile(), c.writes);
        EXPECT_FALSE (expected.endsWithChar ('/'));

        // The two checks are not opposites: both are false for the .vst3 and .dll paths. The
        // folder text is matched by case, so the lower-case cakewalk path counts as outside.
        EXPECT_EQ (qx::isLoadedFromHostInternalFolder (module), module.hasFileExtension ("so") && ! c.writes);
        EXPECT_EQ (qx::isLoadedOutsideHostInternalFolder (module), c.writes);
    }
}

TEST (VstRunPath, RewritingKeepsOneRecordPerKey)
{
    rxb2test::TempFolder temp;
    const auto storeFile = temp / "registry.xml";
    qx::XmlRunPathStore store (storeFile);

    qx::writeVstRunPath ("Tarnwick", "Fen RXB-2", temp / "a/lib.so", store);
    qx::writeVstRunPath ("Tarnwick", "Fen RXB-2", temp / "b/lib.so", store);

    EXPECT_EQ (store.getValue (makerKey, "VSTRunPath32"), (temp / "b").getFullPathName());
    EXPECT_EQ (store.getValue (productKey, "VSTRunPath32"), (temp / "b").getFullPathName());

    auto xml = juce::parseXML (storeFile);
    ASSERT_NE (xml, nullptr);
    // One key for the maker and one for the product: the second call replaces the value under each
    // instead of adding another.
    EXPECT_EQ (xml->getNumChildElements(), 2);
    for (auto* key : xml->getChildIterator())
        EXPECT_EQ (key->getNumChildElements(), 1);
}

TEST (VstRunPath, DamagedStoreIsReplacedAndDefaultFileIsInTheMakersFolder)
{
    rxb2test::ScopedXdgFolders folders;
    const auto defaultFile = qx::XmlRunPathStore::getDefaultFile ("Tarnwick");
    EXPECT_EQ (defaultFile.getFileName(), "registry.xml");
    EXPECT_EQ (defaultFile.getParentDirectory().getFileName(), "Tarnwick");
    EXPECT_TRUE (defaultFile.isAChildOf (folders.configHome().getParentDirectory())); // never the real home

    ASSERT_TRUE (defaultFile.getParentDirectory().createDirectory());
    // Cut off inside a tag, so it cannot be parsed. The store then reads as empty, and the next
    // write still succeeds.
    ASSERT_TRUE (defaultFile.replaceWithText ("<REGISTRY><KEY path=\"x\"><VALUE"));

    qx::XmlRunPathStore store (defaultFile);
    EXPECT_EQ (store.getValue (makerKey, "VSTRunPath32"), juce::String());

    rxb2test::TempFolder temp;
    qx::writeVstRunPath ("Tarnwick", "Fen RXB-2", temp / "vst/lib.so", store);
    EXPECT_EQ (store.getValue (productKey, "VSTRunPath32"), (temp / "vst").getFullPathName());
}
