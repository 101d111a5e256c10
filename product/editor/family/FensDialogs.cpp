#include "product/editor/family/FensDialogs.h"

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

void FensDialogSlot::run (std::unique_ptr<FensAlertWindow> newWindow, std::function<void (int, FensAlertWindow&)> onClosed)
{
    if (newWindow != nullptr)
        if (auto* top = owner.getTopLevelComponent(); top != nullptr && top->isShowing())
            newWindow->centreAroundComponent (top, newWindow->getWidth(), newWindow->getHeight());

    qx::DialogWindowSlot<FensAlertWindow>::run (std::move (newWindow), std::move (onClosed));
}
