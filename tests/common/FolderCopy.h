#pragma once

// Shared by the test support library and the fuzz targets (which link no GoogleTest): header only.
#include <juce_core/juce_core.h>

namespace rxb2test
{
    /** Copies every file and folder directly inside `source` into `target` (which must exist),
        folders with their contents. Existing files of the same names are replaced. */
    inline void copyFolderContents (const juce::File& source, const juce::File& target)
    {
        for (const auto& item : juce::RangedDirectoryIterator (source, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto& from = item.getFile();
            const auto to = target.getChildFile (from.getFileName());
            if (from.isDirectory())
                from.copyDirectoryTo (to);
            else
                from.copyFileTo (to);
        }
    }
}
