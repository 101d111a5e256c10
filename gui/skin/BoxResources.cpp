/*
 * Decides whether a sprite container is the one its entry describes, by size and, when enabled, by
 * MD5 digest. The folder, the digest switch and the remembered answers sit in one process-wide
 * state object guarded by its lock. An entry's path is resolved against the folder, the file is
 * checked, and the answer is kept under the full path. Bytes already in memory get the same
 * comparison without disk or cache.
 */
#include "gui/skin/BoxResources.h"

#include <cstring>

#include <juce_cryptography/juce_cryptography.h>

#include <map>

namespace qx::box
{

    namespace
    {
        struct CheckState
        {
            juce::CriticalSection lock;
            juce::String folder;
            // Keyed by full path, so a new folder leads to new keys. Nothing here removes an
            // answer, and switching digest checking does not recompute those already stored.
            std::map<juce::String, bool> cache;
            bool digestChecking = true;
        };

        CheckState& state()
        {
            static CheckState s;
            return s;
        }

        bool checkFile (const juce::File& file, const ResourceEntry& entry, bool withDigest)
        {
            // The cheap size test runs first, so a file of the wrong length is rejected without
            // being read or hashed.
            if (! file.existsAsFile() || entry.size < 0 || file.getSize() != (juce::int64) entry.size)
                return false;

            if (! withDigest)
                return true;

            juce::MemoryBlock bytes;

            // The size is compared again on the bytes read, since the file may have changed after
            // the first test.
            if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() != (juce::int64) entry.size)
                return false;

            // The comparison is case-sensitive and toHexString gives lower case, so the registered
            // digest must be lower case too.
            return entry.digest != nullptr && juce::MD5 (bytes).toHexString() == juce::String (entry.digest);
        }
    }

    void setFolder (const juce::String& folder)
    {
        auto& s = state();
        const juce::ScopedLock sl (s.lock);

        if (s.folder.isEmpty() && folder.isEmpty())
            return;

        s.folder = folder;
    }

    juce::String getFolder()
    {
        auto& s = state();
        const juce::ScopedLock sl (s.lock);
        return s.folder;
    }

    juce::File getResourceFile (const ResourceEntry* entry)
    {
        if (entry == nullptr || entry->path == nullptr)
            return {};

        const auto folder = getFolder();

        // An unset folder is an empty string, which is not absolute, and ends here.
        if (! juce::File::isAbsolutePath (folder))
            return {};

        return juce::File (folder).getChildFile (entry->path);
    }

    bool isResourceFilePresent (const ResourceEntry* entry)
    {
        auto& s = state();
        const juce::ScopedLock sl (s.lock);

        if (entry == nullptr)
            return false;

        // getResourceFile takes the same lock again through getFolder, which works because
        // CriticalSection is re-entrant. Holding it across the check keeps two threads from
        // hashing one file at once.
        const auto file = getResourceFile (entry);
        const auto key = file.getFullPathName();
        const auto cached = s.cache.find (key);

        if (cached != s.cache.end())
            return cached->second;

        // Without a usable folder the key is the empty path and the stored answer is false.
        const auto result = file != juce::File() && checkFile (file, *entry, s.digestChecking);
        s.cache[key] = result;
        return result;
    }

    bool isResourceFilePresentUncached (const ResourceEntry* entry)
    {
        if (entry == nullptr)
            return false;

        const auto file = getResourceFile (entry);
        return file != juce::File() && checkFile (file, *entry, isDigestChecking());
    }

    bool matchesEntry (const juce::MemoryBlock& bytes, const ResourceEntry& entry)
    {
        if ((juce::int64) bytes.getSize() != (juce::int64) entry.size)
            return false;

        if (! isDigestChecking())
            return true;

        return entry.digest != nullptr && juce::MD5 (bytes).toHexString() == juce::String (entry.digest);
    }

    void setDigestChecking (bool shouldCheck)
    {
        auto& s = state();
        const juce::ScopedLock sl (s.lock);
        s.digestChecking = shouldCheck;
    }

    bool isDigestChecking()
    {
        auto& s = state();
        const juce::ScopedLock sl (s.lock);
        return s.digestChecking;
    }

    bool getCachedCheckResult (const juce::String& fullPath)
    {
        auto& s = state();
        const juce::ScopedLock sl (s.lock);
        const auto it = s.cache.find (fullPath);
        return it != s.cache.end() && it->second;
    }

    bool isCheckCached (const juce::String& fullPath)
    {
        auto& s = state();
        const juce::ScopedLock sl (s.lock);
        return s.cache.find (fullPath) != s.cache.end();
    }

    bool isReadableEntryName (const juce::String& name) noexcept
    {
        // Byte by byte within the stored size: nothing here decodes the text.
        const auto* bytes = name.toRawUTF8();
        return juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes));
    }

} // namespace qx::box
