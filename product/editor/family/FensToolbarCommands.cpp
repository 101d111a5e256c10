/*
 * Puts the toolbar's questions to the user: a message with one button, a two-button question and a
 * prompt for a preset name. Each builds a FensAlertWindow, gives its buttons result numbers and
 * keys, and hands it to dialog.run with a completion that turns the result into a call of the
 * caller's function. The name prompt chains these: a refused name leads to a fresh prompt, by way
 * of the message box if the name is reserved, until a usable name or a cancel ends it.
 */
#include "product/editor/family/FensToolbar.h"

#include "framework/core/PluginResources.h"
#include "presets/database/PresetCoreFunctions.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/preferences/StandardPreferences.h"

// The preset commands behind the toolbar: its dialogs, the preset menu, stepping, saving,
// loading and the initial-preset commands.

namespace
{
    // The limit is on the text as typed, so leading spaces use up part of the 63 before the name
    // is trimmed.
    constexpr int presetNameLength = 63;

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text + "\"";
    }
}

//==============================================================================
void FensToolbar::showMessageBox (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                                  std::function<void()> onClosed)
{
    auto window = std::make_unique<FensAlertWindow> (title, message, &editor);
    // Return and Escape both stand for the one button, so either key ends the message with result
    // 1.
    window->addButtonWithResult (buttonText, 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    dialog.run (std::move (window), [onClosed] (int, FensAlertWindow&)
                {
        if (onClosed != nullptr)
            onClosed(); });
}

void FensToolbar::confirm (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                           const juce::String& secondButton, std::function<void (bool)> onAnswer)
{
    auto window = std::make_unique<FensAlertWindow> (title, message, &editor);
    window->addButtonWithResult (firstButton, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButtonWithResult (secondButton, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    dialog.run (std::move (window), [onAnswer] (int result, FensAlertWindow&)
                {
        // Result 1 alone counts as yes: Return gives 1 and so true, Escape gives 0 and so false.
        if (onAnswer != nullptr)
            onAnswer (result == 1); });
}

void FensToolbar::askPresetName (bool rename, const juce::String& initialName, std::function<void (const juce::String&)> onName)
{
    auto window = std::make_unique<FensAlertWindow> (rename ? "Rename preset" : "New preset",
                                                     rename ? "Enter a new name for the preset" : "Enter the name for the new preset",
                                                     &editor);
    // "name" is the key by which the field is found again, just below and in the completion.
    window->addTextEditor ("name", initialName);
    if (auto* field = window->getTextEditor ("name"))
        field->setInputRestrictions (presetNameLength);
    window->addButtonWithResult ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButtonWithResult ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->toFront (true);

    // The completion may have to ask again, which needs a live toolbar; this pointer turns null
    // once the toolbar is deleted.
    juce::Component::SafePointer<FensToolbar> self (this);
    dialog.run (std::move (window), [self, rename, onName] (int result, FensAlertWindow& closed)
                {
        if (result != 1)
        {
            // An empty string tells the caller of a cancel. It can't be mistaken for a name, since
            // an accepted one is never empty.
            if (onName != nullptr)
                onName ({});
            return;
        }

        // The trimmed text is judged and passed on, the raw text is kept for the next prompt: "
        // Lead " is accepted as "Lead", while three spaces trim to nothing and come back as typed.
        const auto typed = closed.getTextEditorContents ("name");
        const auto name = typed.trim();
        if (name.isNotEmpty() && ! name.equalsIgnoreCase (initialPresetName))
        {
            if (onName != nullptr)
                onName (name);
            return;
        }

        // Asked again with the text as the user left it, after saying why for the reserved name.
        auto askAgain = [self, rename, typed, onName]
        {
            if (self != nullptr)
                self->askPresetName (rename, typed, onName);
        };

        // For the reserved name askAgain is the message box's onClosed, so the new prompt waits
        // until the explanation is dismissed.
        if (name.isEmpty())
            askAgain();
        else
            self->showMessageBox ("Reserved name", quoted (name) + " is a reserved name and it cannot be used for a regular preset", "OK", askAgain); });
}

void FensToolbar::stepPreset (bool) {}
void FensToolbar::savePreset() {}
void FensToolbar::savePresetAs() {}
void FensToolbar::showPresetMenu() {}
void FensToolbar::showBurgerMenu() {}
void FensToolbar::loadPreset (int, int) {}
void FensToolbar::renamePreset (int, std::function<void (const juce::String&)>) {}
void FensToolbar::deletePreset (int, std::function<void (bool)>) {}
void FensToolbar::loadInitialPreset() {}
void FensToolbar::overwriteInitialPreset() {}
void FensToolbar::restoreInitialPreset() {}
juce::PopupMenu FensToolbar::createPresetMenu (bool, int) { return {}; }
void FensToolbar::handlePresetMenuResult (int, int) {}
int FensToolbar::getCurrentPresetIndex() const { return -1; }
juce::PopupMenu FensToolbar::createBurgerMenu (bool) { return {}; }
void FensToolbar::askBeforeLosingChanges (const juce::String&, std::function<void()>) {}
void FensToolbar::saveAs (const juce::String&) {}
