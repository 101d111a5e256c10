#pragma once

#include "framework/ui/DialogRunner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The text between quotation marks, as the family's messages name a preset or a file. */
inline juce::String inQuotes (const juce::String& text)
{
    return "\"" + text + "\"";
}

/** An alert window of the family: no icon, the family alert look-and-feel, centred over the
    component it belongs to. It keeps its message so that whoever runs it (the process-wide dialog
    runner, which tests replace) can read what it asks. Message thread. */
class FensAlertWindow : public juce::AlertWindow
{
public:
    FensAlertWindow (const juce::String& title, const juce::String& message, juce::Component* owner);
    ~FensAlertWindow() override;

    const juce::String& getMessageText() const noexcept { return messageText; }

    /** Button texts in the order they were added, with their results. */
    void addButtonWithResult (const juce::String& buttonText, int result, const juce::KeyPress& key1 = {}, const juce::KeyPress& key2 = {});
    const juce::StringArray& getButtonTexts() const noexcept { return buttonTexts; }
    const juce::Array<int>& getButtonResults() const noexcept { return buttonResults; }

private:
    juce::String messageText;
    juce::StringArray buttonTexts;
    juce::Array<int> buttonResults;

    JUCE_DECLARE_NON_COPYABLE (FensAlertWindow)
};

/** The dialog slot of a family component: its windows are centred over the owner's window. */
class FensDialogSlot : public qx::DialogWindowSlot<FensAlertWindow>
{
public:
    using qx::DialogWindowSlot<FensAlertWindow>::DialogWindowSlot;

    void run (std::unique_ptr<FensAlertWindow> newWindow, std::function<void (int result, FensAlertWindow&)> onClosed);
};
