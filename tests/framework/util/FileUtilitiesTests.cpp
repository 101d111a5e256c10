/*
 * Checks helpers that make sure a folder exists and can be written, replace an XML file in one go,
 * and move or copy files without overwriting. The work is done on real files in a temporary
 * folder, and a scripted runner stands in for the user, so no dialog opens. When a file blocks the
 * wanted folder, the helper asks through that runner; the answer comes either inside the call or
 * later through the stored callback. The checks look at the files as well as the return values,
 * because a refused or failed step must leave the old content in place.
 */
#include "framework/util/FileUtilities.h"
#include "framework/ui/DialogRunner.h"
#include "tests/common/ScopedFileSizeLimit.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace
{
    /** Records every question; answers at once with `answer`, or keeps it pending when empty. */
    struct ScriptedRunner : qx::DialogRunner
    {
        struct Question
        {
            Icon icon;
            juce::String title, message, ok, cancel;
        };

        // With an answer set, the callback runs before ask returns, so the caller has its result
        // at once. Without one the callback is stored, and a later question replaces an earlier
        // callback that is still waiting.
        void ask (Icon icon, const juce::String& title, const juce::String& message, const juce::String& ok,
                  const juce::String& cancel, std::function<void (bool)> onAnswer) override
        {
            questions.push_back ({ icon, title, message, ok, cancel });

            if (answer.has_value())
                onAnswer (*answer);
            else
                pending = std::move (onAnswer);
        }

        // Messages are not recorded and count as closed at once, so code that waits for the user
        // to close one can go on. The callback may be empty.
        void showMessage (Icon, const juce::String&, const juce::String&, const juce::String&,
                          std::function<void()> onClosed) override
        {
            if (onClosed != nullptr)
                onClosed();
        }

        std::optional<bool> answer;
        std::vector<Question> questions;
        std::function<void (bool)> pending;
    };
}

TEST (EnsureWritableFolder, FoldersAndTheBlockingFileQuestion)
{
    rxb2test::TempFolder temp;

    struct Case
    {
        const char* name;
        bool fileInTheWay;
        std::optional<bool> answer;
        const char* appName;
        bool result;
        int questions;
    };

    // The first case carries an answer that is never used, because nothing has to be asked.
    const Case cases[] = {
        { "a missing folder is created without a question", false, true, "Fen RXB-2", true, 0 },
        { "a file in the way, the user cancels", true, false, "Fen RXB-2", false, 1 },
        { "a file in the way, the user agrees", true, true, "Fen RXB-2", true, 1 },
        { "without an app name the title is Warning!", true, true, "", true, 1 },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedRunner runner;
        runner.answer = c.answer;
        // Declared after the runner, so the scope ends before the runner it refers to is
        // destroyed.
        qx::ScopedDialogRunner scope (runner);

        // Two levels below the temporary folder, for example case0/data. In the case without a
        // blocking file the parent is missing too, so both levels have to be created.
        const auto folder = temp.get().getChildFile ("case" + juce::String (n++)).getChildFile ("data");

        if (c.fileInTheWay)
        {
            ASSERT_TRUE (folder.getParentDirectory().createDirectory());
            ASSERT_TRUE (folder.replaceWithText ("not a folder"));
        }

        EXPECT_EQ (qx::ensureWritableFolder (folder, c.appName), c.result);
        EXPECT_EQ (folder.isDirectory(), c.result);
        EXPECT_EQ ((int) runner.questions.size(), c.questions);

        if (c.fileInTheWay && ! c.result)
        {
            EXPECT_EQ (folder.loadFileAsString(), "not a folder"); // nothing lost on Cancel
        }

        if (c.questions > 0)
        {
            const auto& q = runner.questions.front();
            EXPECT_EQ (q.icon, qx::DialogRunner::Icon::warning);
            EXPECT_EQ (q.title, juce::String (c.appName).isEmpty() ? juce::String ("Warning!") : juce::String ("Fen RXB-2 alert!"));
            EXPECT_EQ (q.message, "The following path must be a folder, but it appears to be a file instead:\n"
                                      + folder.getFullPathName() + "\nDelete the file and create the folder in its place?");
            EXPECT_EQ (q.ok, "OK");
            EXPECT_EQ (q.cancel, "Cancel");
        }

        // Once it is a writable folder no further question is asked.
        if (c.result)
        {
            EXPECT_TRUE (qx::ensureWritableFolder (folder, c.appName));
            // The list still has its old length, so the second call asked nothing.
            EXPECT_EQ ((int) runner.questions.size(), c.questions);
        }
    }
}

TEST (EnsureWritableFolder, APendingQuestionNeverBlocksAndALaterOkStillFixesTheFolder)
{
    rxb2test::TempFolder temp;
    // `answer` stays empty, so questions remain open until the test calls `pending` itself.
    ScriptedRunner runner;
    qx::ScopedDialogRunner scope (runner);

    const auto folder = temp / "data";
    ASSERT_TRUE (folder.replaceWithText ("x"));

    // An open question counts as a failure for the synchronous form, and the blocking file is left
    // alone for now.
    EXPECT_FALSE (qx::ensureWritableFolder (folder, "Fen RXB-2"));
    ASSERT_NE (runner.pending, nullptr);
    EXPECT_TRUE (folder.existsAsFile());

    // The callback does the replacement itself, long after the call that asked has returned.
    runner.pending (true); // the user answers after the start has failed
    EXPECT_TRUE (folder.isDirectory());

    // The asynchronous form reports the answer when it comes.
    const auto other = temp / "other";
    ASSERT_TRUE (other.replaceWithText ("y"));
    // An optional keeps "not answered yet" apart from the answer false.
    std::optional<bool> result;
    qx::ensureWritableFolderAsync (other, "Fen RXB-2", [&] (bool ok)
                                   { result = ok; });
    EXPECT_FALSE (result.has_value());
    // `pending` now holds the callback of the second question, which took the place of the first
    // one.
    runner.pending (false);
    ASSERT_TRUE (result.has_value());
    EXPECT_FALSE (*result);
    EXPECT_TRUE (other.existsAsFile());
}

TEST (EnsureWritableFolder, AFolderThatCannotBeMadeOrWrittenFails)
{
    rxb2test::TempFolder temp;

    // Under a regular file no folder can be made, by root either.
    const auto file = temp / "a file";
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_FALSE (qx::ensureWritableFolder (file.getChildFile ("Fen RXB-2"), "Fen RXB-2"));
    EXPECT_EQ (file.loadFileAsString(), "x");

    // A read-only folder: root writes there all the same, so this part runs for other users.
    if (geteuid() != 0)
    {
        const auto folder = temp / "locked";
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (folder.setReadOnly (true));
        EXPECT_FALSE (qx::ensureWritableFolder (folder, "Fen RXB-2"));
        folder.setReadOnly (false);
    }
}

TEST (WriteXmlReplacingFile, ReplacesTheTargetOnlyWithAFileWrittenInFull)
{
    rxb2test::TempFolder temp;
    const auto target = temp / "preset.xml";
    juce::XmlElement element ("preset");
    // Twenty repeats of ten characters make an attribute of 200 characters, far more than the 16
    // bytes that the limit lets through, so the write is cut off in the middle.
    element.setAttribute ("name", juce::String::repeatedString ("long name ", 20));

    // A full disk takes the first 16 bytes of the write (as root too): the old file stays.
    ASSERT_TRUE (target.replaceWithText ("the old file"));
    {
        // The limit ends with this block, so that the second write below has room.
        const rxb2test::ScopedFileSizeLimit full (16);
        // The function returns an error text, and an empty string means success.
        EXPECT_NE (qx::writeXmlReplacingFile (element, target), juce::String());
    }
    EXPECT_EQ (target.loadFileAsString(), "the old file");
    // The target is the one entry left, so the failed write has not left a partial file beside it.
    EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    // With room, the element replaces it.
    EXPECT_EQ (qx::writeXmlReplacingFile (element, target), juce::String());
    const auto written = juce::parseXML (target);
    ASSERT_NE (written, nullptr);
    // With false, the order of the attributes has to match as well.
    EXPECT_TRUE (written->isEquivalentTo (&element, false));
}

TEST (FileMoves, UnlessTargetExists)
{
    rxb2test::TempFolder temp;
    const auto a = temp / "a.txt", b = temp / "b.txt", c = temp / "c.txt";
    ASSERT_TRUE (a.replaceWithText ("A"));
    ASSERT_TRUE (b.replaceWithText ("B"));

    // The target comes first and the source second. `b` exists, so nothing is moved; the last
    // argument decides whether the source is deleted in that case, and with true `a` disappears
    // although the call returns false.
    EXPECT_FALSE (qx::moveFileUnlessTargetExists (b, a, false));
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_FALSE (qx::moveFileUnlessTargetExists (b, a, true));
    EXPECT_FALSE (a.existsAsFile());
    EXPECT_EQ (b.loadFileAsString(), "B");

    // `c` does not exist yet, so the move succeeds and takes `b` away. That makes `b` a free
    // target for the calls below, which fail for want of a source.
    EXPECT_TRUE (qx::moveFileUnlessTargetExists (c, b, false));
    EXPECT_EQ (c.loadFileAsString(), "B");
    EXPECT_FALSE (qx::moveFileUnlessTargetExists (b, temp / "missing", false));

    EXPECT_FALSE (qx::copyFileUnlessTargetExists (temp / "missing", b));
    // A copy leaves its source in place, so the same call again finds both files and refuses
    // because `b` now exists.
    EXPECT_TRUE (qx::copyFileUnlessTargetExists (c, b));
    EXPECT_FALSE (qx::copyFileUnlessTargetExists (c, b));
    EXPECT_EQ (b.loadFileAsString(), "B");
}
