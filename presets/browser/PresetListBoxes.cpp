/*
 * Turns pointer positions over two juce::ListBox subclasses into bank and preset changes. While a
 * drag moves, its callback computes a row index from the point, and that index is kept as the
 * marker that paintOverChildren draws on top of the rows. A drop computes the index afresh, has
 * the owner panel translate it from a list row to a bank or preset position, clears the marker and
 * passes the change to the panel or the preset manager. Computing an index also sets the marker,
 * so each drop handler must reset it to -1.
 */
#include "presets/browser/PresetListBoxes.h"

#include "presets/browser/PluginPresetManagerComponent.h"

namespace qx
{

    namespace
    {
        /** The insertion index for (x, y); `clampRow` keeps a point outside every row on the
        nearest row instead of answering -1. */
        int insertionIndexFor (juce::ListBox& list, int x, int y, bool clampRow)
        {
            const auto n = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;

            // An empty list has the single insertion point 0; leaving here also keeps n - 1 below
            // from becoming row -1.
            if (y < 0 || n == 0)
                return 0;

            const auto lastBottom = list.getRowPosition (n - 1, true).getBottom();

            // Free space under the last row means append, whatever x and clampRow are.
            if (y >= lastBottom)
                return n;

            auto r = list.getRowContainingPosition (x, y);

            if (r < 0 && ! clampRow)
                return -1;

            r = juce::jlimit (0, n - 1, r);
            const auto area = list.getRowPosition (r, true);
            // The row's middle decides between before and after: for row 2 at y 40 with height 20,
            // y = 50 gives 2 and y = 51 gives 3.
            return y > area.getY() + area.getHeight() / 2 ? r + 1 : r;
        }

        void paintInsertionBar (juce::ListBox& list, juce::Graphics& g, int index)
        {
            const auto n = list.getModel() != nullptr ? list.getModel()->getNumRows() : 0;
            int y = 0;

            // Index n has no row of its own, so the bar goes to the bottom edge of the last row;
            // an empty list gets it at the top.
            if (n > 0)
                y = index >= n ? list.getRowPosition (n - 1, true).getBottom() : list.getRowPosition (index, true).getY();

            g.setColour (list.findColour (PluginPresetManagerComponent::dropMarkerColourId, true));
            // Starts one pixel higher so that the bar straddles the row boundary: a boundary at 40
            // fills pixels 39 to 41.
            g.fillRect (0, y - 1, list.getWidth(), 3);
        }

        juce::String extensionOf (const juce::String& path)
        {
            // The dot stays in the result, so callers compare with ".twb", not "twb". A dot found
            // only in a folder name yields a tail such as ".b/file", which matches no accepted
            // extension.
            return path.contains (".") ? path.fromLastOccurrenceOf (".", true, false) : juce::String();
        }

        juce::Array<juce::File> toFiles (const juce::StringArray& paths)
        {
            juce::Array<juce::File> files;

            for (const auto& p : paths)
                files.add (juce::File (p));

            return files;
        }
    }

    //==============================================================================
    BankListBox::BankListBox (const juce::String& name, PluginPresetManagerComponent& o)
        : juce::ListBox (name, nullptr), owner (o), manager (o.getUserManager())
    {
    }

    void BankListBox::setInsertIndex (int index)
    {
        // Drag moves arrive continuously, so a repaint is requested only when the marker really
        // changes.
        if (index != insertIndex)
        {
            insertIndex = index;
            repaint();
        }
    }

    int BankListBox::getInsertionIndex (int x, int y)
    {
        const auto index = insertionIndexFor (*this, x, y, false);
        setInsertIndex (index);
        return index;
    }

    void BankListBox::paintOverChildren (juce::Graphics& g)
    {
        juce::ListBox::paintOverChildren (g);

        if (insertIndex >= 0)
            paintInsertionBar (*this, g, insertIndex);
    }

    bool BankListBox::isInterestedInFileDrag (const juce::StringArray& files)
    {
        if (files.isEmpty())
            return false;

        // The first file sets the kind for the whole drop: "a.twb" with "b.TWB" is accepted,
        // "a.twb" with "b.twp" is not.
        const auto ext = extensionOf (files[0]);

        if (! ext.equalsIgnoreCase (".twb") && ! ext.equalsIgnoreCase (".twp"))
            return false;

        for (const auto& f : files)
            if (! f.endsWithIgnoreCase (ext))
                return false;

        return true;
    }

    void BankListBox::fileDragMove (const juce::StringArray&, int x, int y)
    {
        getInsertionIndex (x, y);
    }

    void BankListBox::fileDragExit (const juce::StringArray&)
    {
        insertIndex = -1;
        repaint();
    }

    void BankListBox::filesDropped (const juce::StringArray& files, int x, int y)
    {
        const auto index = getInsertionIndex (x, y);
        const auto position = owner.bankForRow (index, manager.getNumBanks());

        // A drop that the drag refused (mixed or foreign files) changes nothing either.
        if (position >= 0 && isInterestedInFileDrag (files))
        {
            // Taken without the dot here, unlike extensionOf, hence the bare names below.
            const auto ext = files[0].fromLastOccurrenceOf (".", false, false);

            if (ext.equalsIgnoreCase ("twb"))
                owner.importBankFiles (toFiles (files), position);
            else if (ext.equalsIgnoreCase ("twp"))
                owner.storePresetFilesInNewBank (toFiles (files), position, "New bank");
        }

        // Reached by refused drops too, because getInsertionIndex above has just set the marker
        // again.
        insertIndex = -1;
        repaint();
    }

    bool BankListBox::isInterestedInDragSource (const SourceDetails& details)
    {
        // Compares component identity, so rows dragged from any other list are refused.
        return details.sourceComponent.get() == this;
    }

    void BankListBox::itemDragMove (const SourceDetails& details)
    {
        getInsertionIndex (details.localPosition.x, details.localPosition.y);
    }

    void BankListBox::itemDragExit (const SourceDetails&)
    {
        setInsertIndex (-1);
    }

    void BankListBox::itemDropped (const SourceDetails& details)
    {
        // Only an integer description counts as a row. A juce::var holding text would also convert
        // to int, plain words giving 0, and so pass for the first row.
        const auto from = owner.bankForRow (details.description.isInt() || details.description.isInt64() ? (int) details.description : -1, -1);
        const auto index = getInsertionIndex (details.localPosition.x, details.localPosition.y);
        auto to = owner.bankForRow (index, manager.getNumBanks());

        // The target is counted with the dragged bank still in place, and taking it out shifts
        // everything behind it down by one. Bank 1 dropped before bank 4 therefore moves to 3,
        // while bank 4 dropped before bank 1 goes to 1 unchanged.
        if (from >= 0 && from < to)
            --to;

        setInsertIndex (-1);

        if (from >= 0 && to >= 0)
            manager.moveBank (from, to);
    }

    //==============================================================================
    PresetListBox::PresetListBox (const juce::String& name, PluginPresetManagerComponent& o)
        : juce::ListBox (name, nullptr), owner (o), manager (o.getUserManager()), fixedSize (o.getUserManager().getPresetsPerBank() > 0)
    {
    }

    void PresetListBox::setDropIndex (int index)
    {
        if (index != dropIndex)
        {
            dropIndex = index;
            repaint();
        }
    }

    bool PresetListBox::isInReplaceMode() const
    {
        if (! fixedSize)
            return false;

        // A row being dragged is a move, which needs an insertion point even in fixed-size banks.
        // Files dragged in from the system do not make the container active, so they replace.
        auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&owner);
        return container == nullptr || ! container->isDragAndDropActive();
    }

    int PresetListBox::getDropIndex (int x, int y)
    {
        int index = -1;

        if (isInReplaceMode())
        {
            const auto row = getRowContainingPosition (x, y);
            // Space outside the rows holds no slot to replace, so it gives -1 rather than the
            // nearest row.
            index = juce::isPositiveAndBelow (row, getModel() != nullptr ? getModel()->getNumRows() : 0) ? row : -1;
        }
        else
        {
            // With clamping the result stays within 0 .. row count and is never -1.
            index = insertionIndexFor (*this, x, y, true);
        }

        setDropIndex (index);
        return index;
    }

    int PresetListBox::presetAfterLastRow() const
    {
        const auto n = owner.presetRows.size();

        // The rows need not cover the whole bank, so the place behind the last row comes from the
        // preset it shows: rows for presets 2, 5 and 9 give 10, even if the bank goes on.
        if (n > 0)
            return owner.presetRows.getLast() + 1;

        return manager.getNumPresets (owner.shownBank());
    }

    void PresetListBox::paintOverChildren (juce::Graphics& g)
    {
        juce::ListBox::paintOverChildren (g);

        if (dropIndex < 0)
            return;

        // The same index means a row in replace mode and a gap between rows otherwise, so the mode
        // is asked again when painting.
        if (isInReplaceMode())
        {
            g.setColour (findColour (PluginPresetManagerComponent::dropMarkerColourId, true));
            g.drawRect (getRowPosition (dropIndex, true), 1);
        }
        else
        {
            paintInsertionBar (*this, g, dropIndex);
        }
    }

    bool PresetListBox::isInterestedInFileDrag (const juce::StringArray& files)
    {
        // A replacing drop has one target slot, hence exactly one file; filesDropped relies on
        // this when it reads files[0].
        if (files.isEmpty() || (fixedSize && files.size() != 1))
            return false;

        for (const auto& f : files)
            if (! f.endsWithIgnoreCase (".twp"))
                return false;

        return true;
    }

    void PresetListBox::fileDragMove (const juce::StringArray&, int x, int y)
    {
        getDropIndex (x, y);
    }

    void PresetListBox::fileDragExit (const juce::StringArray&)
    {
        setDropIndex (-1);
    }

    void PresetListBox::filesDropped (const juce::StringArray& files, int x, int y)
    {
        const auto index = getDropIndex (x, y);
        const auto b = owner.shownBank();
        const auto target = b >= 0 ? owner.presetForRow (index, presetAfterLastRow()) : -1;
        setDropIndex (-1);

        if (b < 0 || target < 0 || ! isInterestedInFileDrag (files) || ! owner.isPresetEditable (b, target))
            return;

        // The confirmation may be answered after the panel has gone, so the callbacks hold this
        // pointer and test it instead of capturing this list.
        juce::Component::SafePointer<PluginPresetManagerComponent> panel (&owner);
        auto& userManager = manager;

        const auto refuse = [panel] (const juce::File& file)
        {
            if (panel != nullptr)
                panel->showMessage ("Invalid preset", file.getFileName() + " does not contain a valid preset for this product");
        };

        if (fixedSize)
        {
            const juce::File file (files[0]);
            juce::String error;
            auto element = PresetManager::loadTransferFile (file, error);

            // The file is read and checked before anything is asked or overwritten.
            if (element == nullptr || ! userManager.presetDataFromXml (std::make_unique<juce::XmlElement> (*element), file.getFileNameWithoutExtension()).has_value())
            {
                refuse (file);
                return;
            }

            // Shared ownership keeps the lambda copyable, which a unique_ptr capture would not, as
            // std::function requires. Storing consumes its element, so each run hands over a fresh
            // copy.
            std::shared_ptr<juce::XmlElement> shared (element.release());
            auto store = [panel, shared, file, b, target, refuse]
            {
                if (panel == nullptr)
                    return;

                // The manager is reached through the panel just checked, not through a captured
                // reference that could outlive it.
                if (! panel->getUserManager().storePresetXml (false, b, target, std::make_unique<juce::XmlElement> (*shared), file.getFileNameWithoutExtension(), true))
                    refuse (file);
            };

            // Only a filled slot needs a question; an empty one is stored into at once.
            if (! userManager.isPresetEmpty (b, target))
                owner.confirm ("Overwrite preset", "The preset will be overwritten. Continue?", store);
            else
                store();

            return;
        }

        // Advances only after a successful store, so refused files leave no gap and the order is
        // kept: from position 4, with the second of three files invalid, the others go to 4 and 5.
        auto position = target;

        for (const auto& path : files)
        {
            const juce::File file (path);
            juce::String error;
            auto element = PresetManager::loadTransferFile (file, error);

            if (element != nullptr && userManager.storePresetXml (true, b, position, std::move (element), file.getFileNameWithoutExtension(), true))
                ++position;
            else
                refuse (file);
        }
    }

    bool PresetListBox::isInterestedInDragSource (const SourceDetails& details)
    {
        return details.sourceComponent.get() == this;
    }

    void PresetListBox::itemDragMove (const SourceDetails& details)
    {
        getDropIndex (details.localPosition.x, details.localPosition.y);
    }

    void PresetListBox::itemDragExit (const SourceDetails&)
    {
        setDropIndex (-1);
    }

    void PresetListBox::itemDropped (const SourceDetails& details)
    {
        const auto from = owner.presetForRow (details.description.isInt() || details.description.isInt64() ? (int) details.description : -1, -1);
        const auto b = owner.shownBank();
        const auto index = getDropIndex (details.localPosition.x, details.localPosition.y);
        auto to = owner.presetForRow (index, presetAfterLastRow());

        // Works on preset positions, not rows. With rows for presets 2, 5 and 9, dragging the
        // first past the end gives 10, then 9 once preset 2 is taken out.
        if (from >= 0 && from < to)
            --to;

        setDropIndex (-1);

        // A -1 from any of the three lookups cancels the move.
        if (b >= 0 && from >= 0 && to >= 0)
            manager.movePreset (b, from, to);
    }

} // namespace qx
