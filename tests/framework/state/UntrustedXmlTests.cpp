/*
 * Tests an XML loader from two sides: what it accepts must match the tree JUCE's own parser
 * builds, and what it refuses must give a null result with an error text that names the cause.
 * Accepted documents run through both parsers, are spelled out character by character by describe
 * and are written back for comparison. Refused documents come from tables that pair an input with
 * a piece of the expected message. Input reaches the loader either as plain text or as a binary
 * chunk made of a magic number, a length, the text and a zero byte. The last test asks just that
 * loading ends, and runs each document on a thread of its own.
 */
#include "framework/state/UntrustedXml.h"
#include "tests/common/TestSupport.h"
#include "tests/framework/CoreTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <random>
#include <thread>

namespace
{
    // Uses JUCE's writer, which puts eight header bytes before the text and one zero byte after
    // it. The tests below rely on those nine extra bytes when they alter lengths.
    juce::MemoryBlock toBinary (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    // A depth of 2 gives "<e><e></e></e>". Plain loops build the text, so a depth of 100000 costs
    // no stack here and the nesting is left for the loader to deal with.
    juce::String nested (int depth, const char* tag = "e")
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < depth; ++i)
            out << "<" << tag << ">";
        for (int i = 0; i < depth; ++i)
            out << "</" << tag << ">";
        return out.toString();
    }

    // The attribute and the child text hold characters that must be escaped on writing, among them
    // quotes, an ampersand and line breaks, so a round trip fails if either direction mishandles
    // them.
    std::unique_ptr<juce::XmlElement> sampleState()
    {
        auto xml = std::make_unique<juce::XmlElement> ("state");
        xml->setAttribute ("name", juce::String::fromUTF8 ("A & B <\"quoted\"> 'caf\xc3\xa9'\nline\ttab\r"));
        auto* child = xml->createNewChildElement ("param");
        child->setAttribute ("id", 7);
        child->setAttribute ("value", 0.25);
        child->addTextElement ("text & more");
        return xml;
    }

    /** Text a user, a host or a damaged file can put in a name: every kind of character JUCE's
    writer escapes, line breaks, control characters, and characters XML 1.0 cannot hold. */
    const juce::String awkwardText = juce::String::fromUTF8 ("A & B <\"q\"> 'caf\xc3\xa9' \xe2\x82\xac\xf0\x9f\x8e\xb9\n"
                                                             "cr\rcrlf\r\ntab\t  end ")
                                     + juce::String::charToString (1) + juce::String::charToString (0x1f)
                                     + juce::String::charToString (0xe000) + juce::String::charToString (0xfffe)
                                     + juce::String::charToString (0xffff) + juce::String::charToString (0xa0) + "]]>";

    /** Every node of the tree with each character of its names and texts spelled out, so two
    trees describe the same only when they are the same, node for node. */
    juce::String describe (const juce::XmlElement& element)
    {
        auto spell = [] (const juce::String& text)
        {
            juce::String out;
            for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
                out << (*c >= 0x20 && *c < 0x7f ? juce::String::charToString (*c) : "\\u{" + juce::String::toHexString ((int) *c) + "}");
            return "[" + out + "]";
        };

        // Text nodes have no tag or children to describe, so they are handled before the element
        // part and marked with a word of their own.
        if (element.isTextElement())
            return "text" + spell (element.getText());

        auto out = "<" + spell (element.getTagName());
        // Attributes are listed in stored order, so two trees with the same attributes in a
        // different order count as different.
        for (int i = 0; i < element.getNumAttributes(); ++i)
            out << " " << spell (element.getAttributeName (i)) << "=" << spell (element.getAttributeValue (i));
        out << ">";
        for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            out << describe (*child);
        return out + "</>";
    }

    /** The bytes' tree as JUCE's own parser gives it (for the same text: without the byte-order
    mark and the trailing zero bytes, which the loader leaves out). */
    std::unique_ptr<juce::XmlElement> parsedByJuce (const std::string& bytes)
    {
        auto text = bytes;
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test and the same bytes further on are left alone.
        if (text.rfind ("\xef\xbb\xbf", 0) == 0)
            text.erase (0, 3);
        // "<a>t</a>" followed by two zero bytes shrinks from 10 bytes to 8. A zero byte before the
        // last real character stays.
        while (! text.empty() && text.back() == 0)
            text.pop_back();

        juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
        auto xml = document.getDocumentElement();
        // The reference has to be free of errors itself, otherwise the comparison would measure
        // the loader against a half-read tree.
        EXPECT_TRUE (document.getLastParseError().isEmpty()) << document.getLastParseError();
        return xml;
    }

    /** The loader's tree is the one JUCE's parser gives, node for node, and writes back to the
    same bytes. */
    void expectAsJuceParsedIt (const std::string& bytes)
    {
        // A fatal check in this helper leaves just the helper, so a loop calling it still goes on
        // to its next case.
        const auto theirs = parsedByJuce (bytes);
        ASSERT_NE (theirs, nullptr);

        juce::String error;
        const auto ours = qx::parseUntrustedXml (bytes.data(), bytes.size(), error);
        ASSERT_NE (ours, nullptr) << error;
        EXPECT_TRUE (error.isEmpty());
        // The description compares what the trees hold. The two toString calls below compare what
        // is written from them, once with line breaks and once on a single line, because the
        // writer treats mixed text differently in the two layouts.
        EXPECT_EQ (describe (*ours), describe (*theirs));
        EXPECT_EQ (ours->toString(), theirs->toString());
        EXPECT_EQ (ours->toString (juce::XmlElement::TextFormat().singleLine()), theirs->toString (juce::XmlElement::TextFormat().singleLine()));
    }

    /** An element with that many attributes, each of its own name. */
    juce::String withAttributes (int count)
    {
        // A count of 2 gives <a a0="" a1=""/>. The names have to differ, since a repeated
        // attribute is refused for another reason and would hide the limit on their number.
        juce::String text ("<a");
        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"\"";
        return text + "/>";
    }

    /** A document with that many different element names. */
    juce::String withNames (int count)
    {
        // The root adds a name of its own, so a count of 5000 makes 5001 different names.
        juce::String text ("<a>");
        for (int i = 0; i < count; ++i)
            text << "<n" << i << "/>";
        return text + "</a>";
    }

    /** Reads the document in every way the loader offers: as text, under tight limits, as a chunk. */
    void loadEveryWay (const juce::MemoryBlock& document)
    {
        // The results and the error are ignored on purpose: the caller wants to know whether the
        // calls return, and both a tree and a refusal are fine.
        juce::String error;
        (void) qx::parseUntrustedXml (document.getData(), document.getSize(), error);
        (void) qx::parseUntrustedXml (document.getData(), document.getSize(), error, { 4096, 8 });
        juce::MemoryBlock chunk;
        {
            // The stream needs this inner scope. It grows the block ahead of what is written and
            // trims it to the real size when destroyed, so reading the size earlier could include
            // unused bytes.
            juce::MemoryOutputStream out (chunk, false);
            out.writeInt (0x21324356);
            // The declared length counts the text alone, without the header or the closing zero
            // byte.
            out.writeInt ((int) document.getSize());
            out.write (document.getData(), document.getSize());
            out.writeByte (0);
        }
        (void) qx::parseUntrustedBinaryXml (chunk.getData(), chunk.getSize(), error);
    }

    // Passing the size keeps zero bytes inside the block, where a conversion from a plain
    // character pointer would stop at the first one.
    std::string bytesOf (const juce::MemoryBlock& block) { return { static_cast<const char*> (block.getData()), block.getSize() }; }
    std::string bytesOf (const juce::String& text) { return text.toStdString(); }

    std::string writtenToFile (const juce::XmlElement& xml)
    {
        juce::MemoryOutputStream out;
        xml.writeTo (out, {}); // as the product writes its files: declaration, indentation, CRLF
        return bytesOf (out.getMemoryBlock());
    }

    /** A preset or bank as the transfer files hold it: the state inside as an element, or as
    base64 in an attribute. */
    std::unique_ptr<juce::XmlElement> transferDocument (const juce::XmlElement& state, bool bank)
    {
        // The awkward text goes into the name of each preset, so the escaping is exercised at the
        // outer level as well as within the state.
        auto preset = [&] (int index, bool asChild)
        {
            auto e = std::make_unique<juce::XmlElement> ("preset");
            e->setAttribute ("format_version", 1);
            e->setAttribute ("name", awkwardText);
            e->setAttribute ("flag", 3);
            e->setAttribute ("product_name", "Fen RXB-2");
            // The parent takes ownership of the child it is given, so a fresh copy is handed over
            // and the caller's state can go into several presets.
            if (asChild)
                e->addChildElement (new juce::XmlElement (state));
            else
                e->setAttribute ("content", juce::Base64::toBase64 (state.toString()));
            e->setAttribute ("index", index);
            return e;
        };

        // A single preset holds its state as a nested element. The base64 form appears just in the
        // bank below.
        if (! bank)
            return preset (0, true);

        auto e = std::make_unique<juce::XmlElement> ("bank");
        e->setAttribute ("format_version", 1);
        e->setAttribute ("name", awkwardText);
        e->setAttribute ("allow_condition", "");
        // Presets 0 and 2 nest the state and preset 1 carries it as base64, so one bank covers
        // both forms. Calling release passes ownership to the bank.
        for (int i = 0; i < 3; ++i)
            e->addChildElement (preset (i, i != 1).release());
        return e;
    }

    /** A properties file (preferences.xml, versioncheck.xml) as JUCE's PropertiesFile saves it. */
    std::string savedPropertiesFile (const juce::File& file)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        // A negative delay turns off saving by timer, so the explicit saveIfNeeded call decides
        // when the file is written, and its result can be checked.
        options.millisecondsBeforeSaving = -1;
        {
            // The properties object is gone before the file is read back, so no later write from
            // it can change the bytes.
            juce::PropertiesFile properties (file, options);
            properties.setValue ("userScalePercent", 150);
            properties.setValue ("importExportDirectory", "/home/u/" + awkwardText);
            properties.setValue ("lastAnswer", juce::var (awkwardText));
            // JUCE saves a value that is itself XML as a child element and other values as
            // attributes, so this entry adds nesting to the file.
            juce::XmlElement nested ("window");
            nested.setAttribute ("bounds", "10 20 300 400");
            properties.setValue ("window", &nested);
            properties.setValue ("empty", "");
            EXPECT_TRUE (properties.saveIfNeeded());
        }
        juce::MemoryBlock bytes;
        EXPECT_TRUE (file.loadFileAsData (bytes));
        return bytesOf (bytes);
    }
}

TEST (UntrustedXml, ValidDocumentsRoundTrip)
{
    auto original = sampleState();
    juce::String error;

    auto fromText = qx::parseUntrustedXml (original->toString(), error);
    ASSERT_NE (fromText, nullptr) << error;
    EXPECT_TRUE (error.isEmpty());
    // Passing false makes the order of attributes count in the comparison.
    EXPECT_TRUE (fromText->isEquivalentTo (original.get(), false));

    const auto block = toBinary (*original);
    auto fromBinary = qx::parseUntrustedBinaryXml (block.getData(), block.getSize(), error);
    ASSERT_NE (fromBinary, nullptr) << error;
    EXPECT_TRUE (fromBinary->isEquivalentTo (original.get(), false));

    // Decimal 65 is A and hexadecimal 42 is B, so the attribute must read "AB" once the byte-order
    // mark has been skipped.
    const std::string bom = "\xef\xbb\xbf<a x=\"&#65;&#x42;\"/>";
    auto withBom = qx::parseUntrustedXml (bom.data(), bom.size(), error);
    ASSERT_NE (withBom, nullptr) << error;
    EXPECT_EQ (withBom->getStringAttribute ("x"), "AB");

    // Nesting right at the limit, comments, CDATA and a declaration are ordinary XML.
    EXPECT_NE (qx::parseUntrustedXml (nested (200), error), nullptr) << error;
    // The unclosed tags inside the comment and the CDATA section are plain characters and must not
    // count as nesting or as missing end tags.
    EXPECT_NE (qx::parseUntrustedXml ("<?xml version=\"1.0\"?><!-- <x><x> --><a><![CDATA[<b><b>]]></a>", error), nullptr) << error;
    // Text beside elements that JUCE can write back is ordinary XML, and is written back.
    for (const char* mixed : { "<a>t<b/>u<c/></a>", "<a>t<b>u<c/>v</b>w</a>", "<a><b>t</b><c><d/></c></a>", "<a x=\"1\" y=\"2\">t<b z=\"3\"/></a>" })
    {
        SCOPED_TRACE (mixed);
        const auto xml = qx::parseUntrustedXml (juce::String (mixed), error);
        ASSERT_NE (xml, nullptr) << error;
        // Two equal chunks are built here, the pointer coming from one and the size from the
        // other. Both temporaries last until the call has returned, and the same tree is written
        // to the same number of bytes.
        EXPECT_NE (qx::parseUntrustedBinaryXml (toBinary (*xml).getData(), toBinary (*xml).getSize(), error), nullptr) << error;
    }

    // Instructions before and after the document element are skipped as JUCE skips them.
    EXPECT_NE (qx::parseUntrustedXml ("<?xml version=\"1.0\"?><?style x?><a>t</a><?after?>", error), nullptr) << error;
}

TEST (UntrustedXml, TheStoredFormatsLoadAsJuceParsedThem)
{
    coretest::TestCore core;
    // The values are set before the state is taken, so the chunks and files made below contain
    // them, including the awkward text in a parameter and in the preset source.
    core.setParameterNormalisedValue (qx::ParameterKey ("gain"), 0.3f, true);
    core.setParameterTextValue (qx::ParameterKey ("label"), awkwardText);
    core.setPresetSource (awkwardText, awkwardText, "42");
    core.setInternalBpm (99.0f, true);

    // Returns the chunk as a string of bytes so that chunks and plain files fit in one table.
    auto chunk = [&] (int mode)
    {
        juce::MemoryBlock block;
        core.getStateData (block, mode);
        return bytesOf (block);
    };

    const auto state = core.getStateXml (0);
    ASSERT_NE (state, nullptr);
    ASSERT_TRUE (state->toString().contains ("&#1;")); // the awkward text reached the document

    // The folder has to exist before the table below is filled, because two of its entries save a
    // properties file into it while the array is being built.
    rxb2test::TempFolder folder;
    const auto svg = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">\n"
                                   "  <g fill=\"none\" stroke=\"#BCBBB5\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n"
                                   "    <path d=\"M4 6.5h16\"/>\n    <path d=\"M9.5 6.5V4.5h5v2\"/>\n"
                                   "    <path d=\"M6.5 6.5l1 13h9l1-13\"/>\n    <path d=\"M10 10v6.5M14 10v6.5\"/>\n  </g>\n</svg>\n");

    struct Case
    {
        const char* name;
        std::string bytes;
    };

    // Chunks and text documents stand side by side, and the loop tells them apart by their first
    // bytes, so a new entry needs no flag. Text entries must be documents JUCE's parser reads
    // without an error.
    const Case cases[] = {
        { "host state chunk", chunk (0) },
        { "setup-only state", chunk (1) },
        { "setup and tempo state", chunk (2) },
        { "initial state file", chunk (1) },
        { "state written as a file", writtenToFile (*state) },
        { "preset transfer file", writtenToFile (*transferDocument (*state, false)) },
        { "bank transfer file", writtenToFile (*transferDocument (*state, true)) },
        { "preset transfer chunk", bytesOf (toBinary (*transferDocument (*state, false))) },
        { "clipboard state", bytesOf (state->toString()) },
        { "clipboard state with Unix line ends", bytesOf (state->toString().replace ("\r\n", "\n")) },
        { "preferences.xml", savedPropertiesFile (folder / "preferences.xml") },
        { "versioncheck.xml", savedPropertiesFile (folder / "versioncheck.xml") },
        { "installation-info.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<installation installedVersion=\"1.0.5\" updateServer=\"\"/>\n" },
        { "skin svg", bytesOf (svg) },
        { "skin svg with a byte-order mark", "\xef\xbb\xbf" + bytesOf (svg) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A chunk needs more than its eight header bytes and starts with the magic number, stored
        // low byte first. The size test comes first, so the four bytes are not read from a shorter
        // entry.
        const auto isChunk = c.bytes.size() > 8 && juce::ByteOrder::littleEndianInt (c.bytes.data()) == 0x21324356;

        if (! isChunk)
        {
            expectAsJuceParsedIt (c.bytes);
            continue;
        }

        juce::String error;
        const auto ours = qx::parseUntrustedBinaryXml (c.bytes.data(), c.bytes.size(), error);
        // JUCE's own chunk reader supplies the reference tree here, as its text parser does for
        // the other entries.
        const auto theirs = juce::AudioProcessor::getXmlFromBinary (c.bytes.data(), (int) c.bytes.size());
        ASSERT_NE (ours, nullptr) << error;
        ASSERT_NE (theirs, nullptr);
        EXPECT_EQ (describe (*ours), describe (*theirs));
        juce::MemoryBlock back;
        juce::AudioProcessor::copyXmlToBinary (*ours, back);
        // Loading a chunk and writing it again must give the very same bytes, which is stricter
        // than an equal tree: a change in escaping or attribute order would show up too.
        EXPECT_EQ (bytesOf (back), c.bytes);
    }
}

// The table gives no expected trees. JUCE's parser produces them at run time, so a new case needs
// just a name and its bytes, provided JUCE reads those bytes without an error.
TEST (UntrustedXml, JuceParserQuirksAreKept)
{
    struct Case
    {
        const char* name;
        // A string with its own length can hold zero bytes. The case with trailing zeros passes 10
        // explicitly, 8 for "<a>t</a>" and 2 for the zeros, since the length of a bare literal
        // would end at the first zero.
        std::string bytes;
    };

    const Case cases[] = {
        { "white space only text is dropped", "<a> <b/>\n\t<c> </c>\r\n</a>" },
        { "white space by reference is dropped too", "<a> &#32;&#x9; <b/></a>" },
        { "text keeps its white space", "<a>  x  <b/>  y\n</a>" },
        { "a comment does not split text", "<a>x<!-- c -->y<!-- -- -->z</a>" },
        { "line ends become one line feed", "<a>1\r\n2\r3\n4\r<!-- -->\n5</a>" },
        { "line ends in attributes stay as they are", "<a v=\"1\r\n2\r3\n4\t5  6\"/>" },
        { "CDATA is a text element of its own, unchanged", "<a>x<![CDATA[ <b>&amp;\r\n ]]>y<![CDATA[]]><![CDATA[ ]]></a>" },
        { "predefined entities in any case", "<a v=\"&AMP;&Lt;&gT;&QUOT;&apos;\">&amp;&LT;&Gt;&quot;&APOS;</a>" },
        { "character references", "<a v=\"&#65;&#x42;&#X43;&#10;&#13;\">&#x1F3B9;&#233;&#xd;</a>" },
        { "control characters by reference", "<a v=\"&#1;&#31;&#xFFFE;\">&#2;x&#xffff;&#11;</a>" },
        { "control characters as they are", "<a v=\"\x01\x1f\">\x02x\x0b\x0c</a>" },
        { "only control characters JUCE counts as white space", "<a>\x0b\x0c<b/>\x01</a>" },
        { "the private character the loader uses, among control characters", "<a v=\"\xee\x80\x80&#1;&#xe000;\" w=\"&#2;\">\xee\x80\x80&#3;<![CDATA[\x04\xee\x80\x80]]>&#xE000;</a>" },
        { "characters XML cannot hold, in CDATA", "<a><![CDATA[\x01\x1f\xef\xbf\xbe]]></a>" },
        { "'>' and ']]>' in text", "<a>x > y ]]> z</a>" },
        { "attributes in their order, either quote", "<a z=\"1\" b='2' m = \"'\" c='\"' a=\">\"/>" },
        { "the declaration, instructions and comments around the document", "  <?xml version=\"1.0\"?>\n<?xml-stylesheet href=\"x\"?><!-- c --><?XML odd?>\n<a/>\n<!-- end --><?after?>" },
        { "everything after the document element is ignored", "<a>t</a><b><c>junk" },
        { "text after the document element is ignored", "<a/>junk &amp; more ]]> </b>" },
        { "trailing zero bytes", std::string ("<a>t</a>\0\0", 10) },
        { "byte-order mark", "\xef\xbb\xbf<a>t</a>" },
        { "non-ASCII text", "<a v=\"\xe2\x82\xac\">\xf0\x9f\x8e\xb9\xc2\xa0</a>" },
        { "no-break space only", "<a>\xc2\xa0</a>" },
        { "names with colons, dots and dashes", "<x:a x.b-c=\"1\" xmlns:x=\"u\"><x:b/></x:a>" },
        { "an empty element both ways", "<a><b></b><c/></a>" },
        { "mixed text JUCE writes back", "<a>t<b>u<c/>v</b>w</a>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectAsJuceParsedIt (c.bytes);
    }
}

// The inputs are valid as character data but not acceptable as documents. Damaged encodings and
// zero bytes are left to the byte test that follows, because a juce::String ends at its first
// zero.
TEST (UntrustedXml, HostileTextIsRefusedWithAClearError)
{
    struct Case
    {
        const char* name;
        juce::String text;
        // A fragment of the message, matched with its case. It ties the refusal to the right rule,
        // so a document turned down for some other reason still fails the test.
        const char* expectInError;
    };

    // Limits are approached closely where it matters: 201 levels against 200, which the round-trip
    // test accepts, and 65 attributes against 64. The 100000-level cases check that the depth is
    // caught before recursion can use up the stack.
    const Case cases[] = {
        { "empty", "", "empty" },
        { "whitespace only", "  \n\t ", "empty" },
        { "truncated", "<state a=\"1\"><param", "not closed" },
        { "unclosed element", "<state><param/>", "cannot be read" },
        { "not xml", "hello world", "cannot be read" },
        { "deep nesting", nested (100000), "nests deeper than 200" },
        { "one over the limit", nested (201), "nests deeper than 200" },
        { "deep unclosed nesting", juce::String::repeatedString ("<a>", 100000), "nests deeper" },
        { "doctype", "<!DOCTYPE a><a/>", "DOCTYPE" },
        { "internal entity", "<!DOCTYPE a [<!ENTITY x \"yyyy\">]><a>&x;</a>", "DOCTYPE" },
        { "external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>", "DOCTYPE" },
        { "entity declaration", "<a><!ENTITY x \"y\"></a>", "ENTITY" },
        { "undeclared entity", "<a>&x;</a>", "entity references" },
        { "entity in attribute", "<a b=\"&x;\"/>", "entity references" },
        { "bare ampersand", "<a>fish & chips</a>", "entity references" },
        { "zero character code", "<a>&#0;</a>", "entity references" },
        { "surrogate code", "<a>&#xD800;</a>", "entity references" },
        { "code beyond unicode", "<a>&#x110000;</a>", "entity references" },
        { "unclosed comment", "<a><!-- </a>", "comment" },
        // JUCE's parser never returns from an instruction followed by text inside an element.
        { "instruction before text", "<a><?x?>b</a>", "processing instructions inside elements" },
        { "instruction in a child", "<a><b/><c> <?pi x?> text</c></a>", "processing instructions inside elements" },
        // JUCE's single-line writer hands a null line break to strlen for these when the document
        // is written back (a pasted state, an imported preset).
        { "element with children after text", "<a>t<b><c/></b></a>", "mixes text and nested elements" },
        { "two elements after text, nested", "<a>t<b>u<c/><d/></b></a>", "mixes text and nested elements" },
        { "element after text ends without text", "<s><x>t<b>u<c/></b></x></s>", "mixes text and nested elements" },
        { "attributes after text", "<s><p a=\"1\"/>-<p a=\"2\" b=\"3\"/></s>", "mixes text and nested elements" },
        // Damage JUCE's parser let through and no writer of ours makes: not well-formed XML.
        { "end tag of another element", "<a><b></c></a>", "cannot be read" },
        { "an attribute twice", "<a x=\"1\" x=\"2\"/>", "cannot be read" },
        { "a name XML does not allow", "<a 1x=\"1\"/>", "cannot be read" },
        { "a value without quotes", "<a x=1><b/></a>", "cannot be read" },
        { "a space after '<'", "< a/>", "cannot be read" },
        { "attributes run together", "<a x=\"1\"y=\"2\"/>", "cannot be read" },
        { "text before the document element", "t<a/>", "cannot be read" },
        { "a second document element only", "<!-- c --></a>", "cannot be read" },
        // What the tree's builder would pay for is bounded.
        { "too many attributes", withAttributes (65), "more than 64 attributes" },
        { "too many names", withNames (5000), "more than 4096 different names" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new string for each case, so a message left by the previous document cannot satisfy
        // the check.
        juce::String error;
        EXPECT_EQ (qx::parseUntrustedXml (c.text, error), nullptr);
        EXPECT_TRUE (error.contains (c.expectInError)) << error;
    }
}

// These cases pass a pointer and a size, so the bytes reach the loader without first being turned
// into a juce::String.
TEST (UntrustedXml, HostileBytesAreRefusedWithAClearError)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* expectInError;
    };

    // The cut-off case ends after two bytes of a three-byte character that the quirk table writes
    // whole as \xe2\x82\xac. The zero byte case needs its explicit length of 8, or the literal
    // would stop after "<a>".
    const Case cases[] = {
        { "invalid utf-8", "<a b=\"\xff\xfe\"/>", "UTF-8" },
        { "overlong form", "<a b=\"\xc0\xbc\"/>", "UTF-8" },
        { "five-byte form", "<a>\xf8\x88\x80\x80\x80</a>", "UTF-8" },
        { "encoded surrogate", "<a>\xed\xa0\x80</a>", "UTF-8" },
        { "beyond U+10FFFF", "<a>\xf4\x90\x80\x80</a>", "UTF-8" },
        { "cut off in a character", "<a>\xe2\x82", "UTF-8" },
        { "zero byte inside", std::string ("<a>\0</a>", 8), "zero byte" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_EQ (qx::parseUntrustedXml (c.bytes.data(), c.bytes.size(), error), nullptr);
        EXPECT_TRUE (error.contains (c.expectInError)) << error;
    }

    juce::String error;
    // A null pointer with a size of 10 must be refused with a message and not read from.
    EXPECT_EQ (qx::parseUntrustedXml (nullptr, 10, error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());

    // Trailing zero bytes (a padded buffer) are not part of the text.
    const std::string padded ("<a/>\0\0\0", 7);
    // The length of 7 is 4 for the element and 3 for the padding. Zeros at the end are accepted,
    // while the table above shows one in the middle being refused.
    EXPECT_NE (qx::parseUntrustedXml (padded.data(), padded.size(), error), nullptr) << error;
}

TEST (UntrustedXml, SizeCapIsApplied)
{
    // The text has 2007 bytes, 2000 for the x characters and 7 for the tags, so a limit of 1000
    // refuses it and one of 4000 lets it through.
    const auto text = "<a>" + juce::String::repeatedString ("x", 2000) + "</a>";
    juce::String error;

    EXPECT_EQ (qx::parseUntrustedXml (text, error, { 1000, 200 }), nullptr);
    EXPECT_TRUE (error.contains ("too large")) << error;

    EXPECT_NE (qx::parseUntrustedXml (text, error, { 4000, 200 }), nullptr) << error;

    // The document passes under the default limits first, so the refusal that follows comes from
    // the limit of 1000 and not from the content. This checks that the cap applies to chunks as
    // well as to text.
    const auto block = toBinary (*qx::parseUntrustedXml (text, error));
    EXPECT_EQ (qx::parseUntrustedBinaryXml (block.getData(), block.getSize(), error, { 1000, 200 }), nullptr);
    EXPECT_TRUE (error.contains ("too large")) << error;
}

TEST (UntrustedXml, HostileBinaryIsRefusedWithAClearError)
{
    // The altered chunks below start from this one, so each differs from an acceptable chunk in
    // just the part under test.
    const auto valid = toBinary (*sampleState());

    // Works on a copy and overwrites bytes 4 to 7. The block keeps its size, so the declared
    // length no longer agrees with the bytes present.
    auto withLength = [&] (juce::uint32 length)
    {
        auto block = valid;
        auto* bytes = static_cast<char*> (block.getData());
        // layout: magic, length, text, zero
        const auto le = juce::ByteOrder::swapIfBigEndian (length);
        std::memcpy (bytes + 4, &le, 4);
        return block;
    };

    auto withMagic = [&] (juce::uint32 magic)
    {
        auto block = valid;
        // The header is stored low byte first, so the value is swapped on a big-endian machine
        // before its bytes are copied in.
        const auto le = juce::ByteOrder::swapIfBigEndian (magic);
        std::memcpy (block.getData(), &le, 4);
        return block;
    };

    juce::MemoryBlock deep;
    {
        // Written by hand: JUCE's writer recurses as deeply as its parser.
        juce::MemoryOutputStream out (deep, false);
        out.writeInt (0x21324356);
        // Holds the place of the length, which is filled in once the text has been written and the
        // stream has trimmed the block.
        out.writeInt (0);
        out << nested (100000);
        out.writeByte (0);
    }
    {
        // Nine bytes are not text: eight of header and the closing zero. One level takes 7 bytes,
        // "<e>" and "</e>", so 100000 levels make a block of 700009 bytes and a declared length of
        // 700000. With a correct length, nesting is what the loader has to object to.
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (deep.getSize() - 9));
        std::memcpy (static_cast<char*> (deep.getData()) + 4, &le, 4);
    }

    // The fixed seed gives the same bytes on each run, so a failure can be repeated and the
    // expected message does not depend on chance.
    std::mt19937 rng (1234);
    juce::MemoryBlock random (4096);
    for (size_t i = 0; i < random.getSize(); ++i)
        static_cast<unsigned char*> (random.getData())[i] = (unsigned char) rng();

    juce::MemoryBlock randomAfterMagic (random);
    {
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
        std::memcpy (randomAfterMagic.getData(), &le, 4);
        // A length of 100 fits easily into the 4096 bytes, so the header is accepted and the
        // random bytes after it reach the text checks.
        const auto len = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 100);
        std::memcpy (static_cast<char*> (randomAfterMagic.getData()) + 4, &len, 4);
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        const char* expectInError;
    };

    // With N bytes of text the valid chunk has N + 9 bytes, so getSize() - 7 declares N + 2. That
    // is one more than the N + 1 bytes after the header, counting the closing zero.
    const Case cases[] = {
        { "empty", {}, "empty" },
        { "header only", juce::MemoryBlock (valid.getData(), 8), "too short" },
        { "wrong magic", withMagic (0x12345678), "magic" },
        { "huge declared length", withLength (0xffffffffu), "declares" },
        { "one byte too many", withLength ((juce::uint32) valid.getSize() - 7), "declares" },
        { "zero declared length", withLength (0), "no text" },
        { "random bytes", random, "magic" },
        { "random text", randomAfterMagic, "XML" },
        { "deep nesting", deep, "nests deeper" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_EQ (qx::parseUntrustedBinaryXml (c.block.getData(), c.block.getSize(), error), nullptr);
        EXPECT_TRUE (error.contains (c.expectInError)) << error;
    }

    // Every truncation of a valid chunk is refused, none crashes.
    for (size_t len = 0; len < valid.getSize() - 1; ++len)
    {
        // The lengths run from 0 to the size minus 2, so at least the last byte of text is
        // missing. At the size minus 1 just the closing zero would be gone, and that length is
        // left out.
        SCOPED_TRACE (len);
        juce::String error;
        EXPECT_EQ (qx::parseUntrustedBinaryXml (valid.getData(), len, error), nullptr);
        EXPECT_TRUE (error.isNotEmpty());
    }
}

TEST (UntrustedXml, DocumentsOfEveryKindThatHungTheParserFinish)
{
    // JUCE's recursive parser never returned from these (the kept fuzz findings too): an entity
    // reference in a tag that JUCE read as text up to the next ';', past the start of a CDATA
    // section or a comment, so that an instruction inside it fell inside an element; an
    // instruction before text inside an element. Each must come back, with or without a tree.
    const auto nestedTrick = [] (const char* hiding)
    {
        // Opens 40 elements and closes one, so the result is not well-formed. The part passed in
        // comes after an entity reference in a tag, the place where JUCE's reading ran on to the
        // next semicolon.
        juce::String text ("<?8ml on=\"1.\"?>\n");
        for (int i = 0; i < 40; ++i)
            text << "<d e=\"" << i << "\">\"&lt;&#9;9;'#x->";
        return text + "<&>text" + hiding + "</d>";
    };

    std::vector<std::pair<juce::String, juce::MemoryBlock>> documents;
    auto add = [&] (const juce::String& name, const juce::String& text)
    {
        // The block copies the bytes, so the temporary text can go away. The count leaves out the
        // terminating zero.
        documents.emplace_back (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    };

    add ("an entity in a tag hides a CDATA start", "<r><a><&>x<![CDATA[;<?p?>t]]></r>");
    add ("an entity in a tag hides a comment start", "<r><a><&>x<!--;<?p?>t--></r>");
    add ("the same, deeply nested and after a CDATA section", nestedTrick ("<![CDATA[xml e\"4\">[rd><!-- nr9;?>a>\"&lat#9;></c><?p?>text]]>"));
    add ("an instruction before text", "<a><?x?>b</a>");

    // The folders are named after the fuzz targets, and a file added to one of them is picked up
    // here without a change to the code.
    for (auto* target : { "fuzz_untrusted_xml", "fuzz_clipboard_state" })
    {
        juce::Array<juce::File> kept;
        rxb2test::sourceDir().getChildFile ("tests/fuzz/regressions").getChildFile (target).findChildFiles (kept, juce::File::findFiles, false);
        // The directory search promises no order, so sorting keeps the run the same on different
        // machines.
        kept.sort();
        // A missing or empty folder fails the test, which would otherwise pass without having
        // tried any of the kept files.
        ASSERT_FALSE (kept.isEmpty()) << target;

        for (const auto& file : kept)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
            documents.emplace_back (juce::String (target) + "/" + file.getFileName(), bytes);
        }
    }

    for (const auto& [name, bytes] : documents)
    {
        SCOPED_TRACE (name);
        // On a thread of its own, so that a document the loader never finishes fails this test by
        // name instead of hanging the run.
        auto finished = std::make_shared<juce::WaitableEvent>();
        // The thread and this loop share ownership of the event and the bytes, and the lambda
        // copies both pointers, so neither object can disappear while the loader is still using
        // it.
        auto document = std::make_shared<juce::MemoryBlock> (bytes);
        auto run = [finished, document]
        {
            loadEveryWay (*document);
            // Signalled last, so the event means that all three ways of loading have returned.
            finished->signal();
        };
        std::thread loader (run);

        // The wait returns false when the limit in milliseconds runs out. Joining without it would
        // block for as long as the loader hangs.
        if (! finished->wait (rxb2test::pumpUntilLimitMs))
        {
            ADD_FAILURE() << "waited " << rxb2test::pumpUntilLimitMs / 1000 << " s for the loader to finish " << name;
            // _Exit need not flush buffered output, so without this the message naming the
            // document could be lost.
            std::fflush (stdout);
            std::_Exit (1); // the loader's thread cannot be stopped
        }

        // The thread has signalled and has nothing left to do, so this returns at once. It cannot
        // be dropped, because destroying a thread that is still joinable ends the program.
        loader.join();
    }
}
