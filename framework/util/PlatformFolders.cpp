/*
 * Works out where settings, shared data and shared documents live on Linux, taking environment
 * variables first where they apply and JUCE's special locations or fixed paths otherwise. Paths
 * are only built, and for shared data tested for existence; nothing is created, so a returned
 * folder may not exist yet.
 */
#include "framework/util/PlatformFolders.h"

#include <cstdlib>

namespace qx::PlatformFolders
{
    namespace
    {
        juce::String environment (const char* name)
        {
            auto* value = std::getenv (name);
            // An unset variable gives a null pointer, which becomes an empty string, so callers
            // see unset and empty alike and an empty string fails their absolute-path test.
            return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
        }

        juce::File homeFolder()
        {
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        }
    }

    juce::File getUserApplicationDataFolder()
    {
        // JUCE 7's own answer reads only ~/.config/user-dirs.dirs (else ~/.config), never the
        // environment: an absolute $XDG_CONFIG_HOME, as the freedesktop rules say, comes first.
        const auto configHome = environment ("XDG_CONFIG_HOME");
        if (juce::File::isAbsolutePath (configHome))
            return juce::File (configHome);

        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }

    juce::File getSharedDataFolder (const juce::String& maker, const juce::String& product)
    {
        juce::StringArray roots;

        const auto dataHome = environment ("XDG_DATA_HOME");
        roots.add (juce::File::isAbsolutePath (dataHome) ? dataHome
                                                         : homeFolder().getChildFile (".local/share").getFullPathName());

        auto dataDirs = environment ("XDG_DATA_DIRS");
        if (dataDirs.isEmpty())
            dataDirs = "/usr/local/share:/usr/share";
        // The system folders go in after the user's data home, and the loop below returns the
        // first match, so a product folder in the user's home hides one of the same name under
        // /usr/local/share.
        roots.addTokens (dataDirs, ":", {});

        for (const auto& root : roots)
        {
            if (! juce::File::isAbsolutePath (root))
                continue; // relative entries are ignored, as the freedesktop rules say

            const auto candidate = juce::File (root).getChildFile (maker).getChildFile (product);
            if (candidate.isDirectory())
                return candidate;
        }

        return juce::File ("/usr/local/share").getChildFile (maker).getChildFile (product);
    }

    juce::File getSharedDocumentsFolder (const juce::String& maker, const juce::String& product)
    {
        return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory)
            .getChildFile (maker)
            .getChildFile (product);
    }
}
