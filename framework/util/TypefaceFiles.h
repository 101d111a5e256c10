#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qx
{

    /** A run of characters {first, count}; a count of 0 ends a list of ranges. */
    struct CharacterRange
    {
        juce::juce_wchar first;
        int count;
    };

    /** Tools that write JUCE's serialised juce::CustomTypeface files. Message thread; allocate. */

    /** True when `family` is an installed typeface and `style` one of its styles. */
    bool isTypefaceInstalled (const juce::String& family, const juce::String& style);

    /** Replaces `file` with the serialised typeface (through a temporary file, so a failed write
    leaves the old file). False when it cannot be written. */
    bool writeTypefaceFile (juce::CustomTypeface& typeface, const juce::File& file);

    /** Copies the glyphs of characters 0..255 and of U+2022, U+25CF and U+221E of an installed
    typeface into a file, named after the file (without extension), not bold, not italic. False
    when the typeface is not installed or the file cannot be written. */
    bool exportInstalledTypeface (const juce::String& family, const juce::String& style, const juce::File& file);

    /** As exportInstalledTypeface for the given ranges (up to the first range of count 0); bold is bit 0
    and italic bit 1 of `styleFlags`. */
    bool exportInstalledTypefaceRanges (const juce::String& family, const juce::String& style, int styleFlags,
                                        const CharacterRange* ranges, const juce::File& file);

    /** Rewrites a serialised typeface file with a new name (the file's name without extension when
    `name` is empty) and the style flags (bit 0 bold, bit 1 italic). False when the file cannot be
    read, is not a well-formed typeface file, or cannot be written. */
    bool renameTypefaceFile (int styleFlags, const juce::File& file, const juce::String& name);

} // namespace qx
