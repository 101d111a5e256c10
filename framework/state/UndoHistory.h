#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace qx
{

    /** A linear history of state snapshots (state documents), each with a short description, and a
    current position. Pushing after an undo drops the snapshots after the position. There is no
    limit on the number of snapshots.

    Message thread only; push() and clear() allocate and free.
*/
    class UndoHistory
    {
    public:
        UndoHistory() = default;

        /** Deletes every snapshot and description; the position becomes -1. */
        void clear();

        /** Drops every snapshot after the current one, then appends this one (taking ownership) and
        makes it current. A null snapshot is ignored. */
        void push (std::unique_ptr<juce::XmlElement> snapshot, const juce::String& description);

        /** As above, taking ownership of a raw pointer. */
        void push (juce::XmlElement* snapshot, const juce::String& description)
        {
            push (std::unique_ptr<juce::XmlElement> (snapshot), description);
        }

        /** True when there is a snapshot before the current one. */
        bool canUndo() const noexcept { return index > 0; }

        /** True when there is a snapshot after the current one. */
        bool canRedo() const noexcept { return snapshots.size() > 0 && index < snapshots.size() - 1; }

        /** Moves one step back and returns the snapshot found there (still owned by the history), or
        null and no change when canUndo() is false. */
        const juce::XmlElement* undo();

        /** Moves one step forward and returns the snapshot found there (owned by the history), or
        null and no change when canRedo() is false. */
        const juce::XmlElement* redo();

        /** The current position; -1 when empty. */
        int getIndex() const noexcept { return index; }

        /** How many snapshots the history holds. */
        int getNumSnapshots() const noexcept { return snapshots.size(); }

        /** The snapshot at a position, or null outside 0..count-1. */
        const juce::XmlElement* getSnapshot (int position) const noexcept { return snapshots[position]; }

        /** The description at a position, or an empty string outside 0..count-1. */
        juce::String getDescription (int position) const { return descriptions[position]; }

    private:
        int index = -1;
        juce::OwnedArray<juce::XmlElement> snapshots;
        juce::StringArray descriptions;

        JUCE_DECLARE_NON_COPYABLE (UndoHistory)
    };

} // namespace qx
