#pragma once

#include "gui/layout/LayoutOperations.h"
#include "gui/widgets/Buttons.h"
#include "product/editor/family/FensABWidgetsCarer.h"
#include "product/editor/family/FensBurgerMenu.h"
#include "product/editor/family/FensDialogs.h"
#include "product/editor/family/FensEditor.h"
#include "product/editor/family/FensLookAndFeels.h"
#include "product/editor/family/FensPresetCommands.h"
#include "product/editor/family/FensPresetFiles.h"

#include <memory>

namespace qx
{
    class ParameterSwitchCarer;
    class CurrentPresetNameDisplayCarer;
    class CurrentPresetDirtyIndicatorCarer;
    class UndoRedoButtonCarer;
}

/** The strip across the top of the family editor: power, previous and next preset, the preset
    name (which opens the preset menu, or with the multi-bank option the banks-and-presets panel),
    SAVE and SAVE AS, A/B with the copy buttons, undo and redo, and the burger menu at the right.
    It owns every widget, its look-and-feel and its carer, and routes its buttons to the preset
    commands, the preset files and the burger menu, which ask their questions through its
    dialogs. Message thread. */
class FensToolbar : public juce::Component,
                    public juce::Button::Listener
{
public:
    explicit FensToolbar (FensEditor& editor);
    ~FensToolbar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** The toolbar's dialogs: alert windows in the family look, one open at a time, closed
        without their completion when the toolbar goes. */
    FensAlertDialogs& getDialogs() noexcept { return dialogs; }
    FensPresetCommands& getPresetCommands() noexcept { return presetCommands; }
    FensPresetFiles& getPresetFiles() noexcept { return presetFiles; }
    FensBurgerMenu& getBurgerMenu() noexcept { return burger; }

    /** The burger menu button's click action: the burger menu, built afresh, shown
        asynchronously under the button. */
    void showBurgerMenu();

    /** The banks-and-presets panel (multi-bank families): the preset manager in the family look
        and the box that holds it, both made on the first showing. */
    class PresetManagerComponent;
    class BanksAndPresetsPanel;

    void showBanksAndPresetsPanel_();
    /** Hides the backdrop and so the banks-and-presets panel. */
    void hideBanksAndPresetsPanel();
    /** The backdrop that covers the editor while the panel shows; null before the first showing. */
    juce::Component* getBanksAndPresetsBackdrop() const noexcept { return presets.overlay.get(); }
    juce::Component* getBanksAndPresetsPanel() const noexcept { return presets.banksAndPresetsPanel.get(); }
    PresetManagerComponent* getBanksAndPresetsManager() const;

    FensEditor& getEditor() const noexcept { return editor; }

    /** The preset group. */
    struct PresetWidgets
    {
        FensButtonLookAndFeel previousLookAndFeel, nextLookAndFeel, openMenuLookAndFeel, saveLookAndFeel;
        juce::TextButton previousButton { "loadPreviousPresetButton" }, nextButton { "loadNextPresetButton" },
            openMenuButton { "openMenuButton" }, saveButton { "saveButton" }, saveAsButton { "saveAsButton" };
        // Used only by the banks-and-presets panel (multi-bank families).
        std::unique_ptr<juce::Component> banksAndPresetsPanel;
        std::unique_ptr<juce::Component> overlay;
        std::unique_ptr<qx::vorn::LambdaMouseListener> overlayMouseListener;
    };

    /** The compare group. */
    struct CompareWidgets
    {
        FensButtonLookAndFeel abLookAndFeel, abCopyLookAndFeel, baCopyLookAndFeel;
        juce::TextButton aButton { "aButton" }, bButton { "bButton" }, abCopyButton { "abCopyButton" }, baCopyButton { "baCopyButton" };
        std::unique_ptr<FensABWidgetsCarer> carer;
    };

private:
    FensEditor& editor;
    int presetNameWidth;

    // The commands hold the dialogs by reference only; the dialogs are made below.
    FensPresetCommands presetCommands;
    FensPresetFiles presetFiles;
    FensBurgerMenu burger;

    FensButtonLookAndFeel powerLookAndFeel;
    juce::TextButton powerSwitch { "powerSwitch" };
    std::unique_ptr<qx::ParameterSwitchCarer> powerCarer;

    PresetWidgets presets;

    juce::Label presetName { "presetName" };
    std::unique_ptr<qx::CurrentPresetNameDisplayCarer> presetNameCarer;

    qx::PresetDirtyIndicator dirtyIndicator { "presetDirtyIndicator" };
    std::unique_ptr<qx::CurrentPresetDirtyIndicatorCarer> dirtyCarer;

    CompareWidgets compare;

    FensButtonLookAndFeel undoLookAndFeel, redoLookAndFeel;
    juce::TextButton undoButton { "undoButton" }, redoButton { "redoButton" };
    std::unique_ptr<qx::UndoRedoButtonCarer> undoCarer, redoCarer;

    FensButtonLookAndFeel burgerLookAndFeel;
    juce::TextButton burgerMenu { "burger menu" };

    // Declared last, so it goes first: an open dialog closes before any widget goes.
    FensAlertDialogs dialogs { *this, editor };

    JUCE_DECLARE_NON_COPYABLE (FensToolbar)
};
