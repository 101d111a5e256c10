#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace qx
{

    /** Makes sure `folder` is a writable directory, creating it (with its parents) when nothing is
    there. When a file stands at that path the user is asked, through the DialogRunner, whether to
    delete it and create the folder instead; `onDone` receives the final result (true when the path
    is then a writable directory). `onDone` is called exactly once on the message thread: before
    this returns when no question is needed or the runner answers at once, else when the user
    answers. Message thread. */
    void ensureWritableFolderAsync (const juce::File& folder, const juce::String& appName,
                                    std::function<void (bool)> onDone);

    /** The same check for callers that need the answer now (the resources' start-up). It never waits:
    when a question is needed and the user has not answered by the time the runner returns, the
    result is false (the start fails with its folder error); the question stays on screen and a
    later OK still replaces the file with the folder, so the next start succeeds. Message thread. */
    bool ensureWritableFolder (const juce::File& folder, const juce::String& appName);

    /** When `target` exists: deletes `source` if asked and returns false; otherwise moves an existing
    `source` to `target` (false when there is no source or the move fails). */
    bool moveFileUnlessTargetExists (const juce::File& target, const juce::File& source,
                                     bool deleteSourceIfTargetExists);

    /** False when `target` exists or `source` does not; otherwise copies source to target. */
    bool copyFileUnlessTargetExists (const juce::File& source, const juce::File& target);

    /** Writes the element as XML text (JUCE's default text options) into a temporary file beside
    `target`, which then takes the target's place: the target is replaced only by a file written in
    full and is left as it was on any failure. Empty on success, else the reason. */
    juce::String writeXmlReplacingFile (const juce::XmlElement& element, const juce::File& target);

    /** The user's home folder. */
    juce::File getUserHomeFolder();

} // namespace qx
