/*
 * Shows the user's banks in one list and the presets of the selected bank in another, and turns
 * clicks, keys and buttons into operations on the preset manager. Rows are not indices: bankRows
 * and presetRows map each row to its index in the manager, and are rebuilt when the manager
 * reports structural changes. The bank held by presetModel is the shown bank; selecting a bank row
 * sets it and refills the preset list. rememberedPresets keeps the highlighted preset of each bank
 * (-1 for none) and must be brought into step with the manager before the rows are rebuilt, since
 * rebuilding reads it.
 */
#include "presets/browser/PluginPresetManagerComponent.h"
#include "framework/util/FileUtilities.h"

#include "framework/core/PluginCore.h"
#include "framework/core/PluginResources.h"
#include "framework/ui/DialogRunner.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"

namespace qx
{

    namespace
    {
        // Holds an array of preset ids, not indices, so a highlight is found again after presets
        // or banks have moved.
        constexpr const char* presetsSelectedKey = "presetsSelectedInBanks";
        // Holds an index in the manager, not a row number; -1 is a valid entry and means that no
        // bank was selected.
        constexpr const char* lastSelectedBankKey = "lastSelectedBank";
    }

    // Collects the process-wide managers and preferences. Without a PluginResources instance
    // nothing is filled in, and the constructor then supplies its own closed managers.
    PluginPresetManagerComponent::Services PluginPresetManagerComponent::Services::fromResources()
    {
        Services s;

        if (auto* resources = PluginResources::getInstance())
        {
            s.userPresets = resources->getUserPresetManager();
            s.factoryPresets = resources->getFactoryPresetManager();
            s.preferences = resources->getPreferences();
        }

        return s;
    }

    //==============================================================================
    PluginPresetManagerComponent::PluginPresetManagerComponent (const juce::String& name, PluginCore& c)
        : PluginPresetManagerComponent (name, c, Services::fromResources())
    {
    }

    PluginPresetManagerComponent::PluginPresetManagerComponent (const juce::String& name, PluginCore& c, const Services& services)
        : ComponentContainer (name),
          user (services.userPresets),
          factory (services.factoryPresets),
          preferences (services.preferences),
          core (c)
    {
        // Without resources the panel works on closed managers: no rows, every operation refused.
        if (user == nullptr)
        {
            // Owned here while `user` is a plain pointer to it, so the rest of the class can use
            // `user` without a null test. `preferences` gets no such substitute and is tested at
            // each use.
            fallbackUser = std::make_unique<PresetManager> (juce::String(), 0, juce::File());
            user = fallbackUser.get();
        }

        if (factory == nullptr)
        {
            fallbackFactory = std::make_unique<PresetManager> (juce::String(), 0, juce::File());
            factory = fallbackFactory.get();
        }

        setColour (rowBackgroundColourId, juce::Colour (0x00000000));
        setColour (selectedRowBackgroundColourId, juce::Colour (0xFF0000FF));
        setColour (nameTextColourId, juce::Colour (0xFF000000));
        setColour (selectedNameTextColourId, juce::Colour (0xFFFFFFFF));
        setColour (numberTextColourId, juce::Colour (0xFF000000));
        setColour (selectedNumberTextColourId, juce::Colour (0xFFFFFFFF));
        // paintPresetItem() reaches the "on" colour by adding the flag bit to starOffColourId, so
        // starOnColourId has to be the next id.
        setColour (starOffColourId, juce::Colour (0xFF808080).withAlpha (0.4f));
        setColour (starOnColourId, juce::Colour (0xFFFFA500));
        setColour (dropMarkerColourId, juce::Colour (0xFFFFFF00));
        setColour (PresetDirtyIndicator::dotColourId, juce::Colour (0xFF000000));

        // Both models report to this object; the callbacks tell them apart by address. The
        // delegates are set before the list boxes get the models, because a list box asks its
        // model for rows.
        bankModel.setDelegate (this);
        presetModel.setDelegate (this);

        loadedPresetLabel = new juce::Label ("loadedPresetLabel", "Last Loaded Preset");
        loadedPresetLabel->setTooltip ("This is the name of the latest loaded preset");
        loadedPresetLabel->setJustificationType (juce::Justification::centred);
        addComponent (loadedPresetLabel, true);

        dirtyIndicator = new PresetDirtyIndicator ("presetDirtyIndicator");
        dirtyIndicator->setTooltip ("Indicates whether the current preset has been changed since its latest save");
        addComponent (dirtyIndicator, core.isDirty());

        bankList = new BankListBox ("bankListBox", *this);
        bankList->setModel (&bankModel);
        addComponent (bankList, true);

        bankAddButton = new juce::TextButton ("bankAddButton");
        bankAddButton->setButtonText ("+");
        bankAddButton->setTooltip ("Create a new empty bank");
        bankAddButton->addListener (this);
        addComponent (bankAddButton, true);

        bankRemoveButton = new DrawableButton ("bankRemoveButton");
        bankRemoveButton->setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);
        bankRemoveButton->setTooltip ("Delete the highlighted bank");
        bankRemoveButton->addListener (this);
        addComponent (bankRemoveButton, true);

        presetList = new PresetListBox ("presetListBox", *this);
        presetList->setModel (&presetModel);
        addComponent (presetList, true);

        presetLoadButton = new juce::TextButton ("presetLoadButton");
        presetLoadButton->setButtonText ("LOAD");
        presetLoadButton->setTooltip ("Load the highlighted preset");
        presetLoadButton->addListener (this);
        addComponent (presetLoadButton, true);

        presetSaveButton = new juce::TextButton ("presetSaveButton");
        presetSaveButton->setButtonText ("SAVE");
        presetSaveButton->setTooltip ("Save the current state in the highlighted slot");
        presetSaveButton->addListener (this);
        addComponent (presetSaveButton, true);

        // With banks of a fixed size there is no ADD button at all, so presetAddButton has to be
        // tested before use, as layout() does.
        if (! hasFixedSizeBanks())
        {
            presetAddButton = new juce::TextButton ("presetAddButton");
            presetAddButton->setButtonText ("ADD");
            presetAddButton->setTooltip ("Store the current state in a new preset at the end");
            presetAddButton->addListener (this);
            addComponent (presetAddButton, true);
        }

        presetClearButton = new DrawableButton ("presetClearButton");
        presetClearButton->setButtonStyle (juce::DrawableButton::ImageOnButtonBackground);
        presetClearButton->setTooltip ("Clear the content of the highlighted preset");
        presetClearButton->addListener (this);
        addComponent (presetClearButton, true);

        // The lists show the file as it is now: another instance may have changed it since this
        // process last read it.
        user->refreshFromFile();
        // Added after the refresh; whatever the refresh found is picked up by rebuildBankRows()
        // below.
        user->addListener (this);
        bankModel.setSecondClickEnabled (true);
        presetModel.setSecondClickEnabled (true);

        // The rows come first: restoring the state selects banks and presets by looking them up in
        // the row maps.
        rebuildBankRows();
        restoreListState();
    }

    // The state is saved first, while the lists still have a selection to read. The listener is
    // removed before the lists go, since manager callbacks use them.
    PluginPresetManagerComponent::~PluginPresetManagerComponent()
    {
        saveListState();
        bankModel.setSecondClickEnabled (false);
        presetModel.setSecondClickEnabled (false);
        user->removeListener (this);

        // The lists go before their models.
        bankList->setModel (nullptr);
        presetList->setModel (nullptr);
        deleteChildren (true);
    }

    //==============================================================================
    bool PluginPresetManagerComponent::isBankVisible (int) { return true; }
    bool PluginPresetManagerComponent::isBankEditable (int) { return true; }
    bool PluginPresetManagerComponent::isPresetVisible (int, int) { return true; }
    bool PluginPresetManagerComponent::isPresetEditable (int, int) { return true; }

    // Hit test for the star that paintPresetItem() draws around the same centre, 10 pixels from
    // the right edge at half height. In a row 200 wide and 20 high the centre is (190, 10): x =
    // 183 hits, x = 182 is exactly 8 away and misses. Move the two together.
    bool PluginPresetManagerComponent::isOnFlagIcon (int x, int y, int rowWidth, int rowHeight)
    {
        return juce::Point<int> (x, y).getDistanceFrom ({ rowWidth - 10, rowHeight / 2 }) < 8;
    }

    void PluginPresetManagerComponent::resized()
    {
        if (getWidth() > 0 && getHeight() > 0)
            layout();
    }

    // Stacks label, bank list, bank buttons, preset list and preset buttons. At 200 x 400 the bank
    // list covers y 20 to 180, its buttons 180 to 200, the preset list 203 to 380 and the last row
    // 380 to 400. Writing h - h / 2 keeps that last row at h - 20 for odd heights too.
    void PluginPresetManagerComponent::layout()
    {
        const auto w = getWidth();
        const auto h = getHeight();

        loadedPresetLabel->setBounds (0, 0, w - 10, 20);
        dirtyIndicator->setBounds (w - 10, 5, 10, 10);
        bankList->setBounds (0, 20, w, h / 2 - 40);
        bankAddButton->setBounds (0, h / 2 - 20, w / 2, 20);
        bankRemoveButton->setBounds (w / 2, h / 2 - 20, w / 2, 20);
        presetList->setBounds (0, h / 2 + 3, w, h - h / 2 - 23);

        auto row = juce::Rectangle<int> (presetList->getX(), presetList->getBottom(), presetList->getWidth(), 20);
        presetClearButton->setBounds (row.removeFromRight (juce::jmin (row.getWidth(), 20)));
        const auto r = row.getWidth();
        // CLEAR takes 20 pixels and the others share the rest: of 200, 180 remain, 60 each with
        // ADD or 90 each without. LOAD gets what is left over, so rounding leaves no gap.
        const auto q = presetAddButton != nullptr ? r / 3 : r / 2;

        if (presetAddButton != nullptr)
            presetAddButton->setBounds (row.removeFromRight (q));

        presetSaveButton->setBounds (row.removeFromRight (q));
        presetLoadButton->setBounds (row);
    }

    void PluginPresetManagerComponent::paintBankItem (juce::Graphics& g, int bank, int width, int height, bool selected, bool, int)
    {
        g.fillAll (findColour (selected ? selectedRowBackgroundColourId : rowBackgroundColourId, true));
        g.setColour (findColour (selected ? selectedNumberTextColourId : numberTextColourId, true));
        g.drawText (juce::String (bank + 1) + ".", 0, 0, 30, height, juce::Justification::centredRight, false);
        g.setColour (findColour (selected ? selectedNameTextColourId : nameTextColourId, true));
        g.drawText (user->copyBankName (bank), 35, 0, width - 35, height, juce::Justification::centredLeft, false);
    }

    // An empty slot keeps its number but is drawn at half strength and without a star. When stars
    // are shown, the name stops 20 pixels short so it does not run under them.
    void PluginPresetManagerComponent::paintPresetItem (juce::Graphics& g, int bank, int preset, int width, int height, bool selected, bool, int)
    {
        const auto empty = user->isPresetEmpty (bank, preset);
        const auto text = empty ? juce::String ("<empty>") : user->copyPresetName (bank, preset);
        const auto alpha = empty ? 0.5f : 1.0f;

        g.fillAll (findColour (selected ? selectedRowBackgroundColourId : rowBackgroundColourId, true));
        g.setColour (findColour (selected ? selectedNumberTextColourId : numberTextColourId, true).withMultipliedAlpha (alpha));
        g.drawText (juce::String (preset + 1) + ".", 0, 0, 30, height, juce::Justification::centredRight, false);
        g.setColour (findColour (selected ? selectedNameTextColourId : nameTextColourId, true).withMultipliedAlpha (alpha));
        g.drawText (text, 35, 0, width - 35 - (starIcons ? 20 : 0), height, juce::Justification::centredLeft, false);

        if (starIcons && ! empty)
        {
            juce::Path star;
            star.addStar ({ (float) (width - 10), (float) (height / 2) }, 5, 3.0f, 6.0f, 0.0f);
            // Only bit 0 of the flag is the star; masking keeps other bits from selecting an
            // unrelated colour id.
            g.setColour (findColour (starOffColourId + (user->getPresetFlag (bank, preset) & 1), false));
            g.fillPath (star);
        }
    }

    //==============================================================================
    int PluginPresetManagerComponent::bankForRow (int row, int defaultValue) const
    {
        // A negative row stands for no selection and gives -1 whatever the default; `defaultValue`
        // is only for rows past the end.
        if (row < 0)
            return -1;

        return row < bankRows.size() ? bankRows.getUnchecked (row) : defaultValue;
    }

    int PluginPresetManagerComponent::presetForRow (int row, int defaultValue) const
    {
        if (row < 0)
            return -1;

        return row < presetRows.size() ? presetRows.getUnchecked (row) : defaultValue;
    }

    // The one record of which bank is shown, as an index in the manager; -1 when there is none.
    int PluginPresetManagerComponent::shownBank() const
    {
        return presetModel.getBank();
    }

    // Grows the list with -1 until `bank` is a valid index: size 2 and bank 3 adds two entries. A
    // bank of -1 adds nothing.
    void PluginPresetManagerComponent::ensureRemembered (int bank)
    {
        while (bank >= rememberedPresets.size())
            rememberedPresets.add (-1);
    }

    void PluginPresetManagerComponent::rebuildBankRows()
    {
        bankRows.clearQuick();

        for (int b = 0; b < user->getNumBanks(); ++b)
            if (isBankVisible (b))
                bankRows.add (b);

        // Read before the selection is dropped: deselecting calls selectedRowsChanged() with row
        // -1, which sets the shown bank to -1.
        const auto shown = shownBank();
        {
            // The selection changes made here only follow the manager: they are not the user's
            // choice of bank, so the remembered last bank stays as it was.
            const juce::ScopedValueSetter<bool> svs (rebuildingBankRows, true);
            // Cleared first so that selecting the row below counts as a change even when the row
            // number is the same; a list box ignores selecting a row that is already selected.
            bankList->deselectAllRows();
            bankList->updateContent();
            const auto row = bankRows.indexOf (shown);

            if (row >= 0)
                bankList->selectRow (row);
            else
                presetModel.setBank (-1);
        }

        // Needed even after a row was selected above: if the bank has no row any more, this is
        // what empties the preset list.
        rebuildPresetRows();
    }

    void PluginPresetManagerComponent::rebuildPresetRows()
    {
        presetRows.clearQuick();
        const auto b = shownBank();

        if (b >= 0)
            for (int p = 0; p < user->getNumPresets (b); ++p)
                if (isPresetVisible (b, p))
                    presetRows.add (p);

        // Comes after presetRows is filled, because the list box asks getNumRows() for the new
        // count.
        presetList->updateContent();
        const auto remembered = juce::isPositiveAndBelow (b, rememberedPresets.size()) ? rememberedPresets[b] : -1;
        const auto row = remembered >= 0 ? presetRows.indexOf (remembered) : -1;

        if (row >= 0)
        {
            // This comes back through selectedRowsChanged(), which stores the same preset again
            // and, outside a bank rebuild, saves the state.
            presetList->selectRow (row);
        }
        else
        {
            // The remembered preset survives this, as selectedRowsChanged() ignores row -1 for
            // presets. A preset that is merely hidden can be highlighted again later.
            presetList->deselectAllRows();

            if (presetList->getHeight() > 0)
                presetList->scrollToEnsureRowIsOnscreen (0);
        }

        // Asked for explicitly because another bank may have the same number of rows and the same
        // selected row, yet different names.
        presetList->repaint();
    }

    // A bank without a row leaves the present selection alone.
    void PluginPresetManagerComponent::selectBankRowShowing (int bank)
    {
        const auto row = bankRows.indexOf (bank);

        if (row >= 0)
            bankList->selectRow (row);
    }

    //==============================================================================
    void PluginPresetManagerComponent::saveListState()
    {
        auto& state = core.getUiState();

        // A closed manager has no ids to give: what was stored last stays (it is brought up to
        // date whenever the user highlights a preset).
        if (user->isOpen())
        {
            juce::Array<juce::var> ids;

            // The order of the ids doesn't matter: each is looked up on its own when restored.
            // Banks without a highlight are left out.
            for (int b = rememberedPresets.size(); --b >= 0;)
                if (rememberedPresets[b] >= 0)
                    ids.add (juce::var (user->getPresetId (b, rememberedPresets[b])));

            state.set (presetsSelectedKey, juce::var (ids));
        }

        // With no bank selected the key is removed, not set to -1. The difference counts in
        // restoreListState(), which tries its fallbacks only when the key is missing.
        const auto row = bankList->getSelectedRow (0);

        if (row >= 0)
            state.set (lastSelectedBankKey, bankForRow (row, -1));
        else
            state.remove (lastSelectedBankKey);
    }

    void PluginPresetManagerComponent::restoreListState()
    {
        rememberedPresets.clearQuick();
        rememberedPresets.insertMultiple (0, -1, user->getNumBanks());
        auto& state = core.getUiState();

        // All highlights must be back in rememberedPresets before a bank is selected below.
        // Selecting a bank highlights its remembered preset, and that saves the state over these
        // stored ids.
        if (const auto* ids = state.getVarPointer (presetsSelectedKey); ids != nullptr && ids->isArray())
        {
            for (int i = ids->size(); --i >= 0;)
            {
                int b = -1, p = -1;

                // An id that is no longer found, for example of a deleted preset, is dropped.
                if (user->findPresetById ((juce::int64) (*ids)[i], b, p) && b >= 0)
                {
                    ensureRemembered (b);
                    rememberedPresets.set (b, p);
                }
            }
        }

        const auto sourceId = core.currentSetup() != nullptr ? core.currentSetup()->getSourcePresetId() : juce::String();

        // The stored bank wins, then the preset the current setup came from, then the first row. A
        // stored index that is out of range, such as -1, selects nothing and does not fall through
        // to the others.
        if (state.contains (lastSelectedBankKey))
        {
            const auto b = (int) state.getWithDefault (lastSelectedBankKey, 0);

            if (juce::isPositiveAndBelow (b, user->getNumBanks()))
                selectBankRowShowing (b);
        }
        else if (sourceId.isNotEmpty())
        {
            selectPresetById (sourceId);
        }
        else if (bankRows.size() > 0)
        {
            bankList->selectRow (0);
        }

        setLoadedPresetText (core.currentSetup() != nullptr ? core.currentSetup()->getSourcePresetName() : juce::String());
    }

    void PluginPresetManagerComponent::selectPresetById (const juce::String& idText)
    {
        if (idText.isEmpty())
            return;

        int b = -1, p = -1;

        if (! user->findPresetById (idText.getLargeIntValue(), b, p))
            return;

        const auto bankRow = bankRows.indexOf (b);

        // The preset's bank has no row, so the selection is cleared, which empties the preset list
        // too, instead of leaving an unrelated bank highlighted.
        if (bankRow < 0)
        {
            bankList->deselectAllRows();
            return;
        }

        // The bank goes first: selecting it refills presetRows, and only then does the lookup
        // below refer to the right bank.
        bankList->selectRow (bankRow);
        const auto presetRow = presetRows.indexOf (p);

        if (presetRow >= 0)
        {
            presetList->selectRow (presetRow);
        }
        else
        {
            presetList->deselectAllRows();

            // A hidden preset has no row to select, so it is remembered directly; normally the
            // selection callback does this.
            if (b < rememberedPresets.size())
                rememberedPresets.set (b, p);
        }
    }

    void PluginPresetManagerComponent::setLoadedPresetText (const juce::String& text)
    {
        loadedPresetLabel->setText (text, juce::dontSendNotification);
    }

    void PluginPresetManagerComponent::setCornerButtonVisible (bool visible)
    {
        dirtyIndicator->setVisible (visible);
    }

    void PluginPresetManagerComponent::refreshBanks()
    {
        starIcons = false;
        rebuildBankRows();
    }

    void PluginPresetManagerComponent::setEmptyPresetLoadingAllowed (bool allowed)
    {
        emptyPresetsLoadable = allowed;
        rebuildBankRows();
    }

    //==============================================================================
    // Manager changes.
    void PluginPresetManagerComponent::presetManagerOpened (PresetManager&)
    {
        // The rows have to exist before restoreListState() can select among them.
        rebuildBankRows();
        restoreListState();
        bankList->repaint();
        presetList->repaint();
    }

    void PluginPresetManagerComponent::presetManagerClosed (PresetManager&)
    {
        // Saved before the next two steps clear the remembered presets and the bank selection it
        // reads.
        saveListState();
        rememberedPresets.clearQuick();
        rebuildBankRows();
        bankList->repaint();
        presetList->repaint();
    }

    void PluginPresetManagerComponent::bankInserted (PresetManager&, int bank)
    {
        // Pads the list up to the new bank so that the insert lands exactly at its index;
        // inserting past the end would only append. With size 1 and bank 3, two entries are added
        // first. The entries from `bank` on move up by one, as the banks do.
        ensureRemembered (bank - 1);
        rememberedPresets.insert (bank, -1);
        rebuildBankRows();
        bankList->repaint();
        // Done outside the rebuild, so the new bank also becomes the remembered last bank.
        selectBankRowShowing (bank);
    }

    void PluginPresetManagerComponent::bankDeleted (PresetManager&, int bank)
    {
        // Removing the entry moves the later ones down with their banks. It has to happen before
        // the rebuild, which reads the entry at the shown index.
        if (juce::isPositiveAndBelow (bank, rememberedPresets.size()))
            rememberedPresets.remove (bank);

        rebuildBankRows();
        bankList->repaint();
    }

    void PluginPresetManagerComponent::bankHeaderChanged (PresetManager&, int bank)
    {
        const auto row = bankRows.indexOf (bank);

        if (row >= 0)
            bankList->repaintRow (row);

        // Repainting the row is enough for other banks; for the shown one both lists are rebuilt.
        if (bank == shownBank())
        {
            rebuildBankRows();
            presetList->repaint();
        }
    }

    void PluginPresetManagerComponent::bankMoved (PresetManager&, int from, int to)
    {
        // Taken before the rebuild. Afterwards `from` names a different bank, so the selection has
        // to be sent after the moved one, to `to`.
        const auto wasShown = from == shownBank();

        // The remembered presets move with their banks: [5, 7, -1, 2] moved from 1 to 3 becomes
        // [5, -1, 2, 7]. If `to` lies beyond the list, -1 makes juce::Array move the entry to the
        // end.
        if (from != to && juce::isPositiveAndBelow (from, rememberedPresets.size()))
            rememberedPresets.move (from, juce::isPositiveAndBelow (to, rememberedPresets.size()) ? to : -1);

        rebuildBankRows();
        bankList->repaint();

        if (wasShown)
            selectBankRowShowing (to);
    }

    void PluginPresetManagerComponent::presetInserted (PresetManager&, int bank, int preset)
    {
        if (bank != shownBank())
            return;

        ensureRemembered (bank);
        // Puts the highlight on the new preset; the limits keep the index within the bank.
        rememberedPresets.set (bank, juce::jlimit (-1, user->getNumPresets (bank) - 1, preset));
        rebuildPresetRows();
    }

    void PluginPresetManagerComponent::presetDeleted (PresetManager&, int bank, int)
    {
        if (bank != shownBank())
            return;

        ensureRemembered (bank);
        // The index stays, so the highlight passes to the preset that moved into the gap. Deleting
        // the last of five with index 4 highlighted leaves four presets and gives 3; a bank that
        // is now empty gives -1.
        rememberedPresets.set (bank, juce::jlimit (-1, user->getNumPresets (bank) - 1, rememberedPresets[bank]));
        rebuildPresetRows();
    }

    void PluginPresetManagerComponent::presetHeaderChanged (PresetManager&, int bank, int preset)
    {
        if (bank != shownBank())
            return;

        const auto row = presetRows.indexOf (preset);

        if (row >= 0)
            presetList->repaintRow (row);
    }

    void PluginPresetManagerComponent::presetMoved (PresetManager&, int bank, int from, int to)
    {
        if (bank != shownBank())
            return;

        // Keeps the highlight on the moved preset instead of on its old position. It must be set
        // before the rebuild, which selects from it.
        if (juce::isPositiveAndBelow (bank, rememberedPresets.size()) && rememberedPresets[bank] == from)
            rememberedPresets.set (bank, to);

        rebuildPresetRows();
    }

    //==============================================================================
    // List callbacks.
    int PluginPresetManagerComponent::getNumRows (ListBoxModelProxy& model)
    {
        // The counts come from the row maps, not from the manager, so hidden banks and presets
        // take no rows.
        return &model == &bankModel ? bankRows.size() : presetRows.size();
    }

    void PluginPresetManagerComponent::paintListBoxItem (ListBoxModelProxy& model, int row, juce::Graphics& g, int width, int height, bool selected)
    {
        if (&model == &bankModel)
        {
            // A list box may ask to paint rows beyond the last one; those map to -1 and are
            // skipped.
            const auto b = bankForRow (row, -1);

            if (b >= 0)
                paintBankItem (g, b, width, height, selected, isBankEditable (b), row);

            return;
        }

        const auto b = shownBank();
        const auto p = presetForRow (row, -1);

        if (b >= 0 && p >= 0)
            paintPresetItem (g, b, p, width, height, selected, isPresetEditable (b, p), row);
    }

    void PluginPresetManagerComponent::selectedRowsChanged (ListBoxModelProxy& model, int lastRowSelected)
    {
        if (&model == &bankModel)
        {
            const auto b = bankForRow (lastRowSelected, -1);

            // Stores the choice only when it did not come from rebuildBankRows(), which clears and
            // restores the selection itself and would otherwise store -1 on the way.
            if (! rebuildingBankRows)
                core.getUiState().set (lastSelectedBankKey, b);

            // The bank is set before the rebuild because rebuildPresetRows() reads it through
            // shownBank().
            presetModel.setBank (b);
            rebuildPresetRows();
            return;
        }

        const auto b = shownBank();

        // Clearing the selection reports row -1 and is ignored, so the bank keeps its remembered
        // preset.
        if (lastRowSelected >= 0 && b >= 0)
        {
            ensureRemembered (b);
            rememberedPresets.set (b, presetForRow (lastRowSelected, -1));

            // Held back during a bank rebuild, for the same reason as the bank key above.
            if (! rebuildingBankRows)
                saveListState();
        }
    }

    void PluginPresetManagerComponent::backgroundClicked (ListBoxModelProxy& model, const juce::MouseEvent& e)
    {
        if (! e.mods.isRightButtonDown() && ! e.mods.isPopupMenu())
            return;

        // The menu answers later, and the editor may have been closed by then; the safe pointer
        // turns null when this component is deleted.
        juce::Component::SafePointer<PluginPresetManagerComponent> self (this);

        if (&model == &bankModel)
        {
            showMenu (createBankBackgroundMenu(), [self] (int result)
                      {
                if (self != nullptr)
                    self->handleBankBackgroundMenuResult (result); });
            return;
        }

        // Needs a shown bank to act on, and is not offered when the banks have a fixed size.
        if (shownBank() >= 0 && ! hasFixedSizeBanks())
            showMenu (createPresetBackgroundMenu(), [self] (int result)
                      {
                if (self != nullptr)
                    self->handlePresetBackgroundMenuResult (result); });
    }

    void PluginPresetManagerComponent::listBoxItemClicked (ListBoxModelProxy& model, int row, const juce::MouseEvent& e)
    {
        const auto right = e.mods.isRightButtonDown() || e.mods.isPopupMenu();

        if (&model == &bankModel)
        {
            const auto b = bankForRow (row, -1);

            if (right && b >= 0)
                showMenu (createBankRowMenu (b, e.mods.isAltDown()), {});

            return;
        }

        const auto b = shownBank();
        const auto p = presetForRow (row, -1);

        if (b < 0 || p < 0 || ! isPresetEditable (b, p))
            return;

        if (right)
        {
            // Read once at the click, so building the menu and handling its result use the same
            // value even if the key is released in between.
            const auto alt = e.mods.isAltDown();
            juce::Component::SafePointer<PluginPresetManagerComponent> self (this);
            showMenu (createPresetRowMenu (b, p, alt), [self, b, p, alt] (int result)
                      {
                if (self != nullptr)
                    self->handlePresetRowMenuResult (result, b, p, alt); });
            return;
        }

        // Flips bit 0 and keeps the other bits: 6 becomes 7, then 6 again. The width of the
        // visible row is used so that the hit area matches the painted star when a scroll bar
        // narrows the row.
        if (starIcons && e.mods.isLeftButtonDown() && ! user->isPresetEmpty (b, p)
            && isOnFlagIcon (e.x, e.y, presetList->getVisibleRowWidth(), presetList->getRowHeight()))
            user->setPresetFlag (b, p, user->getPresetFlag (b, p) ^ 1);
    }

    void PluginPresetManagerComponent::listBoxItemSecondClicked (ListBoxModelProxy& model, int row)
    {
        if (&model == &bankModel)
        {
            const auto b = bankForRow (row, -1);

            if (b >= 0 && isBankEditable (b))
                renameBank (b);

            return;
        }

        const auto b = shownBank();
        const auto p = presetForRow (row, -1);

        // An empty slot has no name to change, so only filled ones are renamed.
        if (b >= 0 && p >= 0 && isPresetEditable (b, p) && ! user->isPresetEmpty (b, p))
            renamePreset (b, p);
    }

    void PluginPresetManagerComponent::listBoxItemDoubleClicked (ListBoxModelProxy& model, int row, const juce::MouseEvent& e)
    {
        if (&model == &bankModel)
            return;

        const auto b = shownBank();
        const auto p = presetForRow (row, -1);

        if (b < 0 || p < 0 || ! isPresetEditable (b, p) || ! e.mods.isLeftButtonDown())
            return;

        // Clicks on the star belong to listBoxItemClicked(), which toggles it, so a quick double
        // click there must not load the preset as well.
        if (starIcons && ! user->isPresetEmpty (b, p)
            && isOnFlagIcon (e.x, e.y, presetList->getVisibleRowWidth(), presetList->getRowHeight()))
            return;

        // Empty slots get this far as well, whereas returnKeyPressed() stops at them.
        loadPreset (b, p);
    }

    void PluginPresetManagerComponent::deleteKeyPressed (ListBoxModelProxy& model, int lastRowSelected)
    {
        if (&model == &bankModel)
        {
            const auto b = bankForRow (lastRowSelected, -1);

            if (b >= 0)
                deleteBank (b);

            return;
        }

        const auto b = shownBank();
        const auto p = presetForRow (lastRowSelected, -1);

        if (b >= 0 && p >= 0 && isPresetEditable (b, p))
            removePreset (b, p);
    }

    void PluginPresetManagerComponent::returnKeyPressed (ListBoxModelProxy& model, int lastRowSelected)
    {
        if (&model == &bankModel)
            return;

        const auto b = shownBank();
        const auto p = presetForRow (lastRowSelected, -1);

        if (b >= 0 && p >= 0 && isPresetEditable (b, p) && ! user->isPresetEmpty (b, p))
            loadPreset (b, p);
    }

    // Describes a drag by the first selected row, as a row number and not as an index in the
    // manager. An empty var tells the list box not to start a drag, which is how banks and presets
    // that can't be edited are held in place.
    juce::var PluginPresetManagerComponent::getDragSourceDescription (ListBoxModelProxy& model, const juce::SparseSet<int>& rows)
    {
        if (rows.isEmpty())
            return {};

        const auto row = rows[0];

        if (&model == &bankModel)
        {
            const auto b = bankForRow (row, -1);
            return b >= 0 && isBankEditable (b) ? juce::var (row) : juce::var();
        }

        const auto b = shownBank();
        const auto p = presetForRow (row, -1);
        return b >= 0 && p >= 0 && isPresetEditable (b, p) ? juce::var (row) : juce::var();
    }

    //==============================================================================
    void PluginPresetManagerComponent::buttonClicked (juce::Button* button)
    {
        if (button == bankAddButton)
        {
            createNewBank (-1);
            return;
        }

        if (button == bankRemoveButton)
        {
            const auto b = bankForRow (bankList->getSelectedRow (0), -1);

            if (b >= 0)
                deleteBank (b);

            return;
        }

        const auto b = shownBank();

        // Handled before the checks on the highlighted preset, because adding needs only a bank.
        // The number of presets is the index just past the last one, so the new preset goes at the
        // end.
        if (button == presetAddButton)
        {
            if (b >= 0)
                insertPreset (b, user->getNumPresets (b));

            return;
        }

        const auto row = presetList->getSelectedRow (0);
        const auto p = presetForRow (row, -1);

        // LOAD, SAVE and CLEAR all act on the highlighted preset and do nothing without one that
        // may be edited.
        if (b < 0 || row < 0 || p < 0 || ! isPresetEditable (b, p))
            return;

        if (button == presetLoadButton)
            loadPreset (b, p);
        else if (button == presetSaveButton)
            savePreset (b, p);
        else if (button == presetClearButton)
            removePreset (b, p);
    }

    //==============================================================================
    // Dialogs.
    void PluginPresetManagerComponent::confirm (const juce::String& title, const juce::String& message, std::function<void()> onYes)
    {
        juce::Component::SafePointer<PluginPresetManagerComponent> self (this);
        // The answer may come after this component is gone. onYes runs only for "Yes" and only
        // while the component exists, so it may use the component's members.
        DialogRunner::get().ask (DialogRunner::Icon::none, title, message, "Yes", "No", [self, onYes] (bool yes)
                                 {
            if (yes && self != nullptr && onYes != nullptr)
                onYes(); });
    }

    void PluginPresetManagerComponent::showMessage (const juce::String& title, const juce::String& message)
    {
        DialogRunner::get().showMessage (DialogRunner::Icon::none, title, message, "OK", {});
    }

    void PluginPresetManagerComponent::askName (const juce::String& text, NameMode mode, NameKind kind,
                                                std::function<void (const juce::String&)> onOk)
    {
        const juce::String what (kind == NameKind::bank ? "bank" : "preset");
        const auto title = (mode == NameMode::rename ? "Rename " : "New ") + what;
        const auto message = juce::String ("Enter a ") + (mode == NameMode::rename ? "new name for the " : "name for the new ") + what;

        auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, dialogParent);

        if (dialogParent != nullptr)
            window->setLookAndFeel (&dialogParent->getLookAndFeel());

        window->addTextEditor ("name", text);
        window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // Centred only now, as the text field and the buttons added above change the size of the
        // window.
        if (dialogParent != nullptr)
            window->centreAroundComponent (dialogParent, window->getWidth(), window->getHeight());

        // The window now belongs to nameDialog; the text is read from `closed` while the window
        // still exists. Cancel gives 0 and calls nothing. The name is trimmed but can be empty,
        // which onOk has to expect.
        nameDialog.run (std::move (window), [onOk] (int result, juce::AlertWindow& closed)
                        {
            if (result != 0 && onOk != nullptr)
                onOk (closed.getTextEditorContents ("name").trim()); });
    }

    void PluginPresetManagerComponent::showMenu (const juce::PopupMenu& menu, std::function<void (int)> onResult)
    {
        // A copy, since the look and feel is set on it and the caller's menu is const.
        auto m = menu;

        if (menuLookAndFeel != nullptr)
            m.setLookAndFeel (menuLookAndFeel);

        auto options = juce::PopupMenu::Options().withStandardItemHeight (menuItemHeight);
        m.showMenuAsync (options, [onResult] (int result)
                         {
            // Also called with 0 when the menu is dismissed, so handlers must treat 0 as no
            // choice.
            if (onResult != nullptr)
                onResult (result); });
    }

    // Without preferences the folder is not kept, and getDialogDirectory() goes on answering with
    // the desktop.
    void PluginPresetManagerComponent::rememberDialogDirectory (const juce::File& folder)
    {
        if (preferences != nullptr)
            preferences->setValue (PreferenceIds::lastDialogDirectory, folder.getFullPathName(), false, true);
    }

    juce::File PluginPresetManagerComponent::getDialogDirectory() const
    {
        if (preferences == nullptr)
            return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);

        const auto path = preferences->getValue (PreferenceIds::lastDialogDirectory).toString();
        // An empty or relative path, as when nothing has been stored yet, falls back to the
        // desktop; juce::File expects an absolute path.
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    }

    void PluginPresetManagerComponent::writeClipboardText (const juce::String& text)
    {
        juce::SystemClipboard::copyTextToClipboard (text);
    }

    juce::String PluginPresetManagerComponent::readClipboardText()
    {
        return juce::SystemClipboard::getTextFromClipboard();
    }

    // True when writeXmlReplacingFile() returns something empty; whatever it reports on failure is
    // dropped, so callers learn only that the write failed.
    bool PluginPresetManagerComponent::writeXmlSafely (const juce::XmlElement& element, const juce::File& file)
    {
        return writeXmlReplacingFile (element, file).isEmpty();
    }

} // namespace qx
