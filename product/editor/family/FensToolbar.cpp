/*
 * Builds the strip of buttons above the panel, lays it out and routes its clicks. The constructor
 * gives each widget its look and, for those that mirror core state, a carer that links it to the
 * core; each carer is refreshed once so the widget starts out current. Preset buttons report to
 * buttonClicked, which hands them to the preset commands or opens the banks and presets panel.
 * That panel is built on first use, then hidden and shown again. In resized most positions derive
 * from widgets placed earlier, so the order there matters.
 */
#include "product/editor/family/FensToolbar.h"

#include "framework/core/PluginResources.h"
#include "framework/core/PluginSetup.h"
#include "gui/editor/CoreStateCarers.h"
#include "gui/editor/ParameterWidgetCarers.h"
#include "gui/skin/StuffRepository.h"
#include "product/editor/family/FensBanksAndPresetsPanel.h"

namespace
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    // Every icon path below is plotted in this 60 by 60 square, which is passed on with the path.
    const juce::Rectangle<float> iconArea (0.0f, 0.0f, 60.0f, 60.0f);
    const juce::PathStrokeType iconStroke (3.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path chevron (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path p;
        p.startNewSubPath (a);
        p.lineTo (b);
        p.lineTo (c);
        return p;
    }

    juce::Path powerIcon()
    {
        juce::Path p;
        p.startNewSubPath (30.0f, 30.0f);
        p.lineTo (30.0f, 5.0f);
        // Angles run clockwise from the top, so the arc goes from 30 to 330 degrees and leaves a
        // 60 degree gap around the vertical line. The final true starts a new sub-path; without it
        // the line's end would be joined to the arc.
        p.addCentredArc (30.0f, 30.0f, 20.0f, 20.0f, 0.0f, pi / 6.0f, 11.0f * pi / 6.0f, true);
        return p;
    }

    juce::Path undoRedoIcon (bool redo)
    {
        juce::Path p;
        // Both arcs start at the bottom and sweep 270 degrees: redo clockwise to the right-hand
        // side at (46, 30), undo anticlockwise to the left-hand side at (14, 30).
        const auto from = redo ? -pi : pi, to = redo ? pi / 2.0f : -pi / 2.0f;
        p.addCentredArc (30.0f, 30.0f, 16.0f, 16.0f, 0.0f, from, to, true);
        const auto e = p.getCurrentPosition();
        // At either end point the arc is heading downwards, so one downward triangle serves as the
        // arrowhead for both directions.
        p.startNewSubPath (e.x - 4.0f, e.y);
        p.lineTo (e.x, e.y + 4.0f);
        p.lineTo (e.x + 4.0f, e.y);
        p.closeSubPath();
        return p;
    }

    juce::Path burgerIcon()
    {
        juce::Path p;
        for (const auto y : { 15.0f, 30.0f, 45.0f })
        {
            p.startNewSubPath (12.0f, y);
            p.lineTo (48.0f, y);
        }
        return p;
    }

    void setIcon (FensButtonLookAndFeel& lookAndFeel, const juce::Path& path, int placement = juce::RectanglePlacement::centred)
    {
        lookAndFeel.setIcon (path, iconStroke, iconArea, placement);
    }

}

FensToolbar::FensToolbar (FensEditor& e)
    : juce::Component ("toolbar"),
      editor (e),
      presetNameWidth (e.getEditorOptions().presetNameWidth),
      presetCommands (e.getFensCore(), e.getEditorOptions().multiBank, dialogs),
      presetFiles (presetCommands, dialogs),
      burger (e, presetCommands, presetFiles)
{
    auto& core = editor.getFensCore();
    const auto& options = editor.getEditorOptions();
    // This holds because paint fills the whole area; a see-through background would need it
    // removed.
    setOpaque (true);

    // Buttons with an icon carry no text (a TextButton starts with its name as its text).
    for (auto* button : { &powerSwitch, &presets.previousButton, &presets.nextButton, &presets.openMenuButton, &compare.abCopyButton,
                          &compare.baCopyButton, &undoButton, &redoButton, &burgerMenu })
        button->setButtonText ({});

    // Power.
    setIcon (powerLookAndFeel, powerIcon());
    // The button flips its own state on a click, and the carer ties that state to the "power"
    // parameter.
    powerSwitch.setClickingTogglesState (true);
    powerSwitch.setLookAndFeel (&powerLookAndFeel);
    addAndMakeVisible (powerSwitch);
    powerCarer = std::make_unique<qx::ParameterSwitchCarer> (core, qx::ParameterKey (0, "power"), powerSwitch);
    powerCarer->refresh();

    // Previous, next, open-menu.
    setIcon (presets.previousLookAndFeel, chevron ({ 35, 12 }, { 22, 30 }, { 35, 48 }));
    setIcon (presets.nextLookAndFeel, chevron ({ 25, 12 }, { 38, 30 }, { 25, 48 }));
    // The open-menu button is as wide as the whole preset name field, so its chevron is pushed to
    // the right edge, clear of the dirty mark and name that lie over the button.
    setIcon (presets.openMenuLookAndFeel, chevron ({ 19, 20 }, { 30, 40 }, { 41, 20 }),
             juce::RectanglePlacement::xRight | juce::RectanglePlacement::yMid);
    const std::pair<juce::TextButton*, FensButtonLookAndFeel*> presetButtons[] = {
        { &presets.previousButton, &presets.previousLookAndFeel },
        { &presets.nextButton, &presets.nextLookAndFeel },
        { &presets.openMenuButton, &presets.openMenuLookAndFeel }
    };
    for (const auto& [button, laf] : presetButtons)
    {
        button->setLookAndFeel (laf);
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // SAVE, SAVE AS.
    presets.saveLookAndFeel.setTextHeightRatio (2.0f / 3.0f);
    presets.saveButton.setButtonText ("SAVE");
    presets.saveButton.setLookAndFeel (&presets.saveLookAndFeel);
    presets.saveButton.addListener (this);
    addAndMakeVisible (presets.saveButton);
    presets.saveAsButton.setButtonText ("SAVE AS");
    presets.saveAsButton.setLookAndFeel (&presets.saveLookAndFeel);
    presets.saveAsButton.addListener (this);
    // With several banks this button is never added and so stays invisible, which is what resized
    // checks to choose between one and two save buttons.
    if (! options.multiBank)
        addAndMakeVisible (presets.saveAsButton);

    // The preset name and the dirty mark.
    presetName.setBorderSize ({});
    presetName.setJustificationType (juce::Justification::centredLeft);
    // The label lies on top of the open-menu button, so clicks must pass through it to open the
    // menu.
    presetName.setInterceptsMouseClicks (false, false);
    presetName.setEditable (false);
    presetName.setColour (juce::Label::textColourId, juce::Colour (FensColours::text));
    presetName.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // Without a repository the label keeps its default font.
    if (const auto* repository = qx::PluginResources::findStuffRepository())
        presetName.setFont (juce::Font (repository->getTypeface ("Myriad Pro Regular")));
    addAndMakeVisible (presetName);
    presetNameCarer = std::make_unique<qx::CurrentPresetNameDisplayCarer> (core, presetName);
    presetNameCarer->setShowBankName (options.multiBank);
    presetNameCarer->refresh();

    dirtyIndicator.setJustification (juce::Justification::centred);
    dirtyIndicator.setColour (qx::PresetDirtyIndicator::dotColourId, juce::Colour (FensColours::text));
    // Added without being made visible, unlike its neighbours, so that it doesn't appear merely
    // because it was added.
    addChildComponent (dirtyIndicator);
    dirtyCarer = std::make_unique<qx::CurrentPresetDirtyIndicatorCarer> (core, dirtyIndicator);
    dirtyCarer->refresh();

    // A/B.
    compare.abLookAndFeel.setTextHeightRatio (2.0f / 3.0f);
    compare.aButton.setButtonText ("A");
    compare.bButton.setButtonText ("B");
    for (auto* button : { &compare.aButton, &compare.bButton })
    {
        button->setClickingTogglesState (true);
        // The shared group id makes A and B exclusive: switching one on switches its sibling off.
        // Both must keep the same parent for this to work.
        button->setRadioGroupId (2563);
        button->setLookAndFeel (&compare.abLookAndFeel);
        addAndMakeVisible (*button);
    }
    setIcon (compare.abCopyLookAndFeel, chevron ({ 25, 12 }, { 38, 30 }, { 25, 48 }));
    setIcon (compare.baCopyLookAndFeel, chevron ({ 35, 12 }, { 22, 30 }, { 35, 48 }));
    compare.abCopyButton.setLookAndFeel (&compare.abCopyLookAndFeel);
    compare.baCopyButton.setLookAndFeel (&compare.baCopyLookAndFeel);
    addAndMakeVisible (compare.abCopyButton);
    addAndMakeVisible (compare.baCopyButton);
    // The carer handles all four compare buttons, so none of them is registered with
    // buttonClicked.
    compare.carer = std::make_unique<FensABWidgetsCarer> (core, &compare.aButton, &compare.bButton, &compare.abCopyButton, &compare.baCopyButton);
    compare.carer->updateButtons();

    // Undo, redo.
    setIcon (undoLookAndFeel, undoRedoIcon (false));
    setIcon (redoLookAndFeel, undoRedoIcon (true));
    undoButton.setLookAndFeel (&undoLookAndFeel);
    redoButton.setLookAndFeel (&redoLookAndFeel);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    undoCarer = std::make_unique<qx::UndoRedoButtonCarer> (core, undoButton, false);
    redoCarer = std::make_unique<qx::UndoRedoButtonCarer> (core, redoButton, true);
    undoCarer->refresh();
    redoCarer->refresh();

    // The burger menu.
    setIcon (burgerLookAndFeel, burgerIcon());
    burgerMenu.setLookAndFeel (&burgerLookAndFeel);
    burgerMenu.onClick = [this]
    { showBurgerMenu(); };
    addAndMakeVisible (burgerMenu);
}

FensToolbar::~FensToolbar()
{
    // Carers first, then the widgets (which leave their look-and-feels), then the look-and-feels.
    undoCarer.reset();
    redoCarer.reset();
    compare.carer.reset();
    dirtyCarer.reset();
    presetNameCarer.reset();
    powerCarer.reset();

    // A button must not outlive the look-and-feel it points to. Any further button given one of
    // this toolbar's look-and-feels belongs in this list too.
    for (auto* button : { &powerSwitch, &presets.previousButton, &presets.nextButton, &presets.openMenuButton, &presets.saveButton,
                          &presets.saveAsButton, &compare.aButton, &compare.bButton, &compare.abCopyButton, &compare.baCopyButton,
                          &undoButton, &redoButton, &burgerMenu })
        button->setLookAndFeel (nullptr);
}

void FensToolbar::showBurgerMenu()
{
    burger.show (burgerMenu);
}

void FensToolbar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (FensColours::black));
}

void FensToolbar::resized()
{
    using namespace qx::vorn;
    // The margin is an eighth of the height and the buttons are squares filling the rest: a height
    // of 40 gives a margin of 5 and squares of 30.
    const auto h = getHeight(), m = h / 8, s = h - 2 * m;

    // The burger is placed from the right edge; the other widgets run from the left, except undo
    // and redo when the options put them at the right.
    burgerMenu << SetSize (s, s) << SetY (m) << SetRightX (getWidth() - m);
    powerSwitch.setBounds (m, m, s, s);
    presets.previousButton.setBounds (powerSwitch.getRight() + m, m, s, s);
    presets.nextButton.setBounds (presets.previousButton.getRight() + 1, m, s, s);
    presets.openMenuButton.setBounds (presets.nextButton.getRight() + 1, m, presetNameWidth, s);

    const auto x0 = presets.openMenuButton.getRight() + 1;
    if (presets.saveAsButton.isVisible())
    {
        presets.saveButton.setBounds (x0, m, 75, s / 2);
        // Placed up from the bottom, so an odd height leaves a one pixel gap: with 31, both
        // buttons are 15 high and the lower one starts 16 below the upper.
        presets.saveAsButton.setBounds (x0, m + s - s / 2, 75, s / 2);
    }
    else
    {
        presets.saveButton.setBounds (x0, m, 75, s);
    }

    const auto& open = presets.openMenuButton;
    // The mark and the name are laid over the open-menu button, although they are its siblings and
    // not its children.
    dirtyIndicator.setBounds (open.getX() + m, open.getY(), juce::jmax (0, s / 3), open.getHeight());
    const auto x1 = dirtyIndicator.getRight() + m;
    // One square is kept free at the right for the chevron. At height 40 with a name width of 200,
    // the button spans 102 to 302, the mark 107 to 117 and the name 122 to 272. The inner and
    // outer jmax keep a narrow button from giving a negative width.
    presetName.setBounds (x1, open.getY(), juce::jmax (0, juce::jmax (0, open.getRight() - x1) - s), open.getHeight());

    // The ascent takes 70 % of the label's height.
    auto font = presetName.getFont();
    // The typeface's ascent is a fraction of the font height, so dividing by it gives the height
    // needed: a 30 pixel label and an ascent of 0.75 give 21 / 0.75 = 28. Without a positive
    // ascent the font is left as it is.
    if (auto typeface = font.getTypefacePtr(); typeface != nullptr && typeface->getAscent() > 0.0f)
        presetName.setFont (font.withHeight ((float) presetName.getHeight() * 0.7f / typeface->getAscent()));

    compare.aButton.setBounds (presets.saveButton.getRight() + m, m, s, s);
    compare.abCopyButton.setBounds (compare.aButton.getRight() + 1, m, s, s);
    // The two copy buttons share one place between A and B; should both be visible, this one lies
    // in front because it was added later.
    compare.baCopyButton.setBounds (compare.abCopyButton.getBounds());
    compare.bButton.setBounds (compare.abCopyButton.getRight() + 1, m, s, s);

    if (editor.getEditorOptions().undoRedoAtRight)
    {
        // Redo is placed first here because undo is measured from its left edge; in the other
        // layout the dependency runs the opposite way.
        redoButton << SetSize (s, s) << SetY (m) << SetRightX (burgerMenu.getX() - m);
        undoButton << SetSize (s, s) << SetY (m) << SetRightX (redoButton.getX() - 1);
    }
    else
    {
        undoButton.setBounds (compare.bButton.getRight() + m, m, s, s);
        redoButton.setBounds (undoButton.getRight() + 1, m, s, s);
    }
}

void FensToolbar::buttonClicked (juce::Button* button)
{
    if (button == &presets.openMenuButton)
    {
        // With several banks the choice is made in the large panel, otherwise in a popup menu at
        // the button.
        if (editor.getEditorOptions().multiBank)
            showBanksAndPresetsPanel_();
        else
            presetCommands.showPresetMenu (presets.openMenuButton);
    }
    else if (button == &presets.saveAsButton)
        presetCommands.savePresetAs();
    else if (button == &presets.saveButton)
        presetCommands.savePreset();
    else if (button == &presets.nextButton)
        presetCommands.stepPreset (true);
    else if (button == &presets.previousButton)
        presetCommands.stepPreset (false);
}

//==============================================================================
void FensToolbar::showBanksAndPresetsPanel_()
{
    // A reference to the owning pointer, so the assignment below fills presets.overlay itself.
    auto& backdrop = presets.overlay;

    if (presets.banksAndPresetsPanel == nullptr)
    {
        if (backdrop == nullptr)
            backdrop = std::make_unique<juce::Component> ("banksAndPresetsBackdrop");

        // The backdrop is a child of the editor because a child of the toolbar would be clipped to
        // the strip and couldn't cover the rest.
        editor.addChildComponent (*backdrop);
        auto panel = std::make_unique<BanksAndPresetsPanel> (editor.getFensCore());
        // Saving or loading a preset in the panel closes it, whatever the two arguments say.
        auto hide = [this] (int, int)
        { hideBanksAndPresetsPanel(); };
        panel->getPresetManager().onPresetSaved = hide;
        panel->getPresetManager().onPresetLoaded = hide;
        presets.banksAndPresetsPanel = std::move (panel);
        backdrop->addAndMakeVisible (*presets.banksAndPresetsPanel);
        backdrop->setInterceptsMouseClicks (true, true);

        // On the backdrop itself only: clicks inside the panel do not close it.
        presets.overlayMouseListener = std::make_unique<qx::vorn::LambdaMouseListener>();
        // Pressing hides only the panel; the backdrop stays until the button is released, so the
        // whole click is spent on closing and doesn't reach the widgets underneath.
        presets.overlayMouseListener->onMouseDown = [this] (const juce::MouseEvent&)
        {
            if (presets.banksAndPresetsPanel != nullptr)
                presets.banksAndPresetsPanel->setVisible (false);
        };
        presets.overlayMouseListener->onMouseUp = [this] (const juce::MouseEvent&)
        { hideBanksAndPresetsPanel(); };
        backdrop->addMouseListener (presets.overlayMouseListener.get(), false);
    }

    // Set on every opening, since the editor's size may have changed since the last one.
    backdrop->setBounds (editor.getLocalBounds());
    backdrop->setVisible (true);
    backdrop->toFront (true);
    auto& panel = *presets.banksAndPresetsPanel;
    // Needed on reopening, because a press on the backdrop hid the panel itself and not just its
    // parent.
    panel.setVisible (true);
    // Button and panel have different parents, so the button's bottom left corner is converted
    // into the backdrop's coordinates. The backdrop must have its bounds by now.
    panel.setTopLeftPosition (backdrop->getLocalPoint (&presets.openMenuButton, presets.openMenuButton.getLocalBounds().getBottomLeft()));

    // The list opens on the preset the current setup came from; with no setup the selection is
    // left alone.
    if (auto* manager = getBanksAndPresetsManager())
        if (const auto* setup = editor.getFensCore().currentSetup())
            manager->selectPresetById (setup->getSourcePresetId());
}

void FensToolbar::hideBanksAndPresetsPanel()
{
    // Only hidden, not deleted: the call can come from a callback of the panel's own preset
    // manager, which must still exist when it returns. Before the first opening there is nothing
    // to hide.
    if (presets.overlay != nullptr)
        presets.overlay->setVisible (false);
}

FensToolbar::PresetManagerComponent* FensToolbar::getBanksAndPresetsManager() const
{
    // Null until the panel has been opened once, so callers must check the result.
    auto* panel = dynamic_cast<BanksAndPresetsPanel*> (presets.banksAndPresetsPanel.get());
    return panel != nullptr ? &panel->getPresetManager() : nullptr;
}
