/*
 * Checks the toolbar's burger menu by building it with createMenu and working on the returned
 * juce::PopupMenu, mostly without showing it. Small helpers flatten a menu into strings, look up
 * an item or run an item's action, and the tests then read the outcome from the core, the
 * preferences window, the clipboard and the recorded alerts. Ticks, enabled states and the pasted
 * text are fixed while a menu is built, so the tests build a new one after a change. The system
 * clipboard is shared state that outlives a test, so a test that depends on it fills it first.
 */
#include "tests/editor/family/ToolbarFixture.h"

#include "framework/core/PluginResources.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/editor/Editor.h"
#include "product/editor/family/FensToolbar.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

namespace
{
    /** The items of a menu: "text" with " (off)" for disabled and " [x]" for ticked ones, "-"
        for separators, submenus as "text>" followed by their items indented. */
    void describe (const juce::PopupMenu& menu, juce::StringArray& out, const juce::String& indent = {})
    {
        // Without the second argument the iterator stays on one level; submenus are reached by the
        // recursion below, two spaces deeper each time.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSeparator)
            {
                out.add (indent + "-");
                continue;
            }
            auto text = indent + item.text;
            // A submenu's own tick or disabled state is not written out, so a greyed-out submenu
            // reads like an enabled one.
            if (item.subMenu != nullptr)
            {
                out.add (text + ">");
                describe (*item.subMenu, out, indent + "  ");
                continue;
            }
            if (item.isTicked)
                text << " [x]";
            if (! item.isEnabled)
                text << " (off)";
            out.add (text);
        }
    }

    juce::StringArray describe (const juce::PopupMenu& menu)
    {
        juce::StringArray out;
        describe (menu, out);
        return out;
    }

    /** Runs the action of the item with the text; fails when there is none or it has no action. */
    void pick (const juce::PopupMenu& menu, const juce::String& text)
    {
        // The true makes the iterator enter submenus too. The first match wins, so a text that
        // occurs twice reaches only the earlier item.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
            {
                // A failed ASSERT returns from this helper only; the calling test carries on and
                // may report follow-up failures.
                ASSERT_TRUE (it.getItem().isEnabled) << text;
                ASSERT_NE (it.getItem().action, nullptr) << text;
                it.getItem().action();
                return;
            }
        FAIL() << "no item " << text;
    }

    /** The item with the text (it lives as long as the menu), or null. */
    const juce::PopupMenu::Item* find (const juce::PopupMenu& menu, const juce::String& text)
    {
        // Keep the menu in a named variable while using the result. With a temporary from
        // createMenu the pointer would dangle after the statement.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text)
                return &it.getItem();
        return nullptr;
    }

    class BurgerMenu : public rxb2test::ToolbarFixture
    {
    protected:
        /** The state as the host would store it. */
        juce::MemoryBlock hostState()
        {
            juce::MemoryBlock chunk;
            core.getStateInformation (chunk);
            return chunk;
        }
    };
}

TEST_F (BurgerMenu, ListsItsEntriesInOrderAndTheAltOnesOnlyWithAlt)
{
    // Text that is no state makes the Paste entry predictable: disabled, whatever the clipboard
    // held before.
    juce::SystemClipboard::copyTextToClipboard ("not a state");
    const auto version = core.getVersionText (false), details = core.getVersionText (true);
    // If both forms were equal, the first entry could not show whether the flag had any effect.
    ASSERT_NE (version, details);

    const juce::StringArray withoutAlt { "Ver. " + version, "Manual", "Preferences", "Add Scribble", "-", "Copy current state",
                                         "Paste current state (off)", "-", "Export...>", "  Current state", "  All presets",
                                         "Import preset(s)" };
    EXPECT_EQ (describe (burgerMenu().createMenu (false)), withoutAlt);

    auto withAlt = withoutAlt;
    withAlt.set (0, "Ver. " + details);
    // Index 3 is right after "Preferences". The second insert at 4 follows the first, which moves
    // "Add Scribble" from 3 to 5.
    withAlt.insert (3, "Reveal user data files");
    withAlt.insert (4, "Reveal plug-in folder");
    EXPECT_EQ (describe (burgerMenu().createMenu (true)), withAlt);

    // Scribbles hidden: adding one is greyed out.
    preferences().setValue (qx::PreferenceIds::showScribbles, false, false, true);
    EXPECT_TRUE (describe (burgerMenu().createMenu (false)).contains ("Add Scribble (off)"));
}

TEST_F (BurgerMenu, ClickingTheBurgerButtonShowsTheMenu)
{
    if (! rxb2test::installNonFatalXErrorHandler())
        GTEST_SKIP() << "no display";

    juce::Button* button = nullptr;
    // The button is looked up by component name among the toolbar's direct children; the cast
    // gives null if that child is no button.
    for (auto* child : toolbar().getChildren())
        if (child->getName() == "burger menu")
            button = dynamic_cast<juce::Button*> (child);
    ASSERT_NE (button, nullptr);
    // This also closes a leftover menu, so a true answer after the click can only come from the
    // click.
    ASSERT_FALSE (juce::PopupMenu::dismissAllActiveMenus()) << "a menu was open before the click";

    // (dismissAllActiveMenus answers whether a menu was open.)
    ASSERT_NE (button->onClick, nullptr);
    button->onClick();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the click showed no menu";
    rxb2test::drainMessages();
}

TEST_F (BurgerMenu, PreferencesTogglesItsWindowAndIsTickedWhileItShows)
{
    // The window already exists while hidden, so the same pointer serves the whole test and only
    // its visibility changes.
    auto* window = panel->getPreferencesWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_FALSE (window->isVisible());

    pick (burgerMenu().createMenu (false), "Preferences");
    EXPECT_TRUE (window->isVisible());
    const auto menu = burgerMenu().createMenu (false);
    ASSERT_NE (find (menu, "Preferences"), nullptr);
    EXPECT_TRUE (find (menu, "Preferences")->isTicked);
    pick (burgerMenu().createMenu (false), "Preferences");
    EXPECT_FALSE (window->isVisible());
}

TEST_F (BurgerMenu, AddScribblePutsANewOneAtTheCentreOfTheContentArea)
{
    const auto area = panel->getContentArea();
    // Starting clean means that the dirty flag at the end comes from the added scribble.
    core.setDirty (false, true);
    pick (burgerMenu().createMenu (false), "Add Scribble");

    auto* setup = core.getCurrentSetup();
    // Stops before front() is called on an empty list, and shows that exactly one scribble exists.
    ASSERT_EQ (setup->getScribbleIds().size(), 1u);
    const auto* scribble = setup->getScribble (setup->getScribbleIds().front());
    EXPECT_EQ (scribble->text, "New scribble");
    // The area's own offset counts: with x 10 and width 800 the centre is 410, not 400.
    EXPECT_EQ (scribble->x, area.getX() + area.getWidth() / 2);
    EXPECT_EQ (scribble->y, area.getY() + area.getHeight() / 2);
    EXPECT_FLOAT_EQ (scribble->height, 29.5f);
    EXPECT_TRUE (core.isDirty());
}

TEST_F (BurgerMenu, AMissingManualDoesNothing)
{
    const juce::File manual (panel->getEditorOptions().manualFile);
    // Removes the file in case the fixture supplied one, so the entry points at a path that does
    // not exist.
    manual.deleteFile();
    pick (burgerMenu().createMenu (false), "Manual");
    EXPECT_TRUE (alerts.take().isEmpty());
}

TEST_F (BurgerMenu, VersionGoesToTheClipboardWithItsDetails)
{
    pick (burgerMenu().createMenu (false), "Ver. " + core.getVersionText (false));
    // The entry shows the short version, but the clipboard receives the detailed one.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "Fen RXB-2 " + core.getVersionText (true));
    EXPECT_EQ (alerts.take(), juce::StringArray ("Copied to the clipboard|Version information has been copied to the clipboard|OK"));
}

TEST_F (BurgerMenu, CopyThenPasteThroughTheClipboardRestoresTheState)
{
    const qx::ParameterKey key (0, "in_level");
    // 0.25 is the value that gets copied. Each later paste starts from 0.75, so a return to 0.25
    // proves that the state was restored.
    core.setParameterNormalisedValue (key, 0.25f, true);
    core.setDirty (false, true);
    pick (burgerMenu().createMenu (false), "Copy current state");
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (copied.startsWith ("<?xml")) << copied.substring (0, 80);

    // A clean state takes the paste without a question.
    core.setParameterNormalisedValue (key, 0.75f, true);
    core.setDirty (false, true);
    const auto menu = burgerMenu().createMenu (false);
    // The action uses the state read while the menu was built, so replacing the clipboard now must
    // not matter.
    juce::SystemClipboard::copyTextToClipboard ("changed after the menu opened");
    pick (menu, "Paste current state");
    EXPECT_TRUE (alerts.take().isEmpty());
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (key), 0.25f);

    // A dirty one asks first; "No" keeps it.
    juce::SystemClipboard::copyTextToClipboard (copied);
    core.setParameterNormalisedValue (key, 0.75f, true);
    core.setDirty (true, true);
    // Button 1 is the second of "Yes/No", counted from 0. It answers one question; the next paste
    // has no queued answer and goes through.
    alerts.buttons = { 1 };
    pick (burgerMenu().createMenu (false), "Paste current state");
    EXPECT_EQ (alerts.take(), juce::StringArray ("Unsaved changes|Pasting a new state will discard unsaved changes. Continue?|Yes/No"));
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (key), 0.75f);
    pick (burgerMenu().createMenu (false), "Paste current state");
    EXPECT_EQ (alerts.take().size(), 1);
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (key), 0.25f);

    // Without the preference the question never comes.
    preferences().setValue (qx::PreferenceIds::confirmLosingChanges, false, false, true);
    core.setParameterNormalisedValue (key, 0.75f, true);
    // The setup is dirty again, so only the switched-off preference can keep the question away.
    core.setDirty (true, true);
    pick (burgerMenu().createMenu (false), "Paste current state");
    EXPECT_TRUE (alerts.take().isEmpty());
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (key), 0.25f);
}

TEST_F (BurgerMenu, AClipboardWithoutAStateOfThisProductCannotBePasted)
{
    pick (burgerMenu().createMenu (false), "Copy current state");
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    const auto foreign = copied.replace ("\"PW_RXB2\"", "\"XX_OTHER\"");
    // Ensures that the id was really replaced. Otherwise the text would still be a valid state of
    // this product and the entry would be enabled.
    ASSERT_NE (foreign, copied);

    // The four cases are a full state with another id, text that is not XML, XML whose effect has
    // no id, and an empty clipboard.
    for (const auto& text : { foreign, juce::String ("plain text"), juce::String ("<setup><effect/></setup>"), juce::String() })
    {
        SCOPED_TRACE (text.substring (0, 40));
        juce::SystemClipboard::copyTextToClipboard (text);
        const auto menu = burgerMenu().createMenu (false);
        const auto* paste = find (menu, "Paste current state");
        ASSERT_NE (paste, nullptr);
        // The entry stays in the menu, but greyed out and without an action to run.
        EXPECT_FALSE (paste->isEnabled);
        EXPECT_EQ (paste->action, nullptr);
    }
}

TEST_F (BurgerMenu, APastedStateTheSetupRefusesIsReportedAndChangesNothing)
{
    const auto before = hostState();
    // The id matches, so the entry is enabled and the refusal comes only when the action runs.
    juce::SystemClipboard::copyTextToClipboard ("<setup><effect id=\"PW_RXB2\" version=\"999999\"/></setup>");
    pick (burgerMenu().createMenu (false), "Paste current state");
    const auto asked = alerts.take();
    // Checked first because asked[0] needs an entry. Only the alert's title is compared, which
    // leaves the wording of the message free.
    ASSERT_EQ (asked.size(), 1);
    EXPECT_TRUE (asked[0].startsWith ("Paste error|")) << asked[0];
    // Compares the whole stored state byte for byte, so a partly applied paste would show up too.
    EXPECT_EQ (hostState(), before);
}
