#pragma once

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

/** Holds at most one open family alert window for an owner component and runs it through the
    dialog runner without a modal loop. A new window replaces (closes) the one still open. The
    completion runs once on the message thread with the window's result and the window (for its
    text fields), and only while the owner exists; the window is deleted right after it. Deleting
    the slot closes an open window without calling its completion. */
class FensDialogSlot
{
public:
    explicit FensDialogSlot (juce::Component& owner);
    ~FensDialogSlot();

    void run (std::unique_ptr<FensAlertWindow> window, std::function<void (int result, FensAlertWindow&)> onClosed);

    FensAlertWindow* getOpenWindow() const noexcept { return window.get(); }

private:
    juce::Component& owner;
    std::unique_ptr<FensAlertWindow> window;
    std::shared_ptr<bool> alive;

    JUCE_DECLARE_NON_COPYABLE (FensDialogSlot)
};
