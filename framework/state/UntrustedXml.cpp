#include "framework/state/UntrustedXml.h"

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace qx
{

    namespace
    {
        constexpr juce::uint32 binaryXmlMagic = 0x21324356; // as juce::AudioProcessor writes it

        /** More than these is no document of ours, and each one costs the tree's builder more
        (an attribute is appended by walking the element's list; a name joins JUCE's string pool). */
        constexpr int maxAttributesPerElement = 64;
        constexpr size_t maxDistinctNames = 4096;

        /** In the text handed to expat, this character stands for one that XML 1.0 cannot hold but
        JUCE's writer puts in as a reference (control characters: "&#1;"), and for itself; the
        characters it stands for are kept in document order and put back as the tree is built. */
        constexpr juce::juce_wchar standIn = 0xe000;
        constexpr const char* standInUtf8 = "\xee\x80\x80";

        bool startsWith (const char* p, const char* end, const char* literal) noexcept
        {
            const auto len = std::strlen (literal);
            return (size_t) (end - p) >= len && std::memcmp (p, literal, len) == 0;
        }

        /** Finds `literal` in [p, end); returns end when absent. */
        const char* find (const char* p, const char* end, const char* literal) noexcept
        {
            const auto len = std::strlen (literal);

            for (; (size_t) (end - p) >= len; ++p)
                if (std::memcmp (p, literal, len) == 0)
                    return p;

            return end;
        }

        bool isHex (char c) noexcept
        {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }

        bool equalsIgnoreCase (const char* p, size_t len, const char* literal) noexcept
        {
            if (std::strlen (literal) != len)
                return false;

            for (size_t i = 0; i < len; ++i)
                if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) p[i]) != (juce::juce_wchar) literal[i])
                    return false;

            return true;
        }

        bool isWhitespace (juce::juce_wchar c) noexcept
        {
            return juce::CharacterFunctions::isWhitespace (c);
        }

        /** Whether XML 1.0 can hold the character (in text or as a reference). */
        bool isXmlChar (juce::juce_wchar c) noexcept
        {
            return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
                   || (c >= 0x10000 && c <= 0x10ffff);
        }

        /** The reference starting at the '&' at p: its length up to and including the ';' and the
        character it stands for, or a length of 0 when it is not allowed. The parser accepted the
        predefined names regardless of case, so this does too. */
        struct Reference
        {
            size_t length = 0;
            juce::juce_wchar character = 0;
        };

        Reference readReference (const char* p, const char* end) noexcept
        {
            const auto* semi = p + 1;

            while (semi < end && *semi != ';' && semi - p <= 12)
                ++semi;

            if (semi >= end || *semi != ';')
                return {};

            const auto* name = p + 1;
            const auto len = (size_t) (semi - name);
            const auto length = (size_t) (semi + 1 - p);

            if (len == 0)
                return {};

            if (name[0] != '#')
            {
                struct Predefined
                {
                    const char* name;
                    char character;
                };

                for (auto known : { Predefined { "lt", '<' }, Predefined { "gt", '>' }, Predefined { "amp", '&' },
                                    Predefined { "quot", '"' }, Predefined { "apos", '\'' } })
                    if (equalsIgnoreCase (name, len, known.name))
                        return { length, (juce::juce_wchar) known.character };

                return {};
            }

            long long code = 0;
            const bool hex = len > 1 && (name[1] == 'x' || name[1] == 'X');
            const auto* digits = name + (hex ? 2 : 1);

            if (digits == semi || (semi - digits) > (hex ? 6 : 7))
                return {};

            for (auto* d = digits; d < semi; ++d)
            {
                if (hex)
                {
                    if (! isHex (*d))
                        return {};

                    code = code * 16 + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *d);
                }
                else
                {
                    if (*d < '0' || *d > '9')
                        return {};

                    code = code * 10 + (*d - '0');
                }
            }

            if (code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return {};

            return { length, (juce::juce_wchar) code };
        }

        /** Whether the bytes are UTF-8 as RFC 3629 has it (no overlong forms, no surrogates,
        nothing beyond U+10FFFF): what expat reads, and what lets the scan below step character by
        character. */
        bool isStrictUtf8 (const unsigned char* p, const unsigned char* end) noexcept
        {
            while (p < end)
            {
                const auto first = *p;

                if (first < 0x80)
                {
                    ++p;
                    continue;
                }

                size_t length = 0;

                if (first >= 0xc2 && first <= 0xdf)
                    length = 2;
                else if (first >= 0xe0 && first <= 0xef)
                    length = 3;
                else if (first >= 0xf0 && first <= 0xf4)
                    length = 4;

                if (length == 0 || (size_t) (end - p) < length)
                    return false;

                for (size_t i = 1; i < length; ++i)
                    if ((p[i] & 0xc0) != 0x80)
                        return false;

                const auto second = p[1];

                if ((first == 0xe0 && second < 0xa0) || (first == 0xed && second > 0x9f)
                    || (first == 0xf0 && second < 0x90) || (first == 0xf4 && second > 0x8f))
                    return false;

                p += length;
            }

            return true;
        }

        /** The character at p (strict UTF-8, checked before) and its length in bytes. */
        juce::juce_wchar readCharacter (const char* p, size_t& length) noexcept
        {
            const auto first = (unsigned char) *p;
            length = 1;

            if (first >= 0xf0)
                length = 4;
            else if (first >= 0xe0)
                length = 3;
            else if (first >= 0x80)
                length = 2;

            return juce::CharPointer_UTF8 (p).operator*();
        }

        /** One forward pass over the text: checks it against the limits and the markup the loader
        refuses, and writes the text expat parses, in which everything the tree keeps means what it
        meant to the parser the stored documents were written for (JUCE's):
        - the declaration, comments and processing instructions (skipped by JUCE, never in the
          tree) are left out, and so is everything after the document element;
        - a text run that JUCE drops (white space only, by JUCE's test) is left out; line breaks
          in text are made single '\n' as JUCE makes them, before a left-out comment can join two;
        - white space in attribute values is written as references (expat would make it spaces);
        - the predefined entities are written in lower case, characters XML cannot hold as the
          stand-in (see above);
        - a CDATA section, which JUCE keeps as a text element of its own and unchanged, becomes
          escaped text between two empty sections that mark where it starts and ends.
        Every step moves on by at least one byte, and every byte is written at most a few times
        over: the work is linear in the size of the text. */
        class ExpatInput
        {
        public:
            ExpatInput (const char* textToScan, const char* endOfText, int maxDepthAllowed)
                : p (textToScan), end (endOfText), maxDepth (maxDepthAllowed)
            {
                text.reserve ((size_t) (end - p) + 64);
            }

            /** Returns an empty string when the text may be parsed, else the reason it may not. */
            juce::String scan()
            {
                while (p < end)
                {
                    const char c = *p;

                    if (c == '&')
                    {
                        const auto reference = readReference (p, end);

                        if (reference.length == 0)
                            return "XML entity references other than &lt; &gt; &amp; &quot; &apos; and character codes are not allowed";

                        if (depth > 0)
                        {
                            startText();
                            textUsed = textUsed || ! isWhitespace (reference.character);
                            writeReference (reference.character);
                        }
                        else
                        {
                            write (p, reference.length);
                        }

                        p += reference.length;
                        continue;
                    }

                    if (c != '<')
                    {
                        scanCharacter();
                        continue;
                    }

                    if (startsWith (p, end, "<!--"))
                    {
                        auto* close = find (p + 4, end, "-->");
                        if (close == end)
                            return "XML comment is not closed";
                        p = close + 3;
                        continue;
                    }

                    endText();

                    if (startsWith (p, end, "<![CDATA["))
                    {
                        auto* close = find (p + 9, end, "]]>");
                        if (close == end)
                            return "XML CDATA section is not closed";
                        writeCData (p + 9, close);
                        p = close + 3;
                        continue;
                    }

                    if (startsWith (p, end, "<!"))
                    {
                        if (startsWith (p, end, "<!DOCTYPE") || startsWith (p, end, "<!doctype"))
                            return "XML document type declarations (DOCTYPE) are not allowed";

                        return "XML declarations such as <!ENTITY> are not allowed";
                    }

                    if (startsWith (p, end, "<?"))
                    {
                        // Inside an element JUCE's parser skipped a processing instruction, then
                        // rolled back to before it to read text that followed, and skipped it
                        // again: forever. Documents that loaded never had one there.
                        if (depth > 0)
                            return "XML processing instructions inside elements are not allowed";

                        auto* close = find (p + 2, end, "?>");
                        if (close == end)
                            return "XML processing instruction is not closed";
                        p = close + 2;
                        continue;
                    }

                    auto error = scanTag();

                    if (error.isNotEmpty())
                        return error;
                }

                endText();
                return {};
            }

            /** The text for expat. */
            std::string text;
            /** The characters the stand-ins in `text` stand for, in document order. */
            std::vector<juce::juce_wchar> standsFor;

        private:
            /** Over- rather than under-counts nesting, so the tree is never deeper than this allows. */
            juce::String scanTag()
            {
                const bool closing = p + 1 < end && p[1] == '/';
                const bool opensDocument = depth == 0 && ! closing;
                const auto* start = p;
                char quote = 0;
                bool selfClosing = false;
                write (p, 1);
                ++p;

                for (;;)
                {
                    if (p >= end)
                        return "XML tag is not closed";

                    const char c = *p;

                    if (quote != 0)
                    {
                        if (c == quote)
                        {
                            quote = 0;
                        }
                        else if (c == '&')
                        {
                            const auto reference = readReference (p, end);

                            if (reference.length == 0)
                                return "XML entity references other than &lt; &gt; &amp; &quot; &apos; and character codes are not allowed";

                            writeReference (reference.character);
                            p += reference.length;
                            continue;
                        }
                        else if (c == '<')
                        {
                            return "XML attribute value contains '<'";
                        }
                        else
                        {
                            size_t length = 0;
                            const auto character = readCharacter (p, length);

                            if (character == '\t' || character == '\n' || character == '\r')
                                writeReference (character);
                            else
                                writeCharacter (character, p, length);

                            p += length;
                            continue;
                        }
                    }
                    else if (c == '"' || c == '\'')
                    {
                        quote = c;
                    }
                    else if (c == '<')
                    {
                        return "XML tag is not closed";
                    }
                    else if (c == '>')
                    {
                        selfClosing = p > start + 1 && p[-1] == '/';
                        write (p, 1);
                        ++p;
                        break;
                    }

                    write (p, 1);
                    ++p;
                }

                if (closing)
                {
                    depth = juce::jmax (0, depth - 1);
                }
                else if (! selfClosing && ++depth > maxDepth)
                {
                    return "XML document nests deeper than " + juce::String (maxDepth) + " levels";
                }

                documentStarted = documentStarted || opensDocument;
                documentEnded = documentEnded || (documentStarted && depth == 0);
                return {};
            }

            void scanCharacter()
            {
                size_t length = 0;
                const auto character = readCharacter (p, length);

                if (depth == 0)
                {
                    // Before the document element JUCE skipped white space; anything else fails.
                    if (! isWhitespace (character))
                        write (p, length);
                }
                else if (character == '\r')
                {
                    startText();

                    if (p + 1 >= end || p[1] != '\n')
                        write ("\n", 1);
                }
                else
                {
                    startText();
                    textUsed = textUsed || ! isWhitespace (character);

                    if (character == '>')
                        write ("&gt;", 4); // so that "]]>" is no end of a section
                    else
                        writeCharacter (character, p, length);
                }

                p += length;
            }

            void writeCData (const char* from, const char* to)
            {
                write ("<![CDATA[]]>", 12);

                while (from < to)
                {
                    size_t length = 0;
                    const auto character = readCharacter (from, length);

                    if (character == '&' || character == '<' || character == '>' || character == '\r')
                        writeReference (character);
                    else
                        writeCharacter (character, from, length);

                    from += length;
                }

                write ("<![CDATA[]]>", 12);
            }

            void writeCharacter (juce::juce_wchar character, const char* utf8, size_t length)
            {
                if (isXmlChar (character) && character != standIn)
                    write (utf8, length);
                else
                    writeStandIn (character);
            }

            void writeReference (juce::juce_wchar character)
            {
                switch (character)
                {
                    case '<': write ("&lt;", 4); return;
                    case '>': write ("&gt;", 4); return;
                    case '&': write ("&amp;", 5); return;
                    case '"': write ("&quot;", 6); return;
                    case '\'': write ("&apos;", 6); return;
                    default: break;
                }

                if (! isXmlChar (character) || character == standIn)
                {
                    writeStandIn (character);
                    return;
                }

                char reference[16];
                const auto length = std::snprintf (reference, sizeof (reference), "&#x%x;", (unsigned int) character);
                write (reference, (size_t) length);
            }

            void writeStandIn (juce::juce_wchar character)
            {
                if (documentEnded)
                    return;

                write (standInUtf8, 3);
                standsFor.push_back (character);
            }

            void write (const char* bytes, size_t length)
            {
                if (! documentEnded)
                    text.append (bytes, length);
            }

            /** A run of text inside an element (comments do not end one). */
            void startText()
            {
                if (inText)
                    return;

                inText = true;
                textUsed = false;
                textStart = text.size();
                standInsAtTextStart = standsFor.size();
            }

            void endText()
            {
                if (inText && ! textUsed)
                {
                    text.resize (textStart);
                    standsFor.resize (standInsAtTextStart);
                }

                inText = false;
            }

            const char* p;
            const char* const end;
            const int maxDepth;
            int depth = 0;
            bool documentStarted = false, documentEnded = false;
            bool inText = false, textUsed = false;
            size_t textStart = 0, standInsAtTextStart = 0;
        };

        /** Builds the juce::XmlElement tree from expat's events as JUCE's parser built it: each
        element's attributes in document order, a text element for each run of text and for each
        CDATA section. Children are gathered per open element and linked once it closes (appending
        one by one walks the list each time). */
        class TreeBuilder
        {
        public:
            TreeBuilder (XML_Parser parserToStop, const std::vector<juce::juce_wchar>& standsForToUse)
                : parser (parserToStop), standsFor (standsForToUse)
            {
                XML_SetUserData (parser, this);
                XML_SetElementHandler (parser, startElement, endElement);
                XML_SetCharacterDataHandler (parser, characterData);
                XML_SetCdataSectionHandler (parser, startCData, nullptr);
                XML_SetStartDoctypeDeclHandler (parser, startDoctype);
            }

            std::unique_ptr<juce::XmlElement> root;
            juce::String error;

        private:
            struct OpenElement
            {
                std::unique_ptr<juce::XmlElement> element;
                std::vector<std::unique_ptr<juce::XmlElement>> children;
            };

            static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

            static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
            {
                auto& builder = of (userData);
                builder.endText();

                const auto* tag = builder.identifierFor (name);

                if (tag == nullptr)
                    return;

                auto element = std::make_unique<juce::XmlElement> (*tag);
                int numAttributes = 0;

                for (auto** a = attributes; *a != nullptr; a += 2)
                {
                    if (++numAttributes > maxAttributesPerElement)
                    {
                        builder.stop ("XML element has more than " + juce::String (maxAttributesPerElement) + " attributes");
                        return;
                    }

                    const auto* attributeName = builder.identifierFor (a[0]);

                    if (attributeName == nullptr)
                        return;

                    element->setAttribute (*attributeName, builder.restore (a[1], std::strlen (a[1])));
                }

                builder.open.push_back ({ std::move (element), {} });
            }

            static void XMLCALL endElement (void* userData, const XML_Char*)
            {
                auto& builder = of (userData);
                builder.endText();

                if (builder.open.empty())
                    return;

                auto closed = std::move (builder.open.back());
                builder.open.pop_back();

                for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
                    closed.element->prependChildElement (child->release());

                if (builder.open.empty())
                    builder.root = std::move (closed.element);
                else
                    builder.open.back().children.push_back (std::move (closed.element));
            }

            static void XMLCALL characterData (void* userData, const XML_Char* text, int length)
            {
                auto& builder = of (userData);

                if (! builder.open.empty())
                    builder.pendingText.append (text, (size_t) length);
            }

            /** The sections come in pairs (see ExpatInput): the first opens one, the second ends it. */
            static void XMLCALL startCData (void* userData)
            {
                auto& builder = of (userData);

                if (builder.inCData)
                    builder.addText();
                else
                    builder.endText();

                builder.inCData = ! builder.inCData;
            }

            static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
            {
                of (userData).stop ("XML document type declarations (DOCTYPE) are not allowed");
            }

            void endText()
            {
                if (! pendingText.empty())
                    addText();
            }

            void addText()
            {
                if (! open.empty())
                    open.back().children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (restore (pendingText.data(), pendingText.size()))));

                pendingText.clear();
            }

            /** The text with each stand-in replaced by the character it stands for. */
            juce::String restore (const char* utf8, size_t length)
            {
                auto text = juce::String::fromUTF8 (utf8, (int) length);

                if (nextStandIn == standsFor.size() || ! text.containsChar (standIn))
                    return text;

                juce::String restored;
                restored.preallocateBytes (length);

                for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
                {
                    if (*c == standIn && nextStandIn < standsFor.size())
                        restored += standsFor[nextStandIn++];
                    else
                        restored += *c;
                }

                return restored;
            }

            /** The pooled name, or null (and parsing stopped) when the document has too many. */
            const juce::Identifier* identifierFor (const XML_Char* name)
            {
                const auto found = names.find (name);

                if (found != names.end())
                    return &found->second;

                if (names.size() >= maxDistinctNames)
                {
                    stop ("XML document uses more than " + juce::String ((int) maxDistinctNames) + " different names");
                    return nullptr;
                }

                return &names.emplace (name, juce::Identifier (juce::String::fromUTF8 (name))).first->second;
            }

            void stop (const juce::String& reason)
            {
                if (error.isEmpty())
                    error = reason;

                XML_StopParser (parser, XML_FALSE);
            }

            XML_Parser parser;
            const std::vector<juce::juce_wchar>& standsFor;
            size_t nextStandIn = 0;
            std::vector<OpenElement> open;
            std::string pendingText;
            bool inCData = false;
            std::unordered_map<std::string, juce::Identifier> names;
        };

        std::unique_ptr<juce::XmlElement> parseWithExpat (const ExpatInput& input, juce::String& error)
        {
            std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);

            if (parser == nullptr)
            {
                error = "XML document cannot be read: out of memory";
                return {};
            }

            // Nothing outside the text is read: no DTD (refused above), no parameter entities.
            XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

            TreeBuilder builder (parser.get(), input.standsFor);
            const auto* data = input.text.data();
            auto remaining = input.text.size();
            constexpr size_t chunk = 1 << 20;
            auto status = XML_STATUS_OK;

            do
            {
                const auto length = juce::jmin (remaining, chunk);
                status = XML_Parse (parser.get(), data, (int) length, length == remaining ? XML_TRUE : XML_FALSE);
                data += length;
                remaining -= length;
            } while (status == XML_STATUS_OK && remaining > 0);

            if (status != XML_STATUS_OK || builder.root == nullptr)
            {
                const auto code = XML_GetErrorCode (parser.get());
                error = builder.error.isNotEmpty() ? builder.error
                                                   : "XML document cannot be read" + (code != XML_ERROR_NONE ? ": " + juce::String (XML_ErrorString (code)) : juce::String());
                return {};
            }

            return std::move (builder.root);
        }

        /** Whether JUCE's single-line writer (copyXmlToBinary, toString) can write the element back.
        It writes an element that follows a text node with indentation on (`indented`), and an
        indented element then passes the format's null line break to strlen before each child
        element that does not follow text, before a closing tag that does not follow text and
        before each attribute after the first. */
        bool canBeWrittenBack (const juce::XmlElement& element, bool indented)
        {
            if (indented && element.getNumAttributes() > 1)
                return false;

            bool lastWasText = false;

            for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            {
                if (child->isTextElement())
                {
                    lastWasText = true;
                    continue;
                }

                if ((indented && ! lastWasText) || ! canBeWrittenBack (*child, indented || lastWasText))
                    return false;

                lastWasText = false;
            }

            return ! (indented && element.getFirstChildElement() != nullptr && ! lastWasText);
        }

        std::unique_ptr<juce::XmlElement> parseChecked (const char* text, size_t numBytes, juce::String& error,
                                                        const UntrustedXmlLimits& limits)
        {
            error.clear();

            if (numBytes > limits.maxBytes)
            {
                error = "XML document is too large (" + juce::String ((juce::int64) numBytes) + " bytes, at most "
                        + juce::String ((juce::int64) limits.maxBytes) + ")";
                return {};
            }

            if (numBytes >= 3 && (unsigned char) text[0] == 0xef && (unsigned char) text[1] == 0xbb && (unsigned char) text[2] == 0xbf)
            {
                text += 3;
                numBytes -= 3;
            }

            // Trailing zero bytes (the binary wrapping's terminator, padded buffers) end the text.
            while (numBytes > 0 && text[numBytes - 1] == 0)
                --numBytes;

            if (std::memchr (text, 0, numBytes) != nullptr)
            {
                error = "XML document contains a zero byte";
                return {};
            }

            const auto* end = text + numBytes;
            const auto* firstNonSpace = text;

            while (firstNonSpace < end && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) *firstNonSpace))
                ++firstNonSpace;

            if (firstNonSpace == end)
            {
                error = "XML document is empty";
                return {};
            }

            if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), reinterpret_cast<const unsigned char*> (end)))
            {
                error = "XML document is not valid UTF-8 text";
                return {};
            }

            ExpatInput input (text, end, limits.maxDepth);
            error = input.scan();

            if (error.isNotEmpty())
                return {};

            auto element = parseWithExpat (input, error);

            if (element == nullptr)
                return {};

            // Documents are written back (presets, pasted states, copies): one JUCE cannot write is refused.
            if (! canBeWrittenBack (*element, false))
            {
                error = "XML document mixes text and nested elements";
                return {};
            }

            return element;
        }
    }

    std::unique_ptr<juce::XmlElement> parseUntrustedXml (const juce::String& text, juce::String& error,
                                                         UntrustedXmlLimits limits)
    {
        return parseChecked (text.toRawUTF8(), text.getNumBytesAsUTF8(), error, limits);
    }

    std::unique_ptr<juce::XmlElement> parseUntrustedXml (const void* utf8, size_t numBytes, juce::String& error,
                                                         UntrustedXmlLimits limits)
    {
        if (utf8 == nullptr && numBytes > 0)
        {
            error = "XML document is missing";
            return {};
        }

        if (numBytes > (size_t) std::numeric_limits<int>::max())
        {
            error = "XML document is too large (" + juce::String ((juce::int64) numBytes) + " bytes, at most "
                    + juce::String ((juce::int64) limits.maxBytes) + ")";
            return {};
        }

        return parseChecked (static_cast<const char*> (utf8 != nullptr ? utf8 : ""), numBytes, error, limits);
    }

    std::unique_ptr<juce::XmlElement> parseUntrustedBinaryXml (const void* data, size_t numBytes, juce::String& error,
                                                               UntrustedXmlLimits limits)
    {
        error.clear();

        if (data == nullptr || numBytes == 0)
        {
            error = "binary XML data is empty";
            return {};
        }

        if (numBytes <= 8)
        {
            error = "binary XML data is too short (" + juce::String ((juce::int64) numBytes) + " bytes)";
            return {};
        }

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        {
            error = "binary XML data has an unknown format (wrong magic number)";
            return {};
        }

        const auto declared = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
        const auto available = numBytes - 8;

        if (declared == 0)
        {
            error = "binary XML data holds no text";
            return {};
        }

        if (declared > available)
        {
            error = "binary XML data declares " + juce::String ((juce::int64) declared) + " bytes of text but holds only "
                    + juce::String ((juce::int64) available);
            return {};
        }

        return parseUntrustedXml (bytes + 8, declared, error, limits);
    }

    std::unique_ptr<juce::XmlElement> parseUntrustedXmlFile (const juce::File& file, juce::String& error, UntrustedXmlLimits limits)
    {
        const auto size = file.getSize();

        if (size > (juce::int64) limits.maxBytes)
        {
            error = "XML document is too large (" + juce::String (size) + " bytes, at most "
                    + juce::String ((juce::int64) limits.maxBytes) + ")";
            return {};
        }

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
        {
            error = "XML file " + file.getFullPathName().quoted() + " cannot be read";
            return {};
        }

        return parseUntrustedXml (bytes.getData(), bytes.getSize(), error, limits);
    }

} // namespace qx
