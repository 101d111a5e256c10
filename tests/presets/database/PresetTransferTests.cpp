// Preset and bank XML: writing, the parse rules, and hostile files.

#include "tests/presets/PresetTestSupport.h"

using namespace presettest;
using qx::PresetManager;

namespace
{
    // Text that does not parse gives nullptr, which the tests hand on to the manager as it is.
    std::unique_ptr<juce::XmlElement> xml (const juce::String& text)
    {
        return juce::parseXML (text);
    }

    // The attributes are pasted in unescaped, so callers supply quotes and entities themselves. An
    // empty body gives a self-closing element.
    juce::String presetText (const juce::String& attributes, const juce::String& body = {})
    {
        return "<preset " + attributes + (body.isEmpty() ? "/>" : ">" + body + "</preset>");
    }

    // Base64 uses only letters, digits, "+", "/" and "=", so this text can stand in a quoted XML
    // attribute without escaping.
    const juce::String goodContent = PresetManager::encodeBase64 (setupContent ("good"));
}

TEST_F (DatabaseFixture, PresetElementsCarryTheirAttributesInOrderAndRoundTrip)
{
    addBanks ({ 1 });
    // A flag other than 0 shows that the value itself travels into the attribute and back through
    // the parser.
    ASSERT_TRUE (manager->setPresetFlag (0, 0, 3));

    const auto e = manager->createPresetXml (0, 0, false);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getTagName(), "preset");
    juce::StringArray names;
    // Collecting the names by position makes the comparison below sensitive to order and to extra
    // attributes, which lookups by name would miss.
    for (int i = 0; i < e->getNumAttributes(); ++i)
        names.add (e->getAttributeName (i));
    EXPECT_EQ (names, juce::StringArray ({ "manager_format_version", "name", "flag", "product_name", "content" }));
    EXPECT_EQ (e->getStringAttribute ("manager_format_version"), "1");
    EXPECT_EQ (e->getStringAttribute ("flag"), "3");

    // With true, the content moves out of the attribute into a child element that keeps its own
    // tag, "setup".
    const auto child = manager->createPresetXml (0, 0, true);
    ASSERT_NE (child, nullptr);
    EXPECT_FALSE (child->hasAttribute ("content"));
    ASSERT_NE (child->getChildByName ("setup"), nullptr);
    EXPECT_EQ (child->getChildByName ("setup")->getStringAttribute ("marker"), "0");

    // Both forms parse back to the same content.
    const auto a = manager->presetDataFromXml (std::make_unique<juce::XmlElement> (*e), {});
    const auto b = manager->presetDataFromXml (std::make_unique<juce::XmlElement> (*child), {});
    // Asserted, not expected, because the lines below dereference both optionals.
    ASSERT_TRUE (a.has_value() && b.has_value());
    EXPECT_EQ (a->content, setupContent ("0"));
    EXPECT_EQ (a->content, b->content);
    EXPECT_EQ (a->name, "b0p0");
    EXPECT_EQ (a->flag, 3);
    EXPECT_TRUE (a->matches (*manager, 0, 0, true));
    // The bank has one preset, so slot 5 lies past its end: the result is null, not an element
    // without content.
    EXPECT_EQ (manager->createPresetXml (0, 5, false), nullptr);
}

// Each row is parsed on its own and only acceptance is compared; the two forms that are accepted
// without a content attribute are then parsed again to see what content they yield.
TEST_F (DatabaseFixture, PresetParseRules)
{
    struct Case
    {
        const char* name;
        juce::String text;
        bool accepted;
    };
    // The smallest set of attributes that is accepted: the "no content" row passes with these
    // alone. Rows that lack content are therefore refused for the defect they are named after.
    const auto p = juce::String ("name=\"n\" flag=\"2\" product_name=\"Fen RXB-2\"");
    // The Base64 rows break one rule each: "AAA*" has a valid length but a foreign character,
    // "AAAAA" has five characters where groups of four are needed, and "AA==AAAA" has eight legal
    // characters but ends its first group with padding.
    const Case cases[] = {
        { "complete", presetText ("manager_format_version=\"1\" " + p + " content=\"" + goodContent + "\""), true },
        { "no format version", presetText (p + " content=\"" + goodContent + "\""), true },
        { "format version 2", presetText ("manager_format_version=\"2\" " + p + " content=\"" + goodContent + "\""), false },
        { "no flag", presetText ("name=\"n\" product_name=\"Fen RXB-2\""), false },
        { "no name", presetText ("flag=\"0\" product_name=\"Fen RXB-2\""), false },
        { "other product", presetText ("name=\"n\" flag=\"0\" product_name=\"Fen RXB-3\" content=\"" + goodContent + "\""), false },
        { "product in other case", presetText ("name=\"n\" flag=\"0\" product_name=\"fen rxb-2\""), false },
        { "wrong tag", "<bank name=\"n\" flag=\"0\" product_name=\"Fen RXB-2\"/>", false },
        { "bad base64 character", presetText (p + " content=\"AAA*\""), false },
        { "bad base64 length", presetText (p + " content=\"AAAAA\""), false },
        { "padding in the middle", presetText (p + " content=\"AA==AAAA\""), false },
        { "no content", presetText (p), true },
        { "child content", presetText (p, "<setup marker=\"c\"/>"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The "no name" row is refused although "file" is passed here, so this argument does not
        // stand in for a missing name attribute.
        const auto data = manager->presetDataFromXml (xml (c.text), "file");
        EXPECT_EQ (data.has_value(), c.accepted);
    }

    // Missing content is not an error: it parses to an empty block, while content that is present
    // but malformed refuses the preset.
    const auto empty = manager->presetDataFromXml (xml (presetText (p)), {});
    ASSERT_TRUE (empty.has_value());
    EXPECT_EQ (empty->content.getSize(), 0u);
    EXPECT_EQ (empty->flag, 2);

    const auto child = manager->presetDataFromXml (xml (presetText (p, "<setup marker=\"c\"/>")), {});
    ASSERT_TRUE (child.has_value());
    EXPECT_EQ (child->content, setupContent ("c"));

    // Parsing does not touch the database.
    EXPECT_EQ (manager->getNumBanks(), 0);
}

// The exported element is used twice, once imported as a new bank and once parsed to data that
// must match that bank. A hand-written bank then shows how clashing or unusable presets are
// dropped without losing the bank.
TEST_F (DatabaseFixture, BanksExportAndImportWithTheirGapsAndDuplicatesResolved)
{
    addBanks ({ 5 });
    // Emptying slots 2 and 3 of five leaves 0, 1 and 4. The export writes only those three, so its
    // third child must carry index 4 for the gap to survive.
    ASSERT_TRUE (manager->emptyPreset (0, 2));
    ASSERT_TRUE (manager->emptyPreset (0, 3));

    const auto e = manager->exportBankXml (0, false);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getNumChildElements(), 3);
    EXPECT_EQ (e->getChildElement (2)->getStringAttribute ("index"), "4");
    EXPECT_EQ (e->getStringAttribute ("created_with"), "65541");

    Recorder r (*manager);
    // The import takes ownership of its element, so it gets a copy and the original stays usable
    // for the parse further down. Position -1 appends, which makes the new bank number 1.
    ASSERT_TRUE (manager->importBankXml (-1, std::make_unique<juce::XmlElement> (*e), {}, true));
    // A bank import is announced by a single message, not by one for each preset in it.
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_bi;1"));
    // The three children fill five slots, because the highest index, 4, sets the length and the
    // unmentioned slots stay empty.
    ASSERT_EQ (manager->getNumPresets (1), 5);
    EXPECT_TRUE (manager->isPresetEmpty (1, 2));
    EXPECT_TRUE (manager->isPresetEmpty (1, 3));
    EXPECT_EQ (manager->getPresetName (1, 4), "b0p4");

    const auto data = manager->bankDataFromXml (std::make_unique<juce::XmlElement> (*e), {});
    ASSERT_TRUE (data.has_value());
    EXPECT_TRUE (data->matches (*manager, 1, true));

    // Two presets at index 3: the first read wins; a negative index and a missing one are skipped.
    const auto text = "<bank name=\"d\" product_name=\"Fen RXB-2\">"
                      + presetText ("index=\"3\" name=\"first\" flag=\"0\" product_name=\"Fen RXB-2\"")
                      + presetText ("index=\"3\" name=\"second\" flag=\"0\" product_name=\"Fen RXB-2\"")
                      + presetText ("index=\"-1\" name=\"negative\" flag=\"0\" product_name=\"Fen RXB-2\"")
                      + presetText ("name=\"noindex\" flag=\"0\" product_name=\"Fen RXB-2\"")
                      + presetText ("index=\"1\" name=\"badcontent\" flag=\"0\" product_name=\"Fen RXB-2\" content=\"!!\"")
                      + "</bank>";
    // Of the five presets only "first" remains, keyed by its index 3. The one at index 1 goes too,
    // because "!!" does not decode, but a bad preset does not refuse the bank around it.
    const auto d = manager->bankDataFromXml (xml (text), {});
    ASSERT_TRUE (d.has_value());
    ASSERT_EQ (d->presets.size(), 1u);
    EXPECT_EQ (d->presets.at (3).name, "first");
    // The text has no created_with attribute, yet the field holds the same value that the export
    // above wrote.
    EXPECT_EQ (d->createdWithVersionCode, 65541);
}

// A file may be refused at either of two stages, by the loader or by the import, and the test
// accepts both. The hash taken at the start is compared after the last file, so it covers all of
// them.
TEST_F (DatabaseFixture, HostileFilesAreRefusedAndLeaveTheDatabaseUntouched)
{
    addBanks ({ 2 });
    // Every committed transaction changes the file's header, so any write would show.
    const auto before = juce::MD5 (file).toHexString();

    // The tags are never closed. A parser that calls itself for each level would need 100000
    // nested calls before it reached the end of the text.
    juce::String deep;
    for (int i = 0; i < 100000; ++i)
        deep << "<a>";

    const auto bank = [] (const juce::String& attributes, const juce::String& children = {})
    {
        return "<?xml version=\"1.0\"?>\n<bank " + attributes + ">" + children + "</bank>";
    };
    // A valid preset, so that in the rows that use it only the bank's own attributes can be the
    // reason for refusal.
    const auto goodPreset = presetText ("index=\"0\" name=\"p\" flag=\"0\" product_name=\"Fen RXB-2\" content=\"" + goodContent + "\"");

    struct Case
    {
        const char* name;
        // Raw bytes instead of a string, because the binary row contains a zero byte.
        juce::MemoryBlock bytes;
    };
    std::vector<Case> cases;
    const auto add = [&] (const char* n, const juce::String& t)
    { cases.push_back ({ n, blobOf (t) }); };

    add ("deep nesting", "<bank name=\"x\" product_name=\"Fen RXB-2\">" + deep);
    add ("doctype", "<?xml version=\"1.0\"?><!DOCTYPE bank [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><bank name=\"&e;\" product_name=\"Fen RXB-2\"/>");
    add ("entity expansion", "<!DOCTYPE b [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><bank name=\"&b;\" product_name=\"Fen RXB-2\"/>");
    add ("empty", "");
    // The length is given explicitly, since the zero at the front would end a C string at once.
    cases.push_back ({ "binary", juce::MemoryBlock ("\x00\x01\xff\xfe\x89PNG\r\n", 10) });
    add ("not xml", "just text");
    add ("wrong product", bank ("manager_format_version=\"1\" name=\"x\" product_name=\"Fen RXB-1\"", goodPreset));
    add ("version 2", bank ("manager_format_version=\"2\" name=\"x\" product_name=\"Fen RXB-2\"", goodPreset));
    // 2000000000 still fits a signed 32-bit integer, so a check for overflow would not catch it;
    // the index has to be refused for its size.
    add ("huge index", bank ("name=\"x\" product_name=\"Fen RXB-2\"", presetText ("index=\"2000000000\" name=\"p\" flag=\"0\" product_name=\"Fen RXB-2\"")));
    // 4294967296 is 2 to the power of 32. Cut down to 32 bits it would become 0 and pass for an
    // ordinary first slot.
    add ("index past 32 bits", bank ("name=\"x\" product_name=\"Fen RXB-2\"", presetText ("index=\"4294967296\" name=\"p\" flag=\"0\" product_name=\"Fen RXB-2\"")));
    // Well-formed and for the right product, so it is the root tag that has to stop it.
    add ("preset file as bank", presetText ("name=\"p\" flag=\"0\" product_name=\"Fen RXB-2\""));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = folder / "hostile.twb";
        ASSERT_TRUE (f.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        juce::String error;
        auto element = PresetManager::loadTransferFile (f, error);

        // Text that parses must be refused by the import; text that does not must come with an
        // error message for the user.
        if (element != nullptr)
            EXPECT_FALSE (manager->importBankXml (-1, std::move (element), f.getFileNameWithoutExtension(), true));
        else
            EXPECT_TRUE (error.isNotEmpty());

        // This checks the manager's listing after each file, while the hash at the end checks what
        // is on disk.
        EXPECT_EQ (manager->getNumBanks(), 1);
    }

    // A file beyond the size limit is not even read.
    {
        const auto f = folder / "huge.twb";
        juce::FileOutputStream out (f);
        ASSERT_TRUE (out.openedOk());
        // Seeking past the end and writing one byte gives a file of the limit plus 2 bytes without
        // producing the text in between.
        ASSERT_TRUE (out.setPosition (PresetManager::maxTransferTextBytes + 1));
        out.writeByte ('<');
        // The stream is still open and buffers its output, so without the flush the loader could
        // find a file that is too short.
        out.flush();
        juce::String error;
        EXPECT_EQ (PresetManager::loadTransferFile (f, error), nullptr);
        EXPECT_TRUE (error.isNotEmpty());
    }

    EXPECT_EQ (juce::MD5 (file).toHexString(), before);
}

TEST_F (DatabaseFixture, ImportedPresetsStoreTheirContentAndRefusalsChangeNothing)
{
    addBanks ({ 1 });
    Recorder r (*manager);

    auto good = xml (presetText ("name=\"imported\" flag=\"0\" product_name=\"Fen RXB-2\" content=\"" + goodContent + "\""));
    // Slot -1 appends: the bank held one preset, so the import lands in slot 1, as the message and
    // the content check below show.
    ASSERT_TRUE (manager->storePresetXml (true, 0, -1, std::move (good), "file", true));
    EXPECT_EQ (r.takeMessages(), juce::StringArray ("pm_pi;0;1"));
    juce::MemoryBlock content;
    ASSERT_TRUE (manager->getPresetContent (0, 1, content));
    EXPECT_EQ (content, setupContent ("good"));

    // Content may be missing, as the parse rules allow, so the product name alone causes this
    // refusal.
    EXPECT_FALSE (manager->storePresetXml (true, 0, -1, xml (presetText ("name=\"x\" flag=\"0\" product_name=\"Other\"")), {}, true));
    EXPECT_FALSE (manager->storePresetXml (true, 0, -1, nullptr, {}, true));
    EXPECT_EQ (manager->getNumPresets (0), 2);
    // The earlier call emptied the recorder, so a message here could only come from one of the two
    // refused imports.
    EXPECT_EQ (r.takeMessages(), juce::StringArray());
}

// Accepted texts must also encode back to exactly the same characters, so each value has one valid
// spelling.
TEST (PresetTransfer, Base64IsStandardAndStrict)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* decoded;
    };
    // One byte needs two padding characters ("Zg=="), two bytes need one ("Zm8=") and three need
    // none ("Zm9v"). Padding may not be left out, shortened or put in front, "Z===" carries only 6
    // bits and so no whole byte, white space is not skipped, and "-" belongs to the URL variant of
    // the alphabet.
    const Case cases[] = {
        { "", true, "" },
        { "Zg==", true, "f" },
        { "Zm8=", true, "fo" },
        { "Zm9v", true, "foo" },
        { "Zm9vYmFy", true, "foobar" },
        { "Zg=", false, "" },
        { "Zg", false, "" },
        { "Z===", false, "" },
        { "Zm 9v", false, "" },
        { "Zm9v\n", false, "" },
        { "Zm-v", false, "" },
        { "=Zg=", false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::MemoryBlock out;
        EXPECT_EQ (PresetManager::decodeBase64 (c.text, out), c.ok);

        if (c.ok)
        {
            EXPECT_EQ (out.toString(), juce::String (c.decoded));
            EXPECT_EQ (PresetManager::encodeBase64 (out), juce::String (c.text));
        }
    }
}

// Each content form is exported once and comes back by two routes, as text and through a file, and
// both copies are compared with the original bank 0.
TEST_F (DatabaseFixture, BanksTravelAsTextOnTheClipboardAndInFilesInBothContentForms)
{
    addBanks ({ 3 });

    for (const bool inlineContent : { false, true })
    {
        SCOPED_TRACE (inlineContent ? "content as child elements" : "content as base64");
        const auto text = manager->exportBankXml (0, inlineContent)->toString();
        EXPECT_TRUE (text.startsWith ("<?xml"));
        // The attribute appears only in the Base64 form, which shows that the switch really
        // changes what is written.
        EXPECT_EQ (text.contains ("content=\""), ! inlineContent);

        juce::String error;
        auto parsed = PresetManager::parseTransferText (text, error);
        ASSERT_NE (parsed, nullptr) << error;

        const auto f = folder / "bank.twb";
        ASSERT_TRUE (f.replaceWithText (text));
        auto fromFile = PresetManager::loadTransferFile (f, error);
        ASSERT_NE (fromFile, nullptr) << error;

        // Imports append, so the count tells where they land: banks 1 and 2 in the first round, 3
        // and 4 in the second. Bank 0 stays the source throughout.
        const auto before = manager->getNumBanks();
        ASSERT_TRUE (manager->importBankXml (-1, std::move (parsed), {}, true));
        ASSERT_TRUE (manager->importBankXml (-1, std::move (fromFile), {}, true));

        for (int b = before; b < before + 2; ++b)
        {
            ASSERT_EQ (manager->getNumPresets (b), 3);

            for (int p = 0; p < 3; ++p)
            {
                juce::MemoryBlock original, copy;
                manager->getPresetContent (0, p, original);
                manager->getPresetContent (b, p, copy);
                EXPECT_EQ (copy, original);
                EXPECT_EQ (manager->getPresetName (b, p), manager->getPresetName (0, p));
            }
        }
    }
}
