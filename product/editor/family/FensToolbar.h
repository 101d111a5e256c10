#pragma once

#include "gui/layout/LayoutOperations.h"
#include "gui/widgets/Buttons.h"
#include "presets/database/PresetManager.h"
#include "product/editor/family/FensABWidgetsCarer.h"
#include "product/editor/family/FensEditor.h"
#include "product/editor/family/FensLookAndFeels.h"

#include <map>
#include <memory>

namespace qx
{
    class ParameterSwitchCarer;
    class CurrentPresetNameDisplayCarer;
    class CurrentPresetDirtyIndicatorCarer;
    class UndoRedoButtonCarer;
}

/** The strip across the top of the family editor: power, previous and next preset, the preset
    name (which opens the preset menu), SAVE and SAVE AS, A/B with the copy buttons, undo and redo,
    and the burger menu at the right. It owns every widget, its look-and-feel and its carer, and
    keeps an index of bank 0's preset names for the preset commands. Message thread. */
class FensToolbar : public juce::Component,
                    public juce::Button::Listener,
                    public qx::PresetManager::Listener
{
public:
    explicit FensToolbar (FensEditor& editor);
    ~FensToolbar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    void presetInserted (qx::PresetManager&, int bank, int preset) override;
    void presetDeleted (qx::PresetManager&, int bank, int preset) override;
    void presetHeaderChanged (qx::PresetManager&, int bank, int preset) override;

    /** Rebuilds the index of bank 0's preset names (nothing with multiBank on). */
    void rebuildPresetNameIndex();

    /** The preset commands the buttons route to. */
    void stepPreset (bool next);
    void savePreset();
    void savePresetAs();
    void showPresetMenu();
    void showBanksAndPresetsPanel_();
    void showBurgerMenu();

    /** The banks-and-presets panel (multi-bank families): the preset manager in the family look
        and the box that holds it, both made on the first showing. */
    class PresetManagerComponent;
    class BanksAndPresetsPanel;

    /** Hides the backdrop and so the banks-and-presets panel. */
    void hideBanksAndPresetsPanel();
    /** The backdrop that covers the editor while the panel shows; null before the first showing. */
    juce::Component* getBanksAndPresetsBackdrop() const noexcept { return presets.overlay.get(); }
    juce::Component* getBanksAndPresetsPanel() const noexcept { return presets.banksAndPresetsPanel.get(); }
    PresetManagerComponent* getBanksAndPresetsManager() const;

    /** Orders preset names ignoring case, character by character after upper-case folding. */
    struct CaseInsensitiveLess
    {
        bool operator() (const juce::String& a, const juce::String& b) const
        {
            return a.toUpperCase().compare (b.toUpperCase()) < 0;
        }
    };
    using PresetNameIndex = std::map<juce::String, int, CaseInsensitiveLess>;

    /** The index of bank 0's names; -1 for a name that is not there. */
    const PresetNameIndex& getPresetNameIndex() const noexcept { return presets.presetNameIndex; }
    int findPresetIndex (const juce::String& name) const;

    FensEditor& getEditor() const noexcept { return editor; }

    /** The preset group. */
    struct PresetWidgets
    {
        FensButtonLookAndFeel previousLookAndFeel, nextLookAndFeel, openMenuLookAndFeel, saveLookAndFeel;
        juce::TextButton previousButton { "loadPreviousPresetButton" }, nextButton { "loadNextPresetButton" },
            openMenuButton { "openMenuButton" }, saveButton { "saveButton" }, saveAsButton { "saveAsButton" };
        qx::PresetManager* userPresets = nullptr;
        PresetNameIndex presetNameIndex;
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
    juce::String manualFile;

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

    JUCE_DECLARE_NON_COPYABLE (FensToolbar)
};
