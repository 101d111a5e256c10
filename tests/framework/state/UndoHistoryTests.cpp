/*
 * Drives an undo history of XML snapshots through push, undo, redo and clear, and compares the
 * names of the snapshots that come back. The helpers build a snapshot with one name attribute and
 * turn returned pointers, or the whole history, back into names, so a failed check prints names
 * instead of addresses. The position under test is an index to the current snapshot: -1 with none,
 * and the last entry after a push.
 */
#include "framework/state/UndoHistory.h"
#include "tests/common/TestSupport.h"

namespace
{
    std::unique_ptr<juce::XmlElement> snapshot (const char* name)
    {
        auto xml = std::make_unique<juce::XmlElement> ("state");
        xml->setAttribute ("name", name);
        return xml;
    }

    // A null result becomes "<null>", so an undo or redo that returns nothing fails a name
    // comparison instead of crashing the test.
    juce::String nameOf (const juce::XmlElement* xml)
    {
        return xml != nullptr ? xml->getStringAttribute ("name") : juce::String ("<null>");
    }

    juce::StringArray contents (const qx::UndoHistory& history)
    {
        juce::StringArray names;
        for (int i = 0; i < history.getNumSnapshots(); ++i)
            names.add (nameOf (history.getSnapshot (i)));
        return names;
    }
}

TEST (UndoHistory, PushAfterTwoUndosDropsTheSnapshotsAfterThePosition)
{
    qx::UndoHistory history;
    history.push (snapshot ("A"), "a");
    history.push (snapshot ("B"), "b");
    history.push (snapshot ("C"), "c");

    EXPECT_EQ (nameOf (history.undo()), "B");
    EXPECT_EQ (nameOf (history.undo()), "A");
    EXPECT_TRUE (history.canRedo());

    // Two undos moved the index from 2 to 0, so this push drops B and C and puts D at index 1.
    history.push (snapshot ("D"), "d");

    EXPECT_EQ (contents (history), juce::StringArray ({ "A", "D" }));
    EXPECT_EQ (history.getDescription (1), "d");
    EXPECT_EQ (history.getIndex(), 1);
    EXPECT_FALSE (history.canRedo());
    EXPECT_TRUE (history.canUndo());
}

TEST (UndoHistory, UndoAndRedoStopAtTheEnds)
{
    qx::UndoHistory history;
    history.push (snapshot ("A"), "Default state");

    // The only snapshot is the current state itself, so there is nothing earlier to return to.
    EXPECT_FALSE (history.canUndo());
    EXPECT_EQ (history.undo(), nullptr);
    EXPECT_EQ (history.getIndex(), 0);
    EXPECT_EQ (history.redo(), nullptr);

    history.push (snapshot ("B"), "b");
    EXPECT_EQ (nameOf (history.undo()), "A");
    EXPECT_EQ (nameOf (history.redo()), "B");
    EXPECT_EQ (history.redo(), nullptr);
    EXPECT_EQ (history.getIndex(), 1);
}

TEST (UndoHistory, ClearedHistoryCanNeitherUndoNorRedo)
{
    qx::UndoHistory history;
    EXPECT_EQ (history.getIndex(), -1);
    history.push (snapshot ("A"), "a");
    history.push (snapshot ("B"), "b");
    history.clear();

    EXPECT_EQ (history.getIndex(), -1);
    EXPECT_EQ (history.getNumSnapshots(), 0);
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());
    EXPECT_EQ (history.undo(), nullptr);
    EXPECT_EQ (history.redo(), nullptr);

    history.push (snapshot ("C"), "c");
    EXPECT_EQ (contents (history), juce::StringArray ({ "C" }));
    EXPECT_EQ (history.getIndex(), 0);
}
