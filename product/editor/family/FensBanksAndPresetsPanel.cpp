// The family's drop-down banks-and-presets panel, which the toolbar's open-menu button shows when
// the editor's multi-bank option is on.

#include "product/editor/family/FensBanksAndPresetsPanel.h"

#include "framework/core/PluginCore.h"
#include "framework/core/PluginResources.h"
#include "framework/core/PluginSetup.h"
#include "gui/skin/StuffRepository.h"
#include "product/engine/FensCore.h"

namespace
{
    // Falls back to the default typeface at the same height when there is no repository or it
    // lacks the named face, so the caller gets a font of the right size either way.
    juce::Font repositoryFont (const char* name, float height)
    {
        if (const auto* repo = qx::PluginResources::findStuffRepository())
            if (auto face = repo->getTypeface (name))
                return juce::Font (face).withHeight (height);

        return juce::Font (height);
    }
}

//==============================================================================
FensToolbar::PresetManagerComponent::PresetManagerComponent (qx::PluginCore& c)
    : qx::PluginPresetManagerComponent ("PresetManagerComponent", c),
      listFont (repositoryFont ("Myriad Pro Regular", 18.0f))
{
    buttonLookAndFeel.setTextHeightRatio (0.5833333f);
    scrollBarLookAndFeel.setColour (juce::ScrollBar::thumbColourId, juce::Colour (FensColours::panel));
    scrollBarLookAndFeel.thumbInsets = juce::BorderSize<int> (1, 1, 1, 1);
    setColour (dropMarkerColourId, juce::Colour (FensColours::accent));

    for (auto* label : { &banksLabel, &presetsLabel })
    {
        label->setFont (repositoryFont ("Myriad Pro Semibold", 18.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (FensColours::text));
        addAndMakeVisible (*label);
    }

    setMenuLookAndFeel (&FensPopupMenuLookAndFeel::getInstance());
    refreshBanks();

    // The panel does without these two children of the base class. They are looked up by name, an
    // absent one is skipped, and layout() gives them no bounds, so they stay empty and hidden.
    for (auto* name : { "loadedPresetLabel", "presetDirtyIndicator" })
        if (auto* child = findComponent (name))
        {
            child->setSize (0, 0);
            child->setVisible (false);
        }

    // The casts give both entries the one pointer type that the braced list needs.
    for (juce::ListBox* list : { static_cast<juce::ListBox*> (&getBankList()), static_cast<juce::ListBox*> (&getPresetList()) })
    {
        list->setRowHeight (24);
        list->setColour (juce::ListBox::backgroundColourId, juce::Colour (FensColours::black));
        list->getViewport()->setScrollBarThickness (8);
        // The scroll bar does not take ownership of the look-and-feel, a member of this object, so
        // the destructor has to detach it.
        list->getVerticalScrollBar().setLookAndFeel (&scrollBarLookAndFeel);
    }

    setColour (rowBackgroundColourId, juce::Colour (FensColours::panel));
    setColour (nameTextColourId, juce::Colour (FensColours::text));
    setColour (numberTextColourId, juce::Colour (FensColours::text));
    setColour (selectedRowBackgroundColourId, juce::Colour (FensColours::accent));
    setColour (selectedNameTextColourId, juce::Colour (FensColours::textOn));
    setColour (selectedNumberTextColourId, juce::Colour (FensColours::textOn));

    if (auto* add = findButton ("bankAddButton"))
        add->setButtonText ("ADD");

    for (auto* name : { "bankAddButton", "bankRemoveButton", "presetLoadButton", "presetSaveButton", "presetClearButton" })
        if (auto* button = findButton (name))
            button->setLookAndFeel (&buttonLookAndFeel);

    const auto* repo = qx::PluginResources::findStuffRepository();
    // Null without a repository; the bin buttons then keep the images they already have.
    const auto* trash = repo != nullptr ? repo->getDrawable ("/vector/trash") : nullptr;

    // Images and the edge indent belong to juce::DrawableButton, so a button of another type, or a
    // missing one, is passed over.
    for (auto* name : { "bankRemoveButton", "presetClearButton" })
        if (auto* button = dynamic_cast<juce::DrawableButton*> (findButton (name)))
        {
            // setImages() makes its own copy, so the repository's drawable is not handed over.
            if (trash != nullptr)
                button->setImages (trash);

            button->setEdgeIndent (5);
        }
}

FensToolbar::PresetManagerComponent::~PresetManagerComponent()
{
    // The look-and-feels are members of this class and are destroyed before the base class part,
    // which still has the lists and buttons. Every use set in the constructor is therefore undone
    // here first; JUCE asserts when a look-and-feel is deleted while a component still refers to
    // it.
    getBankList().getVerticalScrollBar().setLookAndFeel (nullptr);
    getPresetList().getVerticalScrollBar().setLookAndFeel (nullptr);

    for (auto* name : { "bankAddButton", "bankRemoveButton", "presetLoadButton", "presetSaveButton", "presetClearButton" })
        if (auto* button = findButton (name))
            button->setLookAndFeel (nullptr);
}

// Two columns, each a 24-pixel heading, a list, a 1-pixel gap and a 24-pixel button row. In a
// panel of 498 by 398 the banks take x 0 to 244 and the presets start at 249, 249 wide; the lists
// run from y 24 to 373 and the buttons start at 374.
void FensToolbar::PresetManagerComponent::layout()
{
    const auto w = getWidth();
    const auto h = getHeight();
    auto bankColumn = juce::Rectangle<int> (0, 0, w / 2 - 5, h);
    // Taking w - w / 2 rather than w / 2 gives the odd pixel to the presets: a width of 499 starts
    // them at 249 with 250 pixels.
    auto presetColumn = juce::Rectangle<int> (w / 2, 0, w - w / 2, h);

    banksLabel.setBounds (bankColumn.getX(), 0, bankColumn.getWidth(), 24);
    presetsLabel.setBounds (presetColumn.getX(), 0, presetColumn.getWidth(), 24);
    // The 49 pixels are the heading, the button row and the gap between list and buttons (24 + 24
    // + 1).
    getBankList().setBounds (bankColumn.getX(), 24, bankColumn.getWidth(), h - 49);
    getPresetList().setBounds (presetColumn.getX(), 24, presetColumn.getWidth(), h - 49);

    auto bankRow = juce::Rectangle<int> (bankColumn.getX(), h - 24, bankColumn.getWidth(), 24);
    // Cut from the right: the remove button, the gap, and the add button gets what is left. A row
    // of 244 splits into 219, 1 and 24.
    findComponent ("bankRemoveButton")->setBounds (bankRow.removeFromRight (juce::jmin (24, bankRow.getWidth())));
    bankRow.removeFromRight (juce::jmin (1, bankRow.getWidth()));
    findComponent ("bankAddButton")->setBounds (bankRow);

    auto presetRow = juce::Rectangle<int> (presetColumn.getX(), h - 24, presetColumn.getWidth(), 24);
    findComponent ("presetClearButton")->setBounds (presetRow.removeFromRight (juce::jmin (24, presetRow.getWidth())));
    presetRow.removeFromRight (juce::jmin (1, presetRow.getWidth()));
    // The width left for load and save once the clear button and its gap are gone. From a row of
    // 249, r is 224: save gets (224 - 1) / 2 = 111, the gap 1, and load the remaining 112.
    const auto r = presetRow.getWidth();
    findComponent ("presetSaveButton")->setBounds (presetRow.removeFromRight (juce::jmax (0, juce::jmin (r, (r - 1) / 2))));
    presetRow.removeFromRight (juce::jmin (1, presetRow.getWidth()));
    findComponent ("presetLoadButton")->setBounds (presetRow);
}

// The base class draws the row but is told it is one pixel shorter, 23 of 24, which leaves the
// bottom line to the list's black background as a divider. paintPresetItem() does the same.
void FensToolbar::PresetManagerComponent::paintBankItem (juce::Graphics& g, int bank, int width, int height, bool selected, bool editable, int row)
{
    g.setFont (listFont);
    qx::PluginPresetManagerComponent::paintBankItem (g, bank, width, height - 1, selected, editable, row);
}

void FensToolbar::PresetManagerComponent::paintPresetItem (juce::Graphics& g, int bank, int preset, int width, int height, bool selected, bool editable, int row)
{
    g.setFont (listFont);
    qx::PluginPresetManagerComponent::paintPresetItem (g, bank, preset, width, height - 1, selected, editable, row);
}

//==============================================================================
FensToolbar::BanksAndPresetsPanel::BanksAndPresetsPanel (qx::PluginCore& core)
    : presetManager (core)
{
    // An opaque component must cover its whole area, which the fillAll() in paint() does.
    setOpaque (true);
    dialogParent.setLookAndFeel (&FensAlertWindowLookAndFeel::getInstance());
    addChildComponent (dialogParent);
    addAndMakeVisible (presetManager);
    presetManager.setDialogParent (&dialogParent);
    // Comes last because it calls resized(), which places both children.
    setSize (500, 400);
}

FensToolbar::BanksAndPresetsPanel::~BanksAndPresetsPanel()
{
    // Members are destroyed in reverse order, presetManager before dialogParent. Clearing the
    // pointer first means the manager no longer refers to it during its own destruction.
    presetManager.setDialogParent (nullptr);
    dialogParent.setLookAndFeel (nullptr);
}

void FensToolbar::BanksAndPresetsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (FensColours::black));
}

void FensToolbar::BanksAndPresetsPanel::resized()
{
    // The pixel left free on each side shows the black fill as the frame: 500 by 400 leaves 498 by
    // 398 for the manager.
    const auto inner = getLocalBounds().reduced (1);
    presetManager.setBounds (inner.getX(), inner.getY(), juce::jmax (0, inner.getWidth()), juce::jmax (0, inner.getHeight()));
    dialogParent.setBounds (presetManager.getBounds());
}
