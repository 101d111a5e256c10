#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace qx::box
{

    /** One registered sprite container: its path relative to the box folder ("delay/fixed/<md5>.box"),
    its exact byte size and its MD5 digest (32 lower-case hexadecimal characters). */
    struct ResourceEntry
    {
        const char* path = nullptr;
        int32_t size = 0;
        const char* digest = nullptr;
    };

    /** Replaces the process-wide box folder (no change when both old and new are empty). Any thread. */
    void setFolder (const juce::String& folder);
    juce::String getFolder();

    /** The box folder's child at the entry's path; an empty File for a null entry. */
    juce::File getResourceFile (const ResourceEntry* entry);

    /** Whether the entry's file exists with its registered size and, while digest checking is on, its
    registered MD5 digest. The answer is cached per full path for the life of the process. Any
    thread (serialised on the check lock); reads the file on the first check. */
    bool isResourceFilePresent (const ResourceEntry* entry);

    /** The same test without the cache. */
    bool isResourceFilePresentUncached (const ResourceEntry* entry);

    /** Whether the bytes (of a container already read) are the entry's: size and, while digest
    checking is on, digest. */
    bool matchesEntry (const juce::MemoryBlock& bytes, const ResourceEntry& entry);

    void setDigestChecking (bool shouldCheck);
    bool isDigestChecking();
    bool getCachedCheckResult (const juce::String& fullPath);
    bool isCheckCached (const juce::String& fullPath);

    /** Largest container file read (bytes), whatever its registered size. */
    constexpr int64_t maxContainerBytes = 64 * 1024 * 1024;

    /** Whether a zip entry's name is valid UTF-8. JUCE's ZipFile takes the name's bytes as they
        are, and a string of damaged UTF-8 is read past its end by every later string operation:
        an archive's entry of such a name is skipped before anything looks at it. */
    bool isReadableEntryName (const juce::String& name) noexcept;

} // namespace qx::box
