#include "framework/state/UntrustedXml.h"
#include "tests/common/TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <random>

namespace
{
    juce::MemoryBlock toBinary (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    juce::String nested (int depth, const char* tag = "e")
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < depth; ++i)
            out << "<" << tag << ">";
        for (int i = 0; i < depth; ++i)
            out << "</" << tag << ">";
        return out.toString();
    }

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
}

TEST (UntrustedXml, ValidDocumentsRoundTrip)
{
    auto original = sampleState();
    juce::String error;

    auto fromText = qx::parseUntrustedXml (original->toString(), error);
    ASSERT_NE (fromText, nullptr) << error;
    EXPECT_TRUE (error.isEmpty());
    EXPECT_TRUE (fromText->isEquivalentTo (original.get(), false));

    const auto block = toBinary (*original);
    auto fromBinary = qx::parseUntrustedBinaryXml (block.getData(), block.getSize(), error);
    ASSERT_NE (fromBinary, nullptr) << error;
    EXPECT_TRUE (fromBinary->isEquivalentTo (original.get(), false));

    const std::string bom = "\xef\xbb\xbf<a x=\"&#65;&#x42;\"/>";
    auto withBom = qx::parseUntrustedXml (bom.data(), bom.size(), error);
    ASSERT_NE (withBom, nullptr) << error;
    EXPECT_EQ (withBom->getStringAttribute ("x"), "AB");

    // Nesting right at the limit, comments, CDATA and a declaration are ordinary XML.
    EXPECT_NE (qx::parseUntrustedXml (nested (200), error), nullptr) << error;
    EXPECT_NE (qx::parseUntrustedXml ("<?xml version=\"1.0\"?><!-- <x><x> --><a><![CDATA[<b><b>]]></a>", error), nullptr) << error;
    // Text beside elements that JUCE can write back is ordinary XML, and is written back.
    for (const char* mixed : { "<a>t<b/>u<c/></a>", "<a>t<b>u<c/>v</b>w</a>", "<a><b>t</b><c><d/></c></a>", "<a x=\"1\" y=\"2\">t<b z=\"3\"/></a>" })
    {
        SCOPED_TRACE (mixed);
        const auto xml = qx::parseUntrustedXml (juce::String (mixed), error);
        ASSERT_NE (xml, nullptr) << error;
        EXPECT_NE (qx::parseUntrustedBinaryXml (toBinary (*xml).getData(), toBinary (*xml).getSize(), error), nullptr) << error;
    }

    // Instructions before and after the document element are skipped as JUCE skips them.
    EXPECT_NE (qx::parseUntrustedXml ("<?xml version=\"1.0\"?><?style x?><a>t</a><?after?>", error), nullptr) << error;
}

TEST (UntrustedXml, HostileTextIsRefusedWithAClearError)
{
    struct Case
    {
        const char* name;
        juce::String text;
        const char* expectInError;
    };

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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String error;
        EXPECT_EQ (qx::parseUntrustedXml (c.text, error), nullptr);
        EXPECT_TRUE (error.contains (c.expectInError)) << error;
    }
}

TEST (UntrustedXml, HostileBytesAreRefusedWithAClearError)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* expectInError;
    };

    const Case cases[] = {
        { "invalid utf-8", "<a b=\"\xff\xfe\"/>", "UTF-8" },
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
    EXPECT_EQ (qx::parseUntrustedXml (nullptr, 10, error), nullptr);
    EXPECT_TRUE (error.isNotEmpty());

    // Trailing zero bytes (a padded buffer) are not part of the text.
    const std::string padded ("<a/>\0\0\0", 7);
    EXPECT_NE (qx::parseUntrustedXml (padded.data(), padded.size(), error), nullptr) << error;
}

TEST (UntrustedXml, SizeCapIsApplied)
{
    const auto text = "<a>" + juce::String::repeatedString ("x", 2000) + "</a>";
    juce::String error;

    EXPECT_EQ (qx::parseUntrustedXml (text, error, { 1000, 200 }), nullptr);
    EXPECT_TRUE (error.contains ("too large")) << error;

    EXPECT_NE (qx::parseUntrustedXml (text, error, { 4000, 200 }), nullptr) << error;

    const auto block = toBinary (*qx::parseUntrustedXml (text, error));
    EXPECT_EQ (qx::parseUntrustedBinaryXml (block.getData(), block.getSize(), error, { 1000, 200 }), nullptr);
    EXPECT_TRUE (error.contains ("too large")) << error;
}

TEST (UntrustedXml, HostileBinaryIsRefusedWithAClearError)
{
    const auto valid = toBinary (*sampleState());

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
        const auto le = juce::ByteOrder::swapIfBigEndian (magic);
        std::memcpy (block.getData(), &le, 4);
        return block;
    };

    juce::MemoryBlock deep;
    {
        // Written by hand: JUCE's writer recurses as deeply as its parser.
        juce::MemoryOutputStream out (deep, false);
        out.writeInt (0x21324356);
        out.writeInt (0);
        out << nested (100000);
        out.writeByte (0);
    }
    {
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (deep.getSize() - 9));
        std::memcpy (static_cast<char*> (deep.getData()) + 4, &le, 4);
    }

    std::mt19937 rng (1234);
    juce::MemoryBlock random (4096);
    for (size_t i = 0; i < random.getSize(); ++i)
        static_cast<unsigned char*> (random.getData())[i] = (unsigned char) rng();

    juce::MemoryBlock randomAfterMagic (random);
    {
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x21324356);
        std::memcpy (randomAfterMagic.getData(), &le, 4);
        const auto len = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 100);
        std::memcpy (static_cast<char*> (randomAfterMagic.getData()) + 4, &len, 4);
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        const char* expectInError;
    };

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
        SCOPED_TRACE (len);
        juce::String error;
        EXPECT_EQ (qx::parseUntrustedBinaryXml (valid.getData(), len, error), nullptr);
        EXPECT_TRUE (error.isNotEmpty());
    }
}
