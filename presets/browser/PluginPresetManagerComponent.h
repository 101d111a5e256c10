#pragma once

#include "framework/ui/DialogRunner.h"
#include "gui/editor/PresetManagerView.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ComponentContainer.h"
#include "gui/widgets/ListBoxModelProxy.h"
#include "presets/browser/PresetListBoxes.h"
#include "presets/database/PresetManager.h"

#include <functional>
#include <memory>

namespace qx
{
    class PluginCore;
    class PreferencesSet;

    /** The framework's bank and preset browser: a bank list above a preset list, with buttons,
    menus, keys, drag and drop, the name of the last loaded preset and a dirty indicator.

    It works on the user preset manager and reads the factory manager for the factory items of
    the bank menus. Its rows follow every change of the user manager, whoever makes it. Per
    plug-in instance it remembers the shown bank and the highlighted preset of every bank in the
    core's UI state, so that a reopened panel shows the same place.

    Every question goes through qx::DialogRunner, every file dialog through qx::FileDialogRunner;
    both may answer later, and an answer that arrives after the panel was deleted is dropped.
    Message thread only.
*/
    class PluginPresetManagerComponent : public ComponentContainer,
                                         public PresetManager::Listener,
                                         public juce::Button::Listener,
                                         public ListBoxModelProxy::Delegate,
                                         public PresetManagerView
    {
    public:
        /** What the panel works on. By default the process-wide resources' managers and preferences. */
        struct Services
        {
            PresetManager* userPresets = nullptr;
            PresetManager* factoryPresets = nullptr;
            PreferencesSet* preferences = nullptr;

            static Services fromResources();
        };

        enum ColourIds
        {
            rowBackgroundColourId = 0x20002310,
            nameTextColourId = 0x20002320,
            numberTextColourId = 0x20002328,
            selectedRowBackgroundColourId = 0x20002330,
            selectedNameTextColourId = 0x20002340,
            selectedNumberTextColourId = 0x20002348,
            starOffColourId = 0x20002389,
            starOnColourId = 0x2000238a,
            dropMarkerColourId = 0x20002400
        };

        enum class NameMode
        {
            rename = 0,
            create = 1
        };

        enum class NameKind
        {
            bank = 0,
            preset = 1
        };

        PluginPresetManagerComponent (const juce::String& componentName, PluginCore& core);
        PluginPresetManagerComponent (const juce::String& componentName, PluginCore& core, const Services& services);
        ~PluginPresetManagerComponent() override;

        //==============================================================================
        // Hooks (the family panel overrides the look).
        virtual bool isBankVisible (int bank);
        virtual bool isBankEditable (int bank);
        virtual bool isPresetVisible (int bank, int preset);
        virtual bool isPresetEditable (int bank, int preset);
        virtual void layout();
        virtual void paintBankItem (juce::Graphics&, int bank, int width, int height, bool selected, bool editable, int row);
        virtual void paintPresetItem (juce::Graphics&, int bank, int preset, int width, int height, bool selected, bool editable, int row);
        virtual bool isOnFlagIcon (int x, int y, int rowWidth, int rowHeight);
        virtual void bankHook (int) {}
        virtual void presetHook (int, int) {}

        //==============================================================================
        std::function<void (int bank, int preset)> onPresetLoaded;
        std::function<void (int bank, int preset)> onPresetSaved;

        /** Dialogs are centred over it and the name prompt takes its look-and-feel (not owned). */
        void setDialogParent (juce::Component* parent) noexcept { dialogParent = parent; }
        juce::Component* getDialogParent() const noexcept { return dialogParent; }
        /** Popup menus use it; null: the panel's own look-and-feel (not owned). */
        void setMenuLookAndFeel (juce::LookAndFeel* lf) noexcept { menuLookAndFeel = lf; }
        void setMenuItemHeight (int height) noexcept { menuItemHeight = height; }

        // PresetManagerView: a generic editor content that shows the panel keeps these up to date.
        void selectPresetById (const juce::String& idText) override;
        void setLoadedPresetText (const juce::String& text) override;
        void setCornerButtonVisible (bool visible) override;
        /** Star icons off, then the rows again. */
        void refreshBanks();
        void setEmptyPresetLoadingAllowed (bool allowed);
        bool areStarIconsShown() const noexcept { return starIcons; }

        int bankForRow (int row, int defaultValue) const;
        int presetForRow (int row, int defaultValue) const;
        int shownBank() const;
        int rowOfBank (int bank) const { return bankRows.indexOf (bank); }
        int rowOfPreset (int preset) const { return presetRows.indexOf (preset); }
        int getRememberedPreset (int bank) const { return juce::isPositiveAndBelow (bank, rememberedPresets.size()) ? rememberedPresets.getUnchecked (bank) : -1; }

        void rebuildBankRows();
        void rebuildPresetRows();
        void saveListState();
        void restoreListState();

        //==============================================================================
        // Bank operations (a position of -1: at the end).
        void createNewBank (int position);
        void renameBank (int bank);
        void deleteBank (int bank);
        void copyBankToClipboard (bool cut, int bank);
        /** Puts the element's text on the clipboard. True only for a cut whose copy is there to
            stay, so the caller may remove the original; a cut that did not reach the clipboard
            is reported. */
        bool placeOnClipboard (const juce::XmlElement* element, bool cut, const juce::String& what);
        void pasteBankFromClipboard (int position);
        void importBankFromFile (int position);
        void exportBankToFile (int bank, bool inlineXml);
        void fillBankFromFactoryBank (int position, int factoryBank);
        void restoreFactoryBank (int bank, int factoryBank);

        // Preset operations.
        void loadPreset (int bank, int preset);
        void savePreset (int bank, int preset);
        void insertPreset (int bank, int position);
        void renamePreset (int bank, int preset);
        void removePreset (int bank, int preset);
        void copyPreset (bool cut, int bank, int preset);
        void pastePreset (int bank, int preset);
        void importPresetFromFile (int bank, int preset);
        void exportPresetToFile (int bank, int preset, bool inlineXml);
        void importPresetsIntoNewBank (int position);

        /** Stores the preset files, in order, as the presets of a new bank made at `position` (-1:
        at the end) once the first file proves valid, so that files that are all refused leave no
        bank behind. A refused file asks whether to go on with the next one. */
        void storePresetFilesInNewBank (const juce::Array<juce::File>& files, int position, const juce::String& bankName);
        /** Imports bank files, in order, as banks from `position` on; refused files are reported and skipped. */
        void importBankFiles (const juce::Array<juce::File>& files, int position);

        //==============================================================================
        // Menus: built, then shown asynchronously; a choice runs after the menu closed.
        juce::PopupMenu createBankRowMenu (int bank, bool altDown);
        juce::PopupMenu createBankBackgroundMenu();
        void handleBankBackgroundMenuResult (int result);
        juce::PopupMenu createPresetRowMenu (int bank, int preset, bool altDown);
        void handlePresetRowMenuResult (int result, int bank, int preset, bool altDown);
        juce::PopupMenu createPresetBackgroundMenu();
        void handlePresetBackgroundMenuResult (int result);

        /** Asks for a name (see the prompt's texts); `onOk` gets the trimmed entry. */
        void askName (const juce::String& text, NameMode mode, NameKind kind, std::function<void (const juce::String&)> onOk);

        void rememberDialogDirectory (const juce::File& folder);
        juce::File getDialogDirectory() const;

        //==============================================================================
        PresetManager& getUserManager() const noexcept { return *user; }
        PresetManager& getFactoryManager() const noexcept { return *factory; }
        PluginCore& getCore() const noexcept { return core; }
        bool hasFixedSizeBanks() const noexcept { return user->getPresetsPerBank() > 0; }
        BankListBox& getBankList() const noexcept { return *bankList; }
        PresetListBox& getPresetList() const noexcept { return *presetList; }
        ListBoxModelProxy& getBankModel() noexcept { return bankModel; }
        PresetListBoxModel& getPresetModel() noexcept { return presetModel; }

        //==============================================================================
        void resized() override;

        // PresetManager::Listener
        void presetManagerOpened (PresetManager&) override;
        void presetManagerClosed (PresetManager&) override;
        void bankInserted (PresetManager&, int bank) override;
        void bankDeleted (PresetManager&, int bank) override;
        void bankHeaderChanged (PresetManager&, int bank) override;
        void bankMoved (PresetManager&, int from, int to) override;
        void presetInserted (PresetManager&, int bank, int preset) override;
        void presetDeleted (PresetManager&, int bank, int preset) override;
        void presetHeaderChanged (PresetManager&, int bank, int preset) override;
        void presetMoved (PresetManager&, int bank, int from, int to) override;

        // juce::Button::Listener
        void buttonClicked (juce::Button*) override;

        // ListBoxModelProxy::Delegate
        int getNumRows (ListBoxModelProxy&) override;
        void paintListBoxItem (ListBoxModelProxy&, int row, juce::Graphics&, int width, int height, bool selected) override;
        void selectedRowsChanged (ListBoxModelProxy&, int lastRowSelected) override;
        void backgroundClicked (ListBoxModelProxy&, const juce::MouseEvent&) override;
        void listBoxItemClicked (ListBoxModelProxy&, int row, const juce::MouseEvent&) override;
        void listBoxItemSecondClicked (ListBoxModelProxy&, int row) override;
        void listBoxItemDoubleClicked (ListBoxModelProxy&, int row, const juce::MouseEvent&) override;
        void deleteKeyPressed (ListBoxModelProxy&, int lastRowSelected) override;
        void returnKeyPressed (ListBoxModelProxy&, int lastRowSelected) override;
        juce::var getDragSourceDescription (ListBoxModelProxy&, const juce::SparseSet<int>&) override;

        //==============================================================================
        // Dialogs, attached to the dialog parent.
        void confirm (const juce::String& title, const juce::String& message, std::function<void()> onYes);
        void showMessage (const juce::String& title, const juce::String& message);

    protected:
        /** The system clipboard; overridable so that a failing clipboard can be shown. */
        virtual void writeClipboardText (const juce::String& text);
        virtual juce::String readClipboardText();

        juce::String offeredPresetName (int position) const;
        /** Writes the element to `file` through a temporary file; false (and `file` untouched) on
        any write failure. */
        static bool writeXmlSafely (const juce::XmlElement& element, const juce::File& file);
        void showMenu (const juce::PopupMenu& menu, std::function<void (int)> onResult);

        PresetManager* user = nullptr;
        PresetManager* factory = nullptr;
        PreferencesSet* preferences = nullptr;
        PluginCore& core;

    public:
        /** Selects the bank row that shows `bank` (nothing when none does). */
        void selectBankRowShowing (int bank);

    private:
        void ensureRemembered (int bank);

        std::unique_ptr<PresetManager> fallbackUser, fallbackFactory;
        juce::Component* dialogParent = nullptr;
        juce::LookAndFeel* menuLookAndFeel = nullptr;

        juce::Label* loadedPresetLabel = nullptr;
        PresetDirtyIndicator* dirtyIndicator = nullptr;
        BankListBox* bankList = nullptr;
        juce::TextButton* bankAddButton = nullptr;
        DrawableButton* bankRemoveButton = nullptr;
        PresetListBox* presetList = nullptr;
        juce::TextButton* presetLoadButton = nullptr;
        juce::TextButton* presetSaveButton = nullptr;
        juce::TextButton* presetAddButton = nullptr;
        DrawableButton* presetClearButton = nullptr;
        ListBoxModelProxy bankModel;
        PresetListBoxModel presetModel;

        bool starIcons = true;
        bool rebuildingBankRows = false;
        bool emptyPresetsLoadable = false;
        int menuItemHeight = -1;
        juce::Array<int> rememberedPresets;
        juce::Array<int> bankRows;
        juce::Array<int> presetRows;
        DialogWindowSlot<juce::AlertWindow> nameDialog { *this };

        friend class BankListBox;
        friend class PresetListBox;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetManagerComponent)
    };

} // namespace qx
