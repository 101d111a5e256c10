/*
 * Puts questions to the user as alert windows that answer through a callback. FensAlertDialogs
 * builds a window, gives its buttons result numbers and hands it to the slot, which centres it
 * over the owner's window and runs it. When it closes, a lambda turns the result number into the
 * answer the caller expects. The preset name question starts itself again until it gets a usable
 * name or is cancelled.
 */
#include "product/editor/family/FensDialogs.h"

#include "product/editor/family/FensLookAndFeels.h"

namespace
{
    constexpr int presetNameLength = 63;
}

FensAlertWindow::FensAlertWindow (const juce::String& title, const juce::String& message, juce::Component* owner)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, owner),
      messageText (message)
{
    // Set before buttons or fields are added, because AlertWindow asks its look-and-feel for their
    // sizes and fonts as they are added.
    setLookAndFeel (&FensAlertWindowLookAndFeel::getInstance());
}

FensAlertWindow::~FensAlertWindow()
{
    setLookAndFeel (nullptr);
}

// Keeps texts and results in two arrays with matching indexes. A button added straight through
// addButton() would work but be missing from both.
void FensAlertWindow::addButtonWithResult (const juce::String& buttonText, int result, const juce::KeyPress& key1, const juce::KeyPress& key2)
{
    addButton (buttonText, result, key1, key2);
    buttonTexts.add (buttonText);
    buttonResults.add (result);
}

void FensDialogSlot::run (std::unique_ptr<FensAlertWindow> newWindow, std::function<void (int, FensAlertWindow&)> onClosed)
{
    // Done before the move below, which empties newWindow. If the owner's window is not showing,
    // the position is left as it was; the size is passed unchanged.
    if (newWindow != nullptr)
        if (auto* top = owner.getTopLevelComponent(); top != nullptr && top->isShowing())
            newWindow->centreAroundComponent (top, newWindow->getWidth(), newWindow->getHeight());

    qx::DialogWindowSlot<FensAlertWindow>::run (std::move (newWindow), std::move (onClosed));
}

//==============================================================================
FensAlertDialogs::FensAlertDialogs (juce::Component& o, juce::Component& a)
    : associated (a), slot (o)
{
}

void FensAlertDialogs::showMessageBox (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                                       std::function<void()> onClosed)
{
    auto window = std::make_unique<FensAlertWindow> (title, message, &associated);
    // Both keys press the single button, so the completion has no need to look at the result.
    window->addButtonWithResult (buttonText, 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    slot.run (std::move (window), [onClosed] (int, FensAlertWindow&)
              {
        if (onClosed != nullptr)
            onClosed(); });
}

void FensAlertDialogs::confirm (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                                const juce::String& secondButton, std::function<void (bool)> onAnswer)
{
    auto window = std::make_unique<FensAlertWindow> (title, message, &associated);
    window->addButtonWithResult (firstButton, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButtonWithResult (secondButton, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    slot.run (std::move (window), [onAnswer] (int result, FensAlertWindow&)
              {
        // Only the first button's 1 counts as yes; every other result is a no.
        if (onAnswer != nullptr)
            onAnswer (result == 1); });
}

void FensAlertDialogs::askPresetName (bool rename, const juce::String& initialName, std::function<void (const juce::String&)> onName)
{
    auto window = std::make_unique<FensAlertWindow> (rename ? "Rename preset" : "New preset",
                                                     rename ? "Enter a new name for the preset" : "Enter the name for the new preset",
                                                     &associated);
    window->addTextEditor ("name", initialName);
    if (auto* field = window->getTextEditor ("name"))
        field->setInputRestrictions (presetNameLength);
    window->addButtonWithResult ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButtonWithResult ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->toFront (true);

    // The slot runs a completion only while it, and so this object, exists.
    slot.run (std::move (window), [this, rename, onName] (int result, FensAlertWindow& closed)
              {
        if (result != 1)
        {
            // An empty text can only mean cancel to the caller, since an empty typed name is asked
            // for again and never passed on.
            if (onName != nullptr)
                onName ({});
            return;
        }

        const auto typed = closed.getTextEditorContents ("name");
        const auto name = typed.trim();
        // Compared after trimming and without regard to case, so spaces or capitals do not get the
        // reserved name through. "  Lead " is passed on as "Lead", while a name of blanks counts
        // as empty.
        if (name.isNotEmpty() && ! name.equalsIgnoreCase (initialPresetName))
        {
            if (onName != nullptr)
                onName (name);
            return;
        }

        // Asked again with the text as the user left it, after saying why for the reserved name.
        auto askAgain = [this, rename, typed, onName]
        { askPresetName (rename, typed, onName); };

        // An empty name brings the question straight back; a reserved one does so only after the
        // message box has closed, through its onClosed.
        if (name.isEmpty())
            askAgain();
        else
            showMessageBox ("Reserved name", inQuotes (name) + " is a reserved name and it cannot be used for a regular preset", "OK", askAgain); });
}
