/*
 * Pins down the exact results of the text, list, version, Base64, number, MIDI and channel
 * helpers, edge cases included. Most tests walk a table of inputs and expected results, and many
 * name the current row with a trace so that a failure can be placed. Comparison functions are also
 * called with their arguments swapped, which must negate the result. The language test changes the
 * environment of the whole process and restores it at its end, so nothing else may depend on those
 * variables while it runs.
 */
#include "framework/util/DelimitedList.h"
#include "framework/util/TextUtilities.h"

#include <gtest/gtest.h>

namespace
{
    // The length comes from strlen, so the closing zero is left out and "" gives an empty block.
    // Text with a zero byte inside would be cut there.
    juce::MemoryBlock bytesOf (const char* text)
    {
        return juce::MemoryBlock (text, strlen (text));
    }

    juce::String textOf (const juce::MemoryBlock& block)
    {
        return block.toString();
    }
}

TEST (DelimitedList, SplitsAndJoins)
{
    struct Case
    {
        const char* text;
        int size;
        const char* first;
        const char* back;
    };
    // The item count is the number of separators plus one, so "a;;b" has three items and ";" has
    // two empty ones. Empty text is the exception and gives no items.
    const Case cases[] = {
        { "", 0, "", "" },
        { "0;Gain", 2, "0", "0;Gain" },
        { "one", 1, "one", "one" },
        { "a;;b", 3, "a", "a;;b" },
        { "a;", 2, "a", "a;" },
        { ";", 2, "", ";" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        qx::DelimitedList list (c.text);
        EXPECT_EQ (list.size(), c.size);
        // For the empty list, index 0 is already out of range and reads as an empty string.
        EXPECT_EQ (list.get (0), juce::String (c.first));
        EXPECT_EQ (list.toString(), juce::String (c.back));
    }

    // One empty item is written as "", which the table above reads back as no items, so this list
    // does not survive a round trip through text.
    qx::DelimitedList single;
    single.add ({});
    EXPECT_EQ (single.size(), 1);
    EXPECT_EQ (single.toString(), juce::String());

    qx::DelimitedList list ("a;b");
    list.parse ("c"); // appends
    list.addInt (-12);
    EXPECT_EQ (list.toString(), "a;b;c;-12");
    EXPECT_EQ (list.get (9), juce::String());
    EXPECT_EQ (list.get (-1), juce::String());
    // The list holds four items here, so index 4 is one past the last and nothing is removed.
    EXPECT_FALSE (list.remove (4));
    EXPECT_TRUE (list.remove (0));
    EXPECT_EQ (list.toString(), "b;c;-12");

    // Clearing the copy must leave the source with its three items: the two share no storage that
    // a change could reach.
    qx::DelimitedList copy (list);
    copy.clear();
    EXPECT_EQ (list.size(), 3);
    EXPECT_EQ (copy.size(), 0);
}

TEST (CompareVersionStrings, Cases)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    // Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as zero. Text after
    // the digits is ignored: "1.0.5-beta" equals "1.0.5", and the "x" in "1.x" counts as 0. The
    // 23-digit row is beyond 64 bits and must still come out larger, not wrap round.
    const Case cases[] = {
        { "2.0", "1.15.1", 1 },
        { "1.15", "2.0.11", -1 },
        { "1.0.0", "1.0", 0 },
        { "1.0", "1.0.0", 0 },
        { "", "0.0.0", 0 },
        { "3.2.5.1", "3.2.5", 1 },
        { "1.0.5-beta", "1.0.5", 0 },
        { "1.0.5", "1.0.6-rc1", -1 },
        { "1.10", "1.9", 1 },
        { "1.x", "1.0", 0 },
        { "1.2abc", "1.2", 0 },
        { "99999999999999999999999", "1", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.a) + " vs " + c.b);
        EXPECT_EQ (qx::compareVersionStrings (c.a, c.b), c.result);
        EXPECT_EQ (qx::compareVersionStrings (c.b, c.a), -c.result);
    }
}

TEST (Base64, PublishedVectors)
{
    // RFC 4648, section 10, plus the three-letter and two-letter cases.
    struct Case
    {
        const char* plain;
        const char* encoded;
    };
    // Three bytes become four characters, and a shorter last group is padded with "=". For "f"
    // (0x66, bits 01100110) the first six bits are 25, "Z"; the other two, filled up with zeros,
    // are 32, "g"; then come two "=".
    const Case cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
        { "abc", "YWJj" },
        { "ab", "YWI=" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plain);
        EXPECT_EQ (qx::base64Encode (bytesOf (c.plain)), juce::String (c.encoded));
        EXPECT_EQ (textOf (qx::base64Decode (c.encoded)), juce::String (c.plain));
    }
}

TEST (Base64, AllByteValuesRoundTrip)
{
    juce::MemoryBlock block;
    for (int i = 0; i < 256; ++i)
        block.append (&i, 1);

    // The sizes cover each remainder of a division by three: 255 bytes fill 85 whole groups, while
    // 256 leave one byte over and bring in the value 0xff.
    for (size_t size : { (size_t) 0, (size_t) 1, (size_t) 2, (size_t) 3, (size_t) 255, (size_t) 256 })
    {
        juce::MemoryBlock part (block.getData(), size);
        EXPECT_EQ (qx::base64Decode (qx::base64Encode (part)), part);
    }
}

TEST (Base64, WhitespaceIsSkippedAndOtherBytesFail)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* decoded;
    };
    // A bad character fails the whole text, even after a good group: "Zm9v*mFy" does not hand back
    // the "foo" already decoded.
    const Case cases[] = {
        { "Zm9v\nYmFy", true, "foobar" },
        { " Zm9v\r\n\tYmE= ", true, "fooba" },
        { "Zm9vYg==garbage!", true, "foob" }, // decoding stops at the first "="
        { "Zm9v*mFy", false, "" },
        { "Zm9v-_8", false, "" },      // the URL-safe alphabet is not this one
        { "Zm9v\xc3\xa9", false, "" }, // non-ASCII
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The block starts with old content to show that decoding replaces it instead of
        // appending, and that a failure leaves the block empty.
        juce::MemoryBlock out ("stale", 5);
        EXPECT_EQ (qx::base64DecodeInto (out, juce::String::fromUTF8 (c.text)), c.ok);
        EXPECT_EQ (textOf (out), juce::String (c.decoded));
    }
}

TEST (ValueFormats, ScaledSignedAndByteSizes)
{
    const qx::ValuePrefixes milli { "+", "-", true };
    const qx::ValuePrefixes plain { "", "-", false };

    // The text is computed while the table is built, so the loop below just compares finished
    // strings.
    struct Case
    {
        const char* name;
        juce::String text;
        const char* expected;
    };
    // Scaled values mostly keep three significant digits: 0.005 becomes 5.00 m, 0.05 becomes 50.0
    // m and 12345 becomes 12.3 k. The flag in the prefixes allows "m", the flag in the call allows
    // "k". Byte sizes divide by 1024, so 1536 is 1.50 k. The space stays when there is no unit
    // letter, and 2 to the power 50 stays at 1024 T because no larger unit follows.
    const Case cases[] = {
        { "milli small", qx::formatScaledValue (milli, false, 0.005f), "+5.00 m" },
        { "milli mid", qx::formatScaledValue (milli, false, -0.05f), "-50.0 m" },
        { "milli integer", qx::formatScaledValue (milli, false, 0.25f), "+250 m" },
        { "kilo", qx::formatScaledValue (milli, true, 12345.0f), "+12.3 k" },
        { "kilo two decimals", qx::formatScaledValue (plain, true, 4400.0f), "4.40 k" },
        { "no kilo", qx::formatScaledValue (plain, false, 4400.0f), "4400" },
        { "zero", qx::formatScaledValue (milli, true, 0.0f), "+0.0" },
        { "no milli", qx::formatScaledValue (plain, false, 0.25f), "0.250" },
        { "tens", qx::formatScaledValue (plain, false, 42.42f), "42.4" },
        { "signed small", qx::formatSignedValue (plain, -0.5f), "-0.50" },
        { "signed mid", qx::formatSignedValue (milli, 5.55f), "+5.6" }, // 5.55f is 5.5500002
        { "signed large", qx::formatSignedValue (plain, 12.5f), "12" }, // ties to even
        { "signed zero", qx::formatSignedValue (milli, 0.0f), "+0.0" },
        { "bytes", qx::formatByteSize (1536), "1.50 k" },
        { "bytes small", qx::formatByteSize (100), "100.00 " },
        { "bytes zero", qx::formatByteSize (0), "0.00 " },
        { "bytes mega", qx::formatByteSize (3 * 1024 * 1024), "3.00 M" },
        { "bytes never beyond T", qx::formatByteSize ((juce::int64) 1 << 50), "1024.00 T" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.text, juce::String (c.expected));
    }
}

TEST (TextHelpers, SingleLineTokensAndArrays)
{
    // Each line-break character becomes a space of its own, so "\r\n" leaves two.
    EXPECT_EQ (qx::toSingleLine ("a\nb\r\nc"), "a b  c");
    // A quoted phrase stays one token and keeps its quotes. Tabs separate words as spaces do.
    EXPECT_EQ (qx::tokeniseWords ("one \"two three\"\tfour"),
               juce::StringArray ({ "one", "\"two three\"", "four" }));
    EXPECT_EQ (qx::tokenise ("a,b;c", ",;", ""), juce::StringArray ({ "a", "b", "c" }));

    EXPECT_TRUE (qx::containsAny ({ "x", "y" }, { "y", "z" }));
    // Matching is case-sensitive, so "Y" does not match "y".
    EXPECT_FALSE (qx::containsAny ({ "x", "Y" }, { "y", "z" }));
    EXPECT_FALSE (qx::containsAny ({}, { "y" }));
    EXPECT_FALSE (qx::containsAny ({ "y" }, {}));
}

TEST (TextHelpers, MemoryBlockOrder)
{
    struct Case
    {
        juce::MemoryBlock a, b;
        int result;
    };
    // As signed chars these would be -128 and 127 and would sort the other way round.
    const unsigned char high[] = { 0x80 };
    const unsigned char low[] = { 0x7f };
    const Case cases[] = {
        { bytesOf ("abc"), bytesOf ("abc"), 0 },
        { bytesOf ("abc"), bytesOf ("abd"), -1 },
        { bytesOf ("ab"), bytesOf ("abc"), -1 },
        { {}, {}, 0 },
        { juce::MemoryBlock (high, 1), juce::MemoryBlock (low, 1), 1 }, // bytes compare unsigned
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (qx::compareMemoryBlocks (c.a, c.b), c.result);
        EXPECT_EQ (qx::compareMemoryBlocks (c.b, c.a), -c.result);
    }
}

TEST (TextHelpers, BusLayoutAndChannelCounts)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_EQ (qx::describeBusesLayout (layout), "IN = { Stereo, }, OUT = { Stereo, }");

    // A second input bus makes the input count a sum over buses, 2 + 1 = 3, while the outputs stay
    // at 2.
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_EQ (qx::totalChannelCount (layout, true), 3);
    EXPECT_EQ (qx::totalChannelCount (layout, false), 2);

    EXPECT_EQ (qx::describeBusesLayout ({}), "IN = { }, OUT = { }");
}

TEST (TextHelpers, MidiDescriptions)
{
    struct Case
    {
        juce::MidiMessage message;
        const char* text;
    };
    // A note-on with velocity 0 means note-off in MIDI and is described as one. Messages that
    // belong to no channel show channel 0.
    const Case cases[] = {
        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), "note 60 on vel: 100 (ch: 1 timestamp: 0)" },
        { juce::MidiMessage::noteOn (2, 61, (juce::uint8) 0), "note 61 off vel: 0 (ch: 2 timestamp: 0)" },
        { juce::MidiMessage::noteOff (3, 62, (juce::uint8) 64), "note 62 off vel: 64 (ch: 3 timestamp: 0)" },
        { juce::MidiMessage::allNotesOff (1), "all notes off (ch: 1 timestamp: 0)" },
        { juce::MidiMessage::allSoundOff (1), "all sound off (ch: 1 timestamp: 0)" },
        { juce::MidiMessage::programChange (4, 5), "program change: 5 (ch: 4 timestamp: 0)" },
        { juce::MidiMessage::controllerEvent (1, 64, 127), "CC 64: 127 (ch: 1 timestamp: 0)" },
        { juce::MidiMessage::pitchWheel (1, 8192), "pitch: 8192 (ch: 1 timestamp: 0)" },
        { juce::MidiMessage::midiStart(), "MIDI start (ch: 0 timestamp: 0)" },
        { juce::MidiMessage::midiClock(), "MIDI clock (ch: 0 timestamp: 0)" },
        { juce::MidiMessage::timeSignatureMetaEvent (3, 4), "time signature meta event: 3/4 (ch: 0 timestamp: 0)" },
        { juce::MidiMessage::endOfTrack(), "end of track meta event (ch: 0 timestamp: 0)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (qx::describeMidiMessage (c.message), juce::String (c.text));

    // The message wraps these two bytes in the start and end markers of a sysex, but the
    // description shows the payload alone.
    const juce::uint8 sysex[] = { 0x7e, 0x01 };
    EXPECT_EQ (qx::describeMidiMessage (juce::MidiMessage::createSysExMessage (sysex, 2)),
               "sysex: 7e 01 (ch: 0 timestamp: 0)");

    auto late = juce::MidiMessage::controllerEvent (16, 7, 3);
    late.setTimeStamp (1.5);
    EXPECT_EQ (qx::describeMidiMessage (late), "CC 7: 3 (ch: 16 timestamp: 1.5)");
}

TEST (ChannelHelpers, DuplicateNeedsASourceChannel)
{
    // Each sample is ten times its channel plus its position, so a value tells where it came from:
    // 21 is channel 2, sample 1.
    juce::AudioBuffer<float> buffer (3, 4);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 4; ++i)
            buffer.setSample (ch, i, (float) (ch * 10 + i));

    // Channel -1 does not exist: nothing happens.
    qx::duplicateChannel (buffer, 0, 3);
    EXPECT_EQ (buffer.getSample (0, 1), 1.0f);
    EXPECT_EQ (buffer.getSample (2, 1), 21.0f);

    // An end past the buffer is clipped.
    qx::duplicateChannel (buffer, 1, 9);
    // The source is the channel before the start, here channel 0, so channels 1 and 2 now hold 0,
    // 1, 2, 3.
    for (int ch = 1; ch < 3; ++ch)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (buffer.getSample (ch, i), (float) i);

    qx::duplicateChannel (buffer, 5, 9); // a source past the buffer: nothing

    // A buffer with channels but no samples must pass through without a crash; there is no value
    // to check.
    juce::AudioBuffer<float> empty (2, 0);
    qx::duplicateChannel (empty, 1, 2);

    // The end is exclusive: channel 1 is cleared and channel 2 keeps the 3 copied from channel 0
    // above.
    qx::clearChannels (buffer, 1, 2);
    EXPECT_EQ (buffer.getSample (1, 3), 0.0f);
    EXPECT_EQ (buffer.getSample (2, 3), 3.0f);
    qx::clearChannels (buffer, -4, 99);
    EXPECT_EQ (buffer.getMagnitude (0, 4), 0.0f);
}

TEST (TextHelpers, UserLanguageCode)
{
    const juce::String saved[] = { juce::SystemStats::getEnvironmentVariable ("LC_ALL", {}),
                                   juce::SystemStats::getEnvironmentVariable ("LC_MESSAGES", {}),
                                   juce::SystemStats::getEnvironmentVariable ("LANG", {}) };
    // An unset variable and an empty one both read as "" above, so these flags are needed to
    // restore the difference.
    const bool had[] = { getenv ("LC_ALL") != nullptr, getenv ("LC_MESSAGES") != nullptr, getenv ("LANG") != nullptr };

    struct Case
    {
        const char* lcAll;
        const char* lang;
        const char* code;
    };
    // A non-empty LC_ALL wins over LANG, and an empty one is passed over. The code is the part
    // before the underscore; "C", "POSIX" and no setting at all give "en".
    const Case cases[] = {
        { "", "de_DE.UTF-8", "de" },
        { "fr_CA", "de_DE.UTF-8", "fr" },
        { "", "C", "en" },
        { "", "POSIX", "en" },
        { "", "", "en" },
        { "", "sr_RS@latin", "sr" },
    };

    // Cleared so that a value from the machine running the tests cannot influence the rows, which
    // set just the other two.
    unsetenv ("LC_MESSAGES");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lcAll) + "/" + c.lang);
        setenv ("LC_ALL", c.lcAll, 1);
        setenv ("LANG", c.lang, 1);
        EXPECT_EQ (qx::getUserLanguageCode(), juce::String (c.code));
    }

    const char* names[] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    // The checks above do not end the test when they fail, so this restore still runs after a
    // wrong row.
    for (int i = 0; i < 3; ++i)
    {
        if (had[i])
            setenv (names[i], saved[i].toRawUTF8(), 1);
        else
            unsetenv (names[i]);
    }
}
