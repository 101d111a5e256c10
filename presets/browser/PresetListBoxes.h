#pragma once

#include "gui/widgets/ListBoxModelProxy.h"

namespace qx
{
    class PluginPresetManagerComponent;
    class PresetManager;

    /** The model of the preset list: a forwarding model that also knows whose presets it shows. */
    class PresetListBoxModel : public ListBoxModelProxy
    {
    public:
        /** The bank whose presets the list shows, -1 for none. */
        int getBank() const noexcept { return bank; }
        void setBank (int newBank) noexcept { bank = newBank; }

    private:
        int bank = -1;
    };

    /** The bank list of the preset manager panel. Takes dropped bank files (".twb", each a new bank
    in the order of the files) and preset files (".twp", together one new bank), and bank rows
    dragged within the list (the bank moves). A bar marks where a drop will land. Message thread. */
    class BankListBox : public juce::ListBox,
                        public juce::FileDragAndDropTarget,
                        public juce::DragAndDropTarget
    {
    public:
        BankListBox (const juce::String& name, PluginPresetManagerComponent& owner);

        void paintOverChildren (juce::Graphics&) override;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragMove (const juce::StringArray& files, int x, int y) override;
        void fileDragExit (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDragMove (const SourceDetails&) override;
        void itemDragExit (const SourceDetails&) override;
        void itemDropped (const SourceDetails&) override;

        /** Where a drop at (x, y) inserts: 0 .. row count, or -1 for a point in no row. */
        int getInsertionIndex (int x, int y);
        /** The row before which the marker shows, -1 for none. */
        int getMarkerIndex() const noexcept { return insertIndex; }

    private:
        void setInsertIndex (int index);

        PluginPresetManagerComponent& owner;
        PresetManager& manager;
        int insertIndex = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankListBox)
    };

    /** The preset list of the preset manager panel. Takes dropped preset files (".twp": stored
    into the shown bank; a single file that replaces a slot when the banks have a fixed size) and
    preset rows dragged within the list (the preset moves). In fixed-size banks, while no row is
    being dragged, the marker outlines the slot a file will replace; otherwise a bar marks where
    a drop inserts. Message thread. */
    class PresetListBox : public juce::ListBox,
                          public juce::FileDragAndDropTarget,
                          public juce::DragAndDropTarget
    {
    public:
        PresetListBox (const juce::String& name, PluginPresetManagerComponent& owner);

        void paintOverChildren (juce::Graphics&) override;

        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void fileDragMove (const juce::StringArray& files, int x, int y) override;
        void fileDragExit (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDragMove (const SourceDetails&) override;
        void itemDragExit (const SourceDetails&) override;
        void itemDropped (const SourceDetails&) override;

        /** Replace mode: a drop writes into the slot under the pointer. */
        bool isInReplaceMode() const;
        /** The drop index for (x, y) in the current mode (a row, or an insertion index). */
        int getDropIndex (int x, int y);
        int getMarkerIndex() const noexcept { return dropIndex; }

    private:
        void setDropIndex (int index);
        int presetAfterLastRow() const;

        PluginPresetManagerComponent& owner;
        PresetManager& manager;
        bool fixedSize;
        int dropIndex = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListBox)
    };

} // namespace qx
