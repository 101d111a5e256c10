#include "framework/state/UntrustedXml.h"

#include <cstring>

namespace qx
{

    namespace
    {
        constexpr juce::uint32 binaryXmlMagic = 0x21324356; // as juce::AudioProcessor writes it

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

        /** Checks the reference starting at the '&' at p. The parser accepts the predefined names
        regardless of case, so this does too. */
        bool isAllowedReference (const char* p, const char* end) noexcept
        {
            const auto* semi = p + 1;

            while (semi < end && *semi != ';' && semi - p <= 12)
                ++semi;

            if (semi >= end || *semi != ';')
                return false;

            const auto* name = p + 1;
            const auto len = (size_t) (semi - name);

            if (len == 0)
                return false;

            if (name[0] != '#')
            {
                for (auto* known : { "lt", "gt", "amp", "quot", "apos" })
                    if (equalsIgnoreCase (name, len, known))
                        return true;

                return false;
            }

            long long code = 0;
            const bool hex = len > 1 && (name[1] == 'x' || name[1] == 'X');
            const auto* digits = name + (hex ? 2 : 1);

            if (digits == semi || (semi - digits) > (hex ? 6 : 7))
                return false;

            for (auto* d = digits; d < semi; ++d)
            {
                if (hex)
                {
                    if (! isHex (*d))
                        return false;

                    code = code * 16 + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *d);
                }
                else
                {
                    if (*d < '0' || *d > '9')
                        return false;

                    code = code * 10 + (*d - '0');
                }
            }

            return code > 0 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
        }

        /** A markup scan that over- rather than under-counts nesting, so the recursive parser never
        goes deeper than this allows. Returns an empty string when the text may be parsed. */
        juce::String checkMarkup (const char* p, const char* end, int maxDepth)
        {
            int depth = 0;

            while (p < end)
            {
                const char c = *p;

                if (c == '&')
                {
                    if (! isAllowedReference (p, end))
                        return "XML entity references other than &lt; &gt; &amp; &quot; &apos; and character codes are not allowed";

                    ++p;
                    continue;
                }

                if (c != '<')
                {
                    ++p;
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

                if (startsWith (p, end, "<![CDATA["))
                {
                    auto* close = find (p + 9, end, "]]>");
                    if (close == end)
                        return "XML CDATA section is not closed";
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
                    // Inside an element JUCE's parser skips a processing instruction, then rolls
                    // back to before it to read text that follows, and skips it again: forever.
                    if (depth > 0)
                        return "XML processing instructions inside elements are not allowed";

                    auto* close = find (p + 2, end, "?>");
                    if (close == end)
                        return "XML processing instruction is not closed";
                    p = close + 2;
                    continue;
                }

                const bool closing = p + 1 < end && p[1] == '/';
                char quote = 0;
                bool selfClosing = false;
                ++p;

                for (;; ++p)
                {
                    if (p >= end)
                        return "XML tag is not closed";

                    if (quote != 0)
                    {
                        if (*p == quote)
                            quote = 0;
                        else if (*p == '&' && ! isAllowedReference (p, end))
                            return "XML entity references other than &lt; &gt; &amp; &quot; &apos; and character codes are not allowed";
                        else if (*p == '<')
                            return "XML attribute value contains '<'";

                        continue;
                    }

                    if (*p == '"' || *p == '\'')
                    {
                        quote = *p;
                    }
                    else if (*p == '<')
                    {
                        return "XML tag is not closed";
                    }
                    else if (*p == '>')
                    {
                        selfClosing = p[-1] == '/';
                        ++p;
                        break;
                    }
                }

                if (closing)
                {
                    depth = juce::jmax (0, depth - 1);
                }
                else if (! selfClosing && ++depth > maxDepth)
                {
                    return "XML document nests deeper than " + juce::String (maxDepth) + " levels";
                }
            }

            return {};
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

            if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
            {
                error = "XML document is not valid UTF-8 text";
                return {};
            }

            error = checkMarkup (text, end, limits.maxDepth);

            if (error.isNotEmpty())
                return {};

            juce::XmlDocument document (juce::String::fromUTF8 (text, (int) numBytes));
            auto element = document.getDocumentElement();

            if (element == nullptr)
            {
                const auto reason = document.getLastParseError();
                error = "XML document cannot be read" + (reason.isNotEmpty() ? ": " + reason : juce::String());
                return {};
            }

            // The parser may note a fault yet still return an element; a damaged document is not used.
            if (document.getLastParseError().isNotEmpty())
            {
                error = "XML document cannot be read: " + document.getLastParseError();
                return {};
            }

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

} // namespace qx
