#include "product/editor/family/FensDialogs.h"

#include "framework/ui/DialogRunner.h"
#include "product/editor/family/FensLookAndFeels.h"

FensAlertWindow::FensAlertWindow (const juce::String& title, const juce::String& message, juce::Component* owner)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, owner),
      messageText (message)
{
    setLookAndFeel (&FensAlertWindowLookAndFeel::getInstance());
}

FensAlertWindow::~FensAlertWindow()
{
    setLookAndFeel (nullptr);
}

void FensAlertWindow::addButtonWithResult (const juce::String& buttonText, int result, const juce::KeyPress& key1, const juce::KeyPress& key2)
{
    addButton (buttonText, result, key1, key2);
    buttonTexts.add (buttonText);
    buttonResults.add (result);
}

FensDialogSlot::FensDialogSlot (juce::Component& ownerToUse)
    : owner (ownerToUse), alive (std::make_shared<bool> (true))
{
}

FensDialogSlot::~FensDialogSlot()
{
    *alive = false;
    window.reset();
}

void FensDialogSlot::run (std::unique_ptr<FensAlertWindow> newWindow, std::function<void (int, FensAlertWindow&)> onClosed)
{
    if (newWindow == nullptr)
        return;

    // The window still open gives way; its completion sees that it is no longer the slot's.
    if (auto old = std::move (window))
        old->exitModalState (0);

    if (auto* top = owner.getTopLevelComponent(); top != nullptr && top->isShowing())
        newWindow->centreAroundComponent (top, newWindow->getWidth(), newWindow->getHeight());

    auto* shown = newWindow.get();
    window = std::move (newWindow);
    std::weak_ptr<bool> slotAlive = alive;
    juce::Component::SafePointer<juce::Component> ownerAlive (&owner);

    qx::DialogRunner::get().runModal (*shown, [this, slotAlive, ownerAlive, shown, onClosed] (int result)
                                      {
        const auto live = slotAlive.lock();
        if (live == nullptr || ! *live || ownerAlive == nullptr || window.get() != shown)
            return;

        // The runner calls back after the window left its modal state, so it can go once the
        // completion has read its fields.
        const auto finished = std::move (window);
        if (onClosed != nullptr)
            onClosed (result, *finished); });
}
