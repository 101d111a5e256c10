#pragma once

#include <juce_core/juce_core.h>

namespace qx
{
    /** Where the plug-in's files live on this platform (Linux, freedesktop conventions).
        Each call reads the environment afresh, so tests can point it at temporary folders. */
    namespace PlatformFolders
    {
        /** The per-user application-data folder: $XDG_CONFIG_HOME when it is an absolute path,
            else JUCE's user application-data folder (~/.config). */
        juce::File getUserApplicationDataFolder();

        /** The all-users application-data folder for maker/product: the first existing
            maker/product folder under $XDG_DATA_HOME (default ~/.local/share), then under each
            folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share); when none exists,
            /usr/local/share/maker/product. */
        juce::File getSharedDataFolder (const juce::String& makerFolderName, const juce::String& productFolderName);

        /** The all-users documents folder for maker/product (JUCE's common documents folder). */
        juce::File getSharedDocumentsFolder (const juce::String& makerFolderName, const juce::String& productFolderName);
    }
}
