/*
 * Keeps snapshots and descriptions in two arrays that change together, so one index serves both;
 * undo and redo only move that index.
 */
#include "framework/state/UndoHistory.h"

namespace qx
{

    void UndoHistory::clear()
    {
        snapshots.clear();
        descriptions.clear();
        index = -1;
    }

    void UndoHistory::push (std::unique_ptr<juce::XmlElement> snapshot, const juce::String& description)
    {
        if (snapshot == nullptr)
            return;

        ++index;

        // With five snapshots and index 2, index is now 3 and the two at 3 and 4 go; from empty it
        // is 0 and nothing goes.
        const int numToDrop = snapshots.size() - index;

        if (numToDrop > 0)
        {
            snapshots.removeRange (index, numToDrop);
            descriptions.removeRange (index, numToDrop);
        }

        snapshots.add (snapshot.release());
        descriptions.add (description);
        index = snapshots.size() - 1;
    }

    const juce::XmlElement* UndoHistory::undo()
    {
        if (! canUndo())
            return nullptr;

        // The check above ensures index is at least 1, so this never goes below 0.
        return snapshots[--index];
    }

    const juce::XmlElement* UndoHistory::redo()
    {
        if (! canRedo())
            return nullptr;

        return snapshots[++index];
    }

} // namespace qx
