/*
 * Prepares writable folders, moves and copies files only to free paths, and replaces an XML file
 * by way of a temporary one. The folder check is written in callback form because a file in the
 * way needs the user's answer through the DialogRunner. The synchronous form calls it and takes
 * whatever answer has arrived on return.
 */
#include "framework/util/FileUtilities.h"
#include "framework/ui/DialogRunner.h"

#include <memory>

namespace qx
{

    namespace
    {
        bool isWritableFolder (const juce::File& folder)
        {
            return folder.isDirectory() && folder.hasWriteAccess();
        }

        bool createIfMissingAndCheck (const juce::File& folder)
        {
            // The result of createDirectory() is not needed: the check below decides, so a folder
            // made by someone else in the meantime also counts.
            if (! folder.exists())
                folder.createDirectory();

            return isWritableFolder (folder);
        }
    }

    void ensureWritableFolderAsync (const juce::File& folder, const juce::String& appName,
                                    std::function<void (bool)> onDone)
    {
        auto finish = [onDone] (bool result)
        {
            if (onDone != nullptr)
                onDone (result);
        };

        if (isWritableFolder (folder))
        {
            finish (true);
            return;
        }

        // A missing folder, or one without write access, skips this question and goes to the last
        // line, where the latter gives false.
        if (folder.existsAsFile())
        {
            const auto title = appName.isEmpty() ? juce::String ("Warning!") : appName + " alert!";
            const auto message = "The following path must be a folder, but it appears to be a file instead:\n"
                                 + folder.getFullPathName()
                                 + "\nDelete the file and create the folder in its place?";

            DialogRunner::get().ask (DialogRunner::Icon::warning, title, message, "OK", "Cancel",
                                     [folder, finish] (bool ok)
                                     {
                                         if (! ok)
                                         {
                                             finish (false);
                                             return;
                                         }

                                         // A failed deletion needs no test here: the file still
                                         // exists, so no folder is created and the check gives
                                         // false.
                                         folder.deleteFile();
                                         finish (createIfMissingAndCheck (folder));
                                     });
            return;
        }

        finish (createIfMissingAndCheck (folder));
    }

    bool ensureWritableFolder (const juce::File& folder, const juce::String& appName)
    {
        // Shared with the callback, which may run after this function has returned.
        auto answer = std::make_shared<int> (-1);

        ensureWritableFolderAsync (folder, appName, [answer] (bool ok)
                                   { *answer = ok ? 1 : 0; });

        // Still -1 while the question is open, which gives false just as a reported failure (0)
        // does.
        return *answer == 1;
    }

    bool moveFileUnlessTargetExists (const juce::File& target, const juce::File& source,
                                     bool deleteSourceIfTargetExists)
    {
        // exists() is also true for a folder, so a folder at the target path blocks the move too.
        if (target.exists())
        {
            if (deleteSourceIfTargetExists)
                source.deleteFile();

            return false;
        }

        if (source.exists())
            return source.moveFileTo (target);

        return false;
    }

    bool copyFileUnlessTargetExists (const juce::File& source, const juce::File& target)
    {
        // copyFileTo() would replace an existing target, so this test is what preserves it.
        if (target.exists() || ! source.exists())
            return false;

        return source.copyFileTo (target);
    }

    juce::File getUserHomeFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }

    juce::String writeXmlReplacingFile (const juce::XmlElement& element, const juce::File& target)
    {
        juce::MemoryOutputStream text;
        element.writeTo (text, {});

        // The destructor deletes the temporary file, so the early returns below leave neither a
        // partial file nor a changed target.
        juce::TemporaryFile temporary (target);
        {
            // The inner scope closes the stream before the size is read and the file takes the
            // target's place; Windows can refuse to move a file that is open.
            juce::FileOutputStream out (temporary.getFile());

            if (out.failedToOpen())
                return out.getStatus().getErrorMessage();

            out.write (text.getData(), text.getDataSize());
            // Pushes buffered bytes out now, so that a write error shows in the status tested next
            // and not unseen in the destructor.
            out.flush();

            if (out.getStatus().failed())
                return out.getStatus().getErrorMessage();
        }

        // A full disk can take part of a write without an error (JUCE's stream does not report
        // the short write of its buffer): only a file of the full size may replace the target.
        if (temporary.getFile().getSize() != (juce::int64) text.getDataSize())
            return "The file could not be written in full (the disk may be full)";

        if (! temporary.overwriteTargetFileWithTemporary())
            return "The file could not be replaced";

        return {};
    }

} // namespace qx
