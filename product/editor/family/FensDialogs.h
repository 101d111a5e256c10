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

/** The questions the family's commands put to the user. Each runs without a modal loop; its
    completion runs later (or at once, with a runner that answers at once), and not at all once
    the host has gone. Message thread. */
class FensDialogHost
{
public:
    virtual ~FensDialogHost() = default;

    /** One button, pressed by Return and Escape; `onClosed` may be empty. */
    virtual void showMessageBox (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                                 std::function<void()> onClosed = {})
        = 0;
    /** Two buttons: the first (Return) answers true, the second (Escape) false. */
    virtual void confirm (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                          const juce::String& secondButton, std::function<void (bool)> onAnswer)
        = 0;
    /** Asks for a preset name (63 characters at most, trimmed). The reserved name of the initial
        preset is refused and the question asked again, as it is for an empty name. `onName`
        receives the name, or an empty text when the user cancelled. */
    virtual void askPresetName (bool rename, const juce::String& initialName, std::function<void (const juce::String&)> onName) = 0;
};

/** The family's dialogs as alert windows through the process-wide dialog runner, in the family
    alert look, one open at a time: they belong to `owner` (their liveness and their window) and
    name `associated` as the component they are about. Deleting it closes an open one without its
    completion. Message thread. */
class FensAlertDialogs : public FensDialogHost
{
public:
    FensAlertDialogs (juce::Component& owner, juce::Component& associated);

    void showMessageBox (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                         std::function<void()> onClosed = {}) override;
    void confirm (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                  const juce::String& secondButton, std::function<void (bool)> onAnswer) override;
    void askPresetName (bool rename, const juce::String& initialName, std::function<void (const juce::String&)> onName) override;

    FensAlertWindow* getOpenWindow() const noexcept { return slot.getOpenWindow(); }

private:
    juce::Component& associated;
    FensDialogSlot slot;

    JUCE_DECLARE_NON_COPYABLE (FensAlertDialogs)
};
