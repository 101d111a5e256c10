/*
 * Keeps undo and redo buttons, a preset name label and an unsaved-changes mark in step with the
 * core. The core's notifications lead to refresh(). updateWidget() reads the core's present state
 * each time instead of keeping a copy.
 */
#include "gui/editor/CoreStateCarers.h"

#include "gui/widgets/Buttons.h"

namespace qx
{
    UndoRedoButtonCarer::UndoRedoButtonCarer (PluginCore& c, juce::Button& b, bool redo)
        : PluginWidgetCarer (c), button (b), isRedo (redo)
    {
        button.addListener (this);
    }

    UndoRedoButtonCarer::~UndoRedoButtonCarer()
    {
        button.removeListener (this);
    }

    void UndoRedoButtonCarer::updateWidget()
    {
        button.setEnabled (isRedo ? core.canRedo() : core.canUndo());
    }

    void UndoRedoButtonCarer::buttonClicked (juce::Button*)
    {
        // The button's enabled state is not touched here; it follows from undoHistoryChanged() or
        // stateLoaded().
        if (isRedo)
            core.redo();
        else
            core.undo();
    }

    //==============================================================================
    CurrentPresetNameDisplayCarer::CurrentPresetNameDisplayCarer (PluginCore& c, juce::Label& l)
        : PluginWidgetCarer (c), label (l)
    {
    }

    void CurrentPresetNameDisplayCarer::setShowBankName (bool shouldShowBankName)
    {
        showBankName = shouldShowBankName;
        refresh();
    }

    void CurrentPresetNameDisplayCarer::updateWidget()
    {
        auto* setup = core.currentSetup();

        // Without a setup the label keeps its last text.
        if (setup == nullptr)
            return;

        const auto& bank = setup->getSourceBankName();
        const auto& preset = setup->getSourcePresetName();
        // Bank "Pads" and preset "Warm" give "Pads - Warm"; an empty bank name drops the separator
        // as well.
        label.setText (showBankName && bank.isNotEmpty() ? bank + separator + preset : preset, juce::dontSendNotification);
    }

    //==============================================================================
    CurrentPresetDirtyIndicatorCarer::CurrentPresetDirtyIndicatorCarer (PluginCore& c, PresetDirtyIndicator& i)
        : PluginWidgetCarer (c), indicator (i)
    {
    }

    void CurrentPresetDirtyIndicatorCarer::updateWidget()
    {
        indicator.setVisible (core.isDirty());
    }
}
