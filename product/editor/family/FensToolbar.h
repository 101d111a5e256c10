#pragma once

#include "gui/layout/LayoutOperations.h"
#include "gui/widgets/Buttons.h"
#include "presets/database/PresetManager.h"
#include "product/editor/family/FensABWidgetsCarer.h"
#include "product/editor/family/FensDialogs.h"
#include "product/editor/family/FensEditor.h"
#include "product/editor/family/FensLookAndFeels.h"

#include <functional>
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

    //==============================================================================
    // Dialogs. Each runs through the process-wide dialog runner without a modal loop, in the
    // family alert look; its completion runs later (or at once, with a runner that answers at
    // once) and only while the toolbar exists. One dialog of the toolbar is open at a time.

    /** One button, pressed by Return and Escape; `onClosed` may be empty. */
    void showMessageBox (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                         std::function<void()> onClosed = {});
    /** Two buttons: the first (Return) answers true, the second (Escape) false. */
    void confirm (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                  const juce::String& secondButton, std::function<void (bool)> onAnswer);
    /** Asks for a preset name (63 characters at most, trimmed). The reserved name of the initial
        preset is refused and the question asked again, as it is for an empty name. `onName`
        receives the name, or an empty text when the user cancelled. */
    void askPresetName (bool rename, const juce::String& initialName, std::function<void (const juce::String&)> onName);

    //==============================================================================
    // The preset commands the buttons route to (bank 0 by name; by preset id with multiBank).
    void stepPreset (bool next);
    /** SAVE and SAVE AS; `onFinished` (may be empty) runs once the command is over, saved or
        not, which may be after a question. */
    void savePreset (std::function<void()> onFinished = {});
    void savePresetAs (std::function<void()> onFinished = {});
    void showPresetMenu();
    void showBanksAndPresetsPanel_();
    void showBurgerMenu();

    /** Loads a preset of the user database after the unsaved-changes question; a failed load is
        reported ("Load error") and leaves the state as it was. */
    void loadPreset (int bank, int index);
    /** Asks for a new name for preset `index` of bank 0 and renames it; `onRenamed` receives the
        new name, or an empty text when nothing was renamed. */
    void renamePreset (int index, std::function<void (const juce::String&)> onRenamed);
    /** Asks, then clears preset `index` of bank 0; `onDeleted` receives whether it did. */
    void deletePreset (int index, std::function<void (bool)> onDeleted);
    void loadInitialPreset();
    void overwriteInitialPreset();
    void restoreInitialPreset();

    /** The preset menu (ids: 1 rename, 2 delete, 3 save as initial, 4 restore initial (Alt
        only), 5 initial preset, 6 + index for each preset of the name index), built for the
        current preset at index `currentIndex` (-1: none). */
    juce::PopupMenu createPresetMenu (bool altDown, int currentIndex);
    void handlePresetMenuResult (int result, int currentIndex);
    /** The index of the current preset in the name index, -1 when it has none. */
    int getCurrentPresetIndex() const;

    /** The burger menu as built at a click (entries carry their actions). */
    juce::PopupMenu createBurgerMenu (bool altDown);
    /** Loads a state document as the host would; one the setup refuses is reported
        ("Paste error") and changes nothing. */
    void pasteState (const juce::XmlElement& state);

    //==============================================================================
    // Preset files (".twp"): export of the current state or of every user preset, import
    // into bank 0. The choosers run through the process-wide file dialog runner.
    void exportCurrentPreset();
    void writeExportedPreset (const juce::File& chosen);
    void exportAllPresets();
    void writeAllPresetsToFolder (const juce::File& folder);
    void importPresets();
    void importPresetFiles (const juce::Array<juce::File>& files);
    /** The folder the file commands start in: the "importExportDirectory" preference when it
        names an existing folder, else the user's documents folder. */
    juce::File getImportExportFolder() const;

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
    struct PresetStepper;
    struct BankStepper;

    FensCore& getCore() const noexcept { return editor.getFensCore(); }
    void rememberImportExportFolder (const juce::File& folder);
    void askBeforeLosingChanges (const juce::String& message, std::function<void()> onGoAhead);
    void saveAs (const juce::String& name, std::function<void()> onFinished);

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

    // Declared last, so it goes first: an open dialog closes before any widget goes.
    FensDialogSlot dialog { *this };

    JUCE_DECLARE_NON_COPYABLE (FensToolbar)
};
