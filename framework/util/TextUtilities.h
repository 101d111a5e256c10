#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace qx
{

    //==============================================================================
    // Base64, standard alphabet "A-Za-z0-9+/" with "=" fill. Any thread; allocates.

    /** Every 3 bytes give 4 characters; a final 1 or 2 bytes give 2 or 3 characters and "==" or "=". */
    juce::String base64Encode (const juce::MemoryBlock& data);

    /** Empties `out` and decodes the text into it, up to the first "=" or the end. Whitespace
    (blanks, tabs, line breaks) is skipped; any other byte outside the alphabet is an error: then
    `out` is left empty and false is returned. */
    bool base64DecodeInto (juce::MemoryBlock& out, const juce::String& text);

    /** base64DecodeInto into a new block (empty when the text is not valid base64). */
    juce::MemoryBlock base64Decode (const juce::String& text);

    //==============================================================================
    /** Compares dotted version texts ("1.15.1"; a "-suffix" is ignored, missing parts count as 0):
    -1 when a is older than b, 1 when newer, 0 when equal. */
    int compareVersionStrings (const juce::String& a, const juce::String& b);

    /** The ISO 639 language code of the user's locale (from LC_ALL, LC_MESSAGES or LANG, in that
    order), such as "en"; "en" for the "C" and "POSIX" locales or when none is set. */
    juce::String getUserLanguageCode();

    //==============================================================================
    /** "IN = { Stereo, }, OUT = { Stereo, }": each bus's channel-set description followed by ", ". */
    juce::String describeBusesLayout (const juce::AudioProcessor::BusesLayout& layout);

    /** A one-line description of a MIDI message, ending in " (ch: <channel> timestamp: <time>)". */
    juce::String describeMidiMessage (const juce::MidiMessage& message);

    /** The size with two decimals and a unit prefix: "1.50 k", "100.00 " (never beyond " T"). */
    juce::String formatByteSize (juce::int64 bytes);

    /** The sign texts of the value formats, and whether the milli range is allowed. */
    struct ValuePrefixes
    {
        juce::String positive, negative;
        bool allowMilli = false;
    };

    /** Sign text + the magnitude with 2 decimals (< 1), 1 decimal (< 10) or as an integer (ties to
    even); "0.0" for zero. Locale-free. */
    juce::String formatSignedValue (const ValuePrefixes& prefixes, float value);

    /** Sign text + the magnitude scaled to " m" (milli allowed and < 1) or " k" (allowKilo and
    >= 1000), else with 3, 2, 1 or no decimals by size; "0.0" for zero. Locale-free. */
    juce::String formatScaledValue (const ValuePrefixes& prefixes, bool allowKilo, float value);

    /** The text with every "\n" and "\r" replaced by one blank each. */
    juce::String toSingleLine (const juce::String& text);

    //==============================================================================
    /** -1, 0 or 1: the first differing byte (unsigned) decides; a prefix is smaller than the longer
    block. */
    int compareMemoryBlocks (const juce::MemoryBlock& a, const juce::MemoryBlock& b);

    /** True when some string of `a` is in `b` (case-sensitive); false when either is empty. */
    bool containsAny (const juce::StringArray& a, const juce::StringArray& b);

    /** JUCE's addTokens of the text into a new array. */
    juce::StringArray tokenise (const juce::String& text, const juce::String& breakCharacters,
                                const juce::String& quoteCharacters);

    /** The text split at blanks, tabs and line breaks, double-quoted strings kept whole. */
    juce::StringArray tokeniseWords (const juce::String& text);

    //==============================================================================
    // Channel helpers for audio buffers; no allocation, any thread.

    /** Zeroes channels first .. end - 1 (clipped to the buffer) unless the buffer is marked clear. */
    void clearChannels (juce::AudioBuffer<float>& buffer, int first, int end);

    /** Copies channel first - 1 into channels first .. end - 1 (clipped to the buffer). Does nothing
    when `first` is 0 or less (there is no channel to copy from) or the buffer has no samples. */
    void duplicateChannel (juce::AudioBuffer<float>& buffer, int first, int end);

    /** The sum of the channel counts of all input (true) or output (false) buses. */
    int totalChannelCount (const juce::AudioProcessor::BusesLayout& layout, bool inputs);

} // namespace qx
