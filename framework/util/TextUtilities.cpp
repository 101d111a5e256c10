/*
 * Stateless helpers that convert Base64, compare versions, blocks and lists, pick the user's
 * language, describe bus layouts and MIDI messages, format numbers, and fill audio channels in
 * place. Both Base64 decoders share one path, in which characters become six-bit values and each
 * group of four is packed into three bytes. The two value formatters choose their decimals by
 * magnitude and share one routine for results without decimals.
 */
#include "framework/util/TextUtilities.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qx
{

    //==============================================================================
    namespace
    {
        // The index of a character is its six-bit value, so base64Value() has to stay the exact
        // inverse of this order.
        const char* const base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

        /** 0..63 for an alphabet byte, 64 for whitespace, 255 for anything else. */
        int base64Value (juce::uint8 c) noexcept
        {
            if (c >= 'A' && c <= 'Z')
                return c - 'A';
            if (c >= 'a' && c <= 'z')
                return c - 'a' + 26;
            if (c >= '0' && c <= '9')
                return c - '0' + 52;
            if (c == '+')
                return 62;
            if (c == '/')
                return 63;
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
                return 64;

            return 255;
        }

        // Packs four six-bit values into three bytes and appends the first bytesToAppend of them.
        // The casts to uint8 drop the bits that belong to the byte before. "TWFu" has the values
        // 19, 22, 5, 46 and gives 77, 97, 110, which is "Man".
        void appendGroup (juce::MemoryBlock& out, const int* v, int bytesToAppend)
        {
            const juce::uint8 bytes[3] = { (juce::uint8) ((v[0] << 2) | ((v[1] >> 4) & 3)),
                                           (juce::uint8) (((v[1] & 15) << 4) | ((v[2] >> 2) & 15)),
                                           (juce::uint8) ((v[2] << 6) | v[3]) };
            out.append (bytes, (size_t) bytesToAppend);
        }

        /** The leading decimal digits of a text as an integer (0 when there are none); saturates
        instead of overflowing. */
        juce::int64 leadingNumber (const juce::String& text)
        {
            juce::int64 result = 0;

            for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            {
                const auto c = *p;

                if (c < '0' || c > '9')
                    break;

                if (result < (std::numeric_limits<juce::int64>::max() - 9) / 10)
                    result = result * 10 + (c - '0');
            }

            return result;
        }

        /** The magnitude rounded to an integer (ties to even), as text. */
        juce::String integerText (double x)
        {
            // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
            const auto r = std::nearbyint (x);

            // The limit lies below the int64 maximum of about 9.22e18, so the cast is always
            // defined. NaN fails the comparison as well and is left to snprintf.
            if (std::abs (r) < 9.0e18)
                return juce::String ((juce::int64) r);

            // Beyond the int64 range: the full digits, as printf's "%.0f" gives them (no decimal
            // point, so the locale does not matter).
            char buffer[400] = {};
            // The largest double has 309 digits before the point, so the text, a sign and the
            // terminator fit in the buffer.
            std::snprintf (buffer, sizeof (buffer), "%.0f", r);
            return juce::String (buffer);
        }
    }

    juce::String base64Encode (const juce::MemoryBlock& data)
    {
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        const auto size = data.getSize();

        juce::MemoryOutputStream out;
        // (size + 2) / 3 rounds up to whole groups: 4 bytes make 2 groups and therefore 8
        // characters.
        out.preallocate ((size + 2) / 3 * 4 + 1);

        size_t i = 0;

        // Written as i + 3 <= size because size is unsigned, and size - 3 would wrap round for
        // fewer than 3 bytes.
        for (; i + 3 <= size; i += 3)
        {
            const auto n = ((juce::uint32) bytes[i] << 16) | ((juce::uint32) bytes[i + 1] << 8) | bytes[i + 2];
            out.writeByte (base64Alphabet[(n >> 18) & 63]);
            out.writeByte (base64Alphabet[(n >> 12) & 63]);
            out.writeByte (base64Alphabet[(n >> 6) & 63]);
            out.writeByte (base64Alphabet[n & 63]);
        }

        const auto rest = size - i;

        // One byte left over gives two characters and "==", two give three characters and "=": "M"
        // becomes "TQ==" and "Ma" becomes "TWE=".
        if (rest > 0)
        {
            // bytes[i + 1] is read only when two bytes are left; with one it would lie past the
            // end of the data.
            const auto n = ((juce::uint32) bytes[i] << 16) | (rest == 2 ? ((juce::uint32) bytes[i + 1] << 8) : 0u);
            out.writeByte (base64Alphabet[(n >> 18) & 63]);
            out.writeByte (base64Alphabet[(n >> 12) & 63]);
            out.writeByte (rest == 2 ? base64Alphabet[(n >> 6) & 63] : '=');
            out.writeByte ('=');
        }

        return out.toString();
    }

    // Replaces the contents of out. Whitespace is skipped, decoding ends at the first '=' whatever
    // follows it, and any other byte outside the alphabet makes the call fail. Empty text succeeds
    // with an empty block.
    bool base64DecodeInto (juce::MemoryBlock& out, const juce::String& text)
    {
        out.reset();

        const auto* p = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
        const auto numBytes = text.getNumBytesAsUTF8();

        out.ensureSize (numBytes / 4 * 3 + 3);
        // ensureSize() enlarges the block's size itself and append() writes at the end, so the
        // size has to go back to zero before the first group.
        out.setSize (0);

        int group[4] = {};
        int count = 0;

        for (size_t i = 0; i < numBytes; ++i)
        {
            if (p[i] == '=')
                break;

            const auto v = base64Value (p[i]);

            if (v == 64)
                continue;

            if (v == 255)
            {
                // Groups decoded before the bad byte are thrown away too, so a failed call leaves
                // no partial result.
                out.reset();
                return false;
            }

            group[count++] = v;

            if (count == 4)
            {
                appendGroup (out, group, 3);
                count = 0;
            }
        }

        // A last group without its padding is accepted. Its count characters hold count - 1 whole
        // bytes: "TWE" gives the two bytes of "Ma", and a single stray character gives none. The
        // missing values must be zeroed, since group still holds those of the previous group.
        if (count > 0)
        {
            for (int i = count; i < 4; ++i)
                group[i] = 0;

            appendGroup (out, group, count - 1);
        }

        return true;
    }

    // Drops the success flag, so malformed and empty text both give an empty block; a caller that
    // must tell them apart needs base64DecodeInto().
    juce::MemoryBlock base64Decode (const juce::String& text)
    {
        juce::MemoryBlock block;
        base64DecodeInto (block, text);
        return block;
    }

    //==============================================================================
    int compareVersionStrings (const juce::String& a, const juce::String& b)
    {
        auto partsOf = [] (const juce::String& text)
        {
            // Everything from the first "-" on is left out of the comparison, so "1.2.0-beta"
            // equals "1.2.0".
            const auto core = text.upToFirstOccurrenceOf ("-", false, false);
            juce::StringArray parts;
            parts.addTokens (core, ".", juce::StringRef());
            return parts;
        };

        const auto partsA = partsOf (a);
        const auto partsB = partsOf (b);
        const auto count = juce::jmax (partsA.size(), partsB.size());

        // StringArray answers an empty string for an index past its end, which counts as 0, so
        // "1.2" equals "1.2.0". Parts compare as numbers, not text: "1.10" is newer than "1.9".
        for (int i = 0; i < count; ++i)
        {
            const auto va = leadingNumber (partsA[i]);
            const auto vb = leadingNumber (partsB[i]);

            if (va != vb)
                return va < vb ? -1 : 1;
        }

        return 0;
    }

    juce::String getUserLanguageCode()
    {
        juce::String locale;

        // The first variable that is set and not empty wins, in the POSIX order of precedence; an
        // empty LC_ALL does not hide LANG.
        for (auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            if (auto* value = std::getenv (name))
            {
                if (*value != 0)
                {
                    locale = juce::String::fromUTF8 (value);
                    break;
                }
            }
        }

        // Cuts territory, encoding and modifier in turn: "de_DE.UTF-8" gives "de". "C.UTF-8" gives
        // "C", which the test below turns into "en".
        auto language = locale.upToFirstOccurrenceOf ("_", false, false)
                            .upToFirstOccurrenceOf (".", false, false)
                            .upToFirstOccurrenceOf ("@", false, false)
                            .trim();

        if (language.isEmpty() || language == "C" || language == "POSIX")
            return "en";

        return language.substring (0, 256);
    }

    //==============================================================================
    juce::String describeBusesLayout (const juce::AudioProcessor::BusesLayout& layout)
    {
        // Each bus is followed by a comma, the last one too: one stereo input and no output reads
        // "IN = { Stereo, }, OUT = { }".
        juce::String text ("IN = { ");

        for (const auto& set : layout.inputBuses)
            text << set.getDescription() << ", ";

        text << "}, OUT = { ";

        for (const auto& set : layout.outputBuses)
            text << set.getDescription() << ", ";

        return text + "}";
    }

    juce::String describeMidiMessage (const juce::MidiMessage& m)
    {
        juce::String text;

        auto hex = [] (const juce::uint8* data, int size)
        {
            return size > 0 ? juce::String::toHexString (data, size, 1) : juce::String();
        };

        // The order of the tests matters. All-notes-off and all-sound-off are controller messages,
        // so they must come before isController(), which would otherwise report them as plain CCs.
        // A note-on with velocity 0 counts as a note-off in JUCE and prints " off".
        if (m.isSysEx())
            text = "sysex: " + hex (m.getSysExData(), m.getSysExDataSize());
        else if (m.isNoteOnOrOff())
            text << "note " << m.getNoteNumber() << (m.isNoteOn() ? " on" : " off")
                 << " vel: " << (int) m.getVelocity();
        else if (m.isAllNotesOff())
            text = "all notes off";
        else if (m.isAllSoundOff())
            text = "all sound off";
        else if (m.isProgramChange())
            text << "program change: " << m.getProgramChangeNumber();
        else if (m.isPitchWheel())
            text << "pitch: " << m.getPitchWheelValue();
        else if (m.isAftertouch())
            text << "aftertouch: " << m.getAfterTouchValue();
        else if (m.isChannelPressure())
            text << "channel pressure: " << m.getChannelPressureValue();
        else if (m.isController())
            text << "CC " << m.getControllerNumber() << ": " << m.getControllerValue();
        else if (m.isMetaEvent())
        {
            const auto type = m.getMetaEventType();

            // Within the meta events the narrower test also comes first: a track name is itself a
            // text event and would otherwise be reported as "other text".
            if (type == 0)
                text = "track meta event";
            else if (m.isEndOfTrackMetaEvent())
                text = "end of track meta event";
            else if (m.isTrackNameEvent())
                text = "track name meta event: " + m.getTextFromTextMetaEvent();
            else if (m.isTextMetaEvent())
                text = "other text meta event: " + m.getTextFromTextMetaEvent();
            else if (m.isTempoMetaEvent())
                text = "tempo meta event";
            else if (m.isTimeSignatureMetaEvent())
            {
                int numerator = 0, denominator = 0;
                m.getTimeSignatureInfo (numerator, denominator);
                text << "time signature meta event: " << numerator << "/" << denominator;
            }
            else if (m.isKeySignatureMetaEvent())
                text << "key signature meta event: " << m.getKeySignatureNumberOfSharpsOrFlats();
            else if (m.isMidiChannelMetaEvent())
                text << "channel meta event: " << m.getMidiChannelMetaEventChannel();
            else
                text = "other meta event: " + hex (m.getMetaEventData(), m.getMetaEventLength());
        }
        else if (m.isActiveSense())
            text = "active sense";
        else if (m.isMidiStart())
            text = "MIDI start";
        else if (m.isMidiContinue())
            text = "MIDI continue";
        else if (m.isMidiStop())
            text = "MIDI stop";
        else if (m.isMidiClock())
            text = "MIDI clock";
        else if (m.isSongPositionPointer())
            text << "song position pointer: " << m.getSongPositionPointerMidiBeat();
        else
            text = "unknown midi message: " + hex (m.getRawData(), m.getRawDataSize());

        // JUCE gives channel 0 for messages that have no channel, such as sysex and meta events.
        text << " (ch: " << m.getChannel() << " timestamp: " << m.getTimeStamp() << ")";
        return text;
    }

    juce::String formatByteSize (juce::int64 bytes)
    {
        static const char* const units[] = { " ", " k", " M", " G", " T" };

        // Going through float rounds large sizes to about seven significant digits before scaling.
        auto value = (double) (float) bytes;
        int unit = 0;

        // The bound on unit keeps the index inside the table, so sizes past the last prefix just
        // grow in number. 1536 gives "1.50 k"; a negative size never enters the loop and is
        // printed unscaled.
        while (value >= 1024.0 && unit < 4)
        {
            value /= 1024.0;
            ++unit;
        }

        return juce::String (value, 2) + units[unit];
    }

    juce::String formatSignedValue (const ValuePrefixes& prefixes, float value)
    {
        // The sign comes from the prefix alone, as the digits are made from the magnitude. Zero,
        // negative zero included, takes the positive prefix.
        const auto& sign = value < 0.0f ? prefixes.negative : prefixes.positive;
        const auto x = (double) std::abs (value);

        if (x == 0.0)
            return sign + "0.0";

        // Decimals shrink as the value grows: 0.256 gives "0.26", 2.34 gives "2.3" and 12.6 gives
        // "13". The range is chosen before rounding, so 0.999 prints as "1.00".
        if (x < 1.0)
            return sign + juce::String (x, 2);
        if (x < 10.0)
            return sign + juce::String (x, 1);

        return sign + integerText (x);
    }

    juce::String formatScaledValue (const ValuePrefixes& prefixes, bool allowKilo, float value)
    {
        const auto& sign = value < 0.0f ? prefixes.negative : prefixes.positive;
        const auto x = (double) std::abs (value);

        if (x == 0.0)
            return sign + "0.0";

        // Keeps about three significant digits in thousandths: 0.005 gives "5.00 m", 0.05 gives
        // "50.0 m" and 0.5 gives "500 m".
        if (prefixes.allowMilli && x < 1.0)
        {
            const auto m = x * 1000.0;

            if (x < 0.01)
                return sign + juce::String (m, 2) + " m";
            if (x < 0.1)
                return sign + juce::String (m, 1) + " m";

            return sign + integerText (m) + " m";
        }

        // 1500 gives "1.50 k" and 25000 gives "25.0 k"; without allowKilo, 1500 falls through to
        // the last line and gives "1500".
        if (allowKilo && x >= 1000.0)
        {
            const auto k = x / 1000.0;
            return sign + juce::String (k, x >= 10000.0 ? 1 : 2) + " k";
        }

        // Values below 1 get here only when allowMilli is off. The same three digits are kept:
        // 0.256, 2.34, 12.6, 126.
        if (x < 1.0)
            return sign + juce::String (x, 3);
        if (x < 10.0)
            return sign + juce::String (x, 2);
        if (x < 100.0)
            return sign + juce::String (x, 1);

        return sign + integerText (x);
    }

    juce::String toSingleLine (const juce::String& text)
    {
        // Each character is replaced on its own, so a "\r\n" pair leaves two spaces and the length
        // of the text is unchanged.
        return text.replaceCharacter ('\n', ' ').replaceCharacter ('\r', ' ');
    }

    //==============================================================================
    int compareMemoryBlocks (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        const auto* pa = static_cast<const juce::uint8*> (a.getData());
        const auto* pb = static_cast<const juce::uint8*> (b.getData());
        // Bytes compare as unsigned values, and the first difference decides before any length
        // does: {2} comes after {1, 9}. If the common part is equal, the shorter block comes
        // first.
        const auto common = juce::jmin (a.getSize(), b.getSize());

        for (size_t i = 0; i < common; ++i)
            if (pa[i] != pb[i])
                return pa[i] < pb[i] ? -1 : 1;

        if (a.getSize() == b.getSize())
            return 0;

        return a.getSize() < b.getSize() ? -1 : 1;
    }

    bool containsAny (const juce::StringArray& a, const juce::StringArray& b)
    {
        if (a.isEmpty() || b.isEmpty())
            return false;

        // The match is case-sensitive, the default of StringArray::contains().
        for (int i = a.size(); --i >= 0;)
            if (b.contains (a[i]))
                return true;

        return false;
    }

    juce::StringArray tokenise (const juce::String& text, const juce::String& breakCharacters,
                                const juce::String& quoteCharacters)
    {
        juce::StringArray result;
        // Break characters inside quotes do not split, and the quotes stay in the token. Two
        // breaks in a row give an empty token between them, so callers must expect empty entries.
        result.addTokens (text, breakCharacters, quoteCharacters);
        return result;
    }

    juce::StringArray tokeniseWords (const juce::String& text)
    {
        return tokenise (text, " \n\r\t", "\"");
    }

    //==============================================================================
    void clearChannels (juce::AudioBuffer<float>& buffer, int first, int end)
    {
        // A buffer flagged as cleared is already silent, and asking for a write pointer would drop
        // that flag for nothing.
        if (buffer.hasBeenCleared())
            return;

        // Clamping allows any range from the caller; an empty or reversed one leaves the loop
        // without a pass.
        first = juce::jmax (0, first);
        end = juce::jmin (end, buffer.getNumChannels());

        for (int ch = first; ch < end; ++ch)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, 0), buffer.getNumSamples());
    }

    void duplicateChannel (juce::AudioBuffer<float>& buffer, int first, int end)
    {
        // Channel first - 1 is the source: without one there is nothing to duplicate.
        if (first <= 0 || first > buffer.getNumChannels() || buffer.getNumSamples() <= 0)
            return;

        end = juce::jmin (end, buffer.getNumChannels());

        // Fills channels first to end - 1 from the one just before them: first = 1 and end = 2
        // copies the left channel of a stereo buffer to the right.
        for (int ch = first; ch < end; ++ch)
            buffer.copyFrom (ch, 0, buffer, first - 1, 0, buffer.getNumSamples());
    }

    int totalChannelCount (const juce::AudioProcessor::BusesLayout& layout, bool inputs)
    {
        int total = 0;

        // Adds up every bus, not just the main one: a stereo main input with a mono side-chain
        // gives 3, and a disabled bus adds 0.
        for (const auto& set : inputs ? layout.inputBuses : layout.outputBuses)
            total += set.size();

        return total;
    }

} // namespace qx
