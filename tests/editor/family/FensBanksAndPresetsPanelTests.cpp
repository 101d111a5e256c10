// The family's drop-down banks-and-presets panel, opened from the toolbar of an editor with the
// multi-bank option on.

#include "tests/editor/family/MultiBankEditor.h"
#include "tests/product/InstalledProduct.h"

#include "framework/core/PluginResources.h"
#include "presets/database/PresetCoreFunctions.h"
#include "product/editor/Editor.h"
#include "product/editor/SkinRegistry.h"
#include "product/editor/family/FensBanksAndPresetsPanel.h"
#include "product/editor/family/FensToolbar.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

#include <deque>

namespace
{
    using rxb2test::MultiBankEditor;

    /** Answers every question "Yes" and every name prompt with the queued names. */
    struct Answers : public qx::DialogRunner
    {
        // The answer is given before this returns, so the code that asked has already gone on by
        // the time a test makes its next check.
        void ask (Icon, const juce::String& title, const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (bool)> onAnswer) override
        {
            asked.add (title);
            onAnswer (true);
        }

        void showMessage (Icon, const juce::String& title, const juce::String& message, const juce::String&, std::function<void()> onClosed) override
        {
            messages.add (title + "|" + message);

            if (onClosed)
                onClosed();
        }

        // Stands in for the user at a name prompt. With a queued name it fills the "name" field
        // and closes with 1, and with none it closes with 0 and types nothing. Each prompt uses up
        // one name, so a test must queue them in the order the prompts come.
        void runModal (juce::Component& window, std::function<void (int)> onClosed) override
        {
            auto* alert = dynamic_cast<juce::AlertWindow*> (&window);
            // Noted before the callback runs, while the window is sure to exist. Tests compare the
            // address with the look they expect.
            lookAndFeels.add (&alert->getLookAndFeel());

            if (names.empty())
                return onClosed (0);

            alert->getTextEditor ("name")->setText (names.front());
            names.pop_front();
            onClosed (1);
        }

        juce::StringArray asked, messages;
        juce::Array<juce::LookAndFeel*> lookAndFeels;
        std::deque<juce::String> names;
    };

    // Opens the panel in an editor built anew for each test, with dialogs answered at once by the
    // queued answers. The members are destroyed in reverse order, so the dialog scope ends before
    // the answers it refers to, and the core outlives the editor that holds on to it.
    class BanksAndPresets : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! rxb2test::installNonFatalXErrorHandler())
                GTEST_SKIP() << "no display";

            ASSERT_TRUE (Editor::checkGraphicResources());
            editor = std::make_unique<MultiBankEditor> (core);
        }

        // Runs even when SetUp skipped or failed, so the editor may be null. The window is taken
        // off the desktop first, which matters only for tests that used click().
        void TearDown() override
        {
            if (editor != nullptr && editor->isOnDesktop())
                editor->removeFromDesktop();

            editor.reset();
        }

        qx::PresetManager& userPresets() { return *qx::PluginResources::getInstance()->getUserPresetManager(); }

        juce::Button& openMenuButton()
        {
            for (auto* c : editor->toolbar.getChildren())
                if (c->getName() == "openMenuButton")
                    return *dynamic_cast<juce::Button*> (c);

            ADD_FAILURE() << "no open-menu button";
            return *dynamic_cast<juce::Button*> (editor->toolbar.getChildComponent (0));
        }

        // Calls the toolbar's handler directly, so opening the panel needs no window on the
        // desktop and has happened when this returns.
        void open() { editor->toolbar.buttonClicked (&openMenuButton()); }

        bool isShown() const
        {
            const auto* backdrop = editor->toolbar.getBanksAndPresetsBackdrop();
            // The backdrop is null until the panel has first been opened, so it is tested before
            // anything is asked of the panel.
            return backdrop != nullptr && backdrop->isVisible() && editor->toolbar.getBanksAndPresetsPanel()->isVisible();
        }

        FensToolbar::PresetManagerComponent& manager() { return *editor->toolbar.getBanksAndPresetsManager(); }

        /** Stores a preset of the core's current state in a new slot at the end of bank b. */
        int storeCurrentState (int b, const juce::String& name)
        {
            // The count before storing is the index of the new slot: with three presets in the
            // bank the new one gets index 3.
            const auto p = userPresets().getNumPresets (b);
            EXPECT_TRUE (userPresets().storeEmptyPreset (b, p));
            EXPECT_TRUE (qx::savePresetFromCore (userPresets(), core, b, p, name));
            return p;
        }

        /** A click of the left button at a point of the editor, through its window. */
        void click (juce::Point<int> where)
        {
            // Mouse events enter through the window's peer, which exists only while the editor is
            // on the desktop. The first click puts it there and later clicks reuse it.
            if (! editor->isOnDesktop())
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }

            auto* peer = editor->getPeer();
            ASSERT_NE (peer, nullptr);
            const auto pos = where.toFloat();
            const auto t = juce::Time::currentTimeMillis();
            // A press and, ten milliseconds later, a release at the same point, so that it counts
            // as a click and not as a drag. The messages are drained afterwards so that whatever
            // the click posted has run before the caller checks.
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, t);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(), 0.0f, 0.0f, t + 10);
            rxb2test::drainMessages();
        }

        rxb2test::InstalledProduct product;
        Core core;
        std::unique_ptr<MultiBankEditor> editor;
        Answers answers;
        qx::ScopedDialogRunner answerScope { answers };
    };
}

TEST_F (BanksAndPresets, TheOpenMenuButtonDropsThePanelBelowItOverABackdropCoveringTheEditor)
{
    EXPECT_EQ (editor->toolbar.getBanksAndPresetsPanel(), nullptr);
    open();
    ASSERT_TRUE (isShown());

    auto* backdrop = editor->toolbar.getBanksAndPresetsBackdrop();
    auto* panel = editor->toolbar.getBanksAndPresetsPanel();
    EXPECT_EQ (backdrop->getParentComponent(), editor.get());
    EXPECT_EQ (backdrop->getBounds(), editor->getLocalBounds());
    // The last child is drawn in front, so the backdrop lies over everything else in the editor
    // and catches clicks meant for it.
    EXPECT_EQ (editor->getIndexOfChildComponent (backdrop), editor->getNumChildComponents() - 1);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (openMenuButton().getX(), openMenuButton().getBottom(), 500, 400));
    EXPECT_TRUE (panel->isOpaque());

    // Its inner layout: two columns of lists under their labels, buttons along the bottom.
    auto& m = manager();
    // The manager leaves one pixel on each side of the 500 by 400 panel. Inside, the lists end at
    // 24 + 349 = 373, and the buttons start one pixel lower and end at 398. The bank column is 219
    // + 1 + 24 = 244 wide, the preset column 112 + 1 + 111 + 1 + 24 = 249, with five pixels
    // between them.
    EXPECT_EQ (m.getBounds(), juce::Rectangle<int> (1, 1, 498, 398));
    EXPECT_EQ (m.getBankList().getBounds(), juce::Rectangle<int> (0, 24, 244, 349));
    EXPECT_EQ (m.getPresetList().getBounds(), juce::Rectangle<int> (249, 24, 249, 349));
    EXPECT_EQ (m.getBankList().getRowHeight(), 24);
    EXPECT_EQ (m.findComponent ("bankRemoveButton")->getBounds(), juce::Rectangle<int> (220, 374, 24, 24));
    EXPECT_EQ (m.findComponent ("bankAddButton")->getBounds(), juce::Rectangle<int> (0, 374, 219, 24));
    EXPECT_EQ (m.findComponent ("presetClearButton")->getBounds(), juce::Rectangle<int> (474, 374, 24, 24));
    EXPECT_EQ (m.findComponent ("presetSaveButton")->getBounds(), juce::Rectangle<int> (362, 374, 111, 24));
    EXPECT_EQ (m.findComponent ("presetLoadButton")->getBounds(), juce::Rectangle<int> (249, 374, 112, 24));
    EXPECT_EQ (m.findButton ("bankAddButton")->getButtonText(), "ADD");
    EXPECT_FALSE (m.findComponent ("loadedPresetLabel")->isVisible());
    EXPECT_FALSE (m.areStarIconsShown());
    EXPECT_NE (dynamic_cast<juce::DragAndDropContainer*> (&m), nullptr);

    // Another editor size: the backdrop follows, the panel keeps its size.
    editor->toolbar.hideBanksAndPresetsPanel();
    // Resized while the panel is hidden, so it is the next opening that has to fit the backdrop to
    // the new size. The pointers taken at the first opening are used again below, so hiding must
    // keep both components alive.
    editor->setSize (1000, 700);
    open();
    EXPECT_EQ (backdrop->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
    EXPECT_EQ (panel->getWidth(), 500);
    EXPECT_EQ (panel->getHeight(), 400);
}

TEST_F (BanksAndPresets, LoadingOrSavingClosesThePanelAndRenamingABankDoesNot)
{
    const auto p = storeCurrentState (0, "first");
    open();
    ASSERT_TRUE (isShown());

    // One name for the one prompt that renaming brings up. Left empty, the queue would close that
    // prompt with 0 and the bank would not get the new name.
    answers.names = { "Renamed" };
    manager().renameBank (0);
    EXPECT_EQ (userPresets().getBankName (0), "Renamed");
    EXPECT_TRUE (isShown());

    // The name prompt takes the family alert look.
    ASSERT_EQ (answers.lookAndFeels.size(), 1);
    EXPECT_EQ (answers.lookAndFeels[0], &FensAlertWindowLookAndFeel::getInstance());

    manager().loadPreset (0, p);
    EXPECT_FALSE (isShown());

    open();
    // Loading has closed the panel, so it has to be open again for the closing by the save to
    // prove anything.
    ASSERT_TRUE (isShown());
    manager().savePreset (0, p);
    EXPECT_FALSE (isShown());
}

TEST_F (BanksAndPresets, ABackdropClickClosesThePanelAndAClickInsideDoesNot)
{
    open();
    auto* panel = editor->toolbar.getBanksAndPresetsPanel();

    click (panel->getBounds().getCentre());
    EXPECT_TRUE (isShown());

    // Twenty pixels beyond the lower right corner of the panel, where only the backdrop can take
    // the click.
    click ({ panel->getRight() + 20, panel->getBottom() + 20 });
    EXPECT_FALSE (isShown());
}

TEST_F (BanksAndPresets, ReopeningHighlightsTheCurrentPreset)
{
    const auto one = storeCurrentState (0, "one");
    const auto two = storeCurrentState (0, "two");
    const auto three = storeCurrentState (0, "three");
    open();
    // Puts the highlight on another preset than the one loaded next, so the reopened list cannot
    // pass by having kept its old selection.
    manager().getPresetList().selectRow (manager().rowOfPreset (one));
    manager().loadPreset (0, two);
    ASSERT_FALSE (isShown());
    open();
    EXPECT_EQ (manager().getPresetList().getSelectedRow(), manager().rowOfPreset (two));

    // Loaded meanwhile from elsewhere (the toolbar's stepping does this).
    ASSERT_EQ (qx::loadPresetIntoCore (core, userPresets(), 0, three), "");
    open();
    EXPECT_EQ (manager().shownBank(), 0);
    EXPECT_EQ (manager().getPresetList().getSelectedRow(), manager().rowOfPreset (three));
}

TEST_F (BanksAndPresets, ARowDraggedInThePanelMovesThePreset)
{
    storeCurrentState (0, "a");
    storeCurrentState (0, "b");
    storeCurrentState (0, "c");
    open();
    auto& m = manager();
    m.getBankList().selectRow (0);
    auto& list = m.getPresetList();
    // Positions are counted from the end because the bank may already hold presets. The three
    // stored here are the last ones: "a" at n - 3, "b" at n - 2 and "c" at n - 1.
    const auto n = userPresets().getNumPresets (0);

    // Row drags can start in the panel: it is their drag container.
    EXPECT_EQ (juce::DragAndDropContainer::findParentDragContainerFor (&list), &m);
    // Hands the drop straight to the list, with the dragged row's number as its description. The
    // point lies two pixels below the top of the row of "a", so "c" goes in before it and a, b, c
    // becomes c, a, b.
    list.itemDropped (juce::DragAndDropTarget::SourceDetails (juce::var (n - 1), &list, { 5, list.getRowPosition (n - 3, true).getY() + 2 }));

    EXPECT_EQ (userPresets().getPresetName (0, n - 3), "c");
    EXPECT_EQ (userPresets().getPresetName (0, n - 2), "a");
    EXPECT_EQ (userPresets().getPresetName (0, n - 1), "b");
}

TEST_F (BanksAndPresets, AFactoryPresetLoadsFromThePanel)
{
    auto* factory = qx::PluginResources::getInstance()->getFactoryPresetManager();

    if (factory == nullptr || factory->getNumBanks() == 0)
        GTEST_SKIP() << "no factory banks in this build";

    // The factory bank copied into the user database at the first start.
    auto& user = userPresets();
    // Stays -1 until a user bank with the factory bank's name turns up, and the loop stops at the
    // first match.
    int b = -1;

    for (int i = 0; i < user.getNumBanks() && b < 0; ++i)
        if (user.getBankName (i) == factory->getBankName (0))
            b = i;

    if (b < 0)
    {
        manager().fillBankFromFactoryBank (-1, 0);
        b = user.getNumBanks() - 1;
    }

    open();
    auto& m = manager();
    m.getBankList().selectRow (m.rowOfBank (b));
    int p = 0;

    // Skips empty slots, since the test needs a preset with something to load. The bound is tested
    // first, so a bank of empty slots ends the loop with p equal to the count, which the assertion
    // below reports.
    while (p < user.getNumPresets (b) && user.isPresetEmpty (b, p))
        ++p;

    ASSERT_LT (p, user.getNumPresets (b));
    m.getPresetList().selectRow (m.rowOfPreset (p));
    // The click is posted as a message and not carried out here, so the test pumps messages until
    // the panel has closed.
    m.findButton ("presetLoadButton")->triggerClick();
    rxb2test::pumpUntil ("! isShown()", [this]
                         { return ! isShown(); });

    EXPECT_FALSE (isShown());
    // A load that failed could still close the panel, so the test also wants no message shown, and
    // prints those that were.
    EXPECT_TRUE (answers.messages.isEmpty()) << answers.messages.joinIntoString ("\n");
    EXPECT_EQ (core.currentSetup()->getSourcePresetName(), user.getPresetName (b, p));
    EXPECT_EQ (core.currentSetup()->getSourcePresetId(), juce::String (user.getPresetId (b, p)));
}
