/*
 * Shows questions, messages and modal windows asynchronously, so answers arrive through callbacks
 * and not as return values. One process-wide pointer, not guarded by a lock, selects the runner;
 * while it is null, a built-in runner based on juce::AlertWindow serves. The scoped installer
 * saves and restores that pointer, so nested scopes must end in the reverse order of their
 * creation.
 */
#include "framework/ui/DialogRunner.h"

#include <memory>

namespace qx
{

    namespace
    {
        juce::MessageBoxIconType toJuceIcon (DialogRunner::Icon icon)
        {
            switch (icon)
            {
                case DialogRunner::Icon::question: return juce::MessageBoxIconType::QuestionIcon;
                case DialogRunner::Icon::warning: return juce::MessageBoxIconType::WarningIcon;
                case DialogRunner::Icon::info: return juce::MessageBoxIconType::InfoIcon;
                case DialogRunner::Icon::none: break;
            }

            return juce::MessageBoxIconType::NoIcon;
        }

        class AlertWindowRunner : public DialogRunner
        {
        public:
            void ask (Icon icon, const juce::String& title, const juce::String& message,
                      const juce::String& okText, const juce::String& cancelText,
                      std::function<void (bool)> onAnswer) override
            {
                // The lambda holds its own copy of onAnswer because ask() has normally returned by
                // the time the box closes.
                auto callback = juce::ModalCallbackFunction::create ([onAnswer] (int result)
                                                                     {
                if (onAnswer != nullptr)
                    onAnswer (result != 0); });

                // Without a modal loop this returns at once; the answer arrives through the callback.
                juce::AlertWindow::showOkCancelBox (toJuceIcon (icon), title, message, okText, cancelText,
                                                    nullptr, callback);
            }

            void showMessage (Icon icon, const juce::String& title, const juce::String& message,
                              const juce::String& buttonText, std::function<void()> onClosed) override
            {
                auto callback = juce::ModalCallbackFunction::create ([onClosed] (int)
                                                                     {
                if (onClosed != nullptr)
                    onClosed(); });

                juce::AlertWindow::showMessageBoxAsync (toJuceIcon (icon), title, message, buttonText,
                                                        nullptr, callback);
            }
        };

        DialogRunner* installedRunner = nullptr;
    }

    void DialogRunner::runModal (juce::Component& window, std::function<void (int)> onClosed)
    {
        window.setVisible (true);
        // The first true asks for the keyboard focus, which needs the window to be visible
        // already. The final false stops JUCE from deleting the window on dismissal;
        // DialogWindowSlot, for one, still reads it in the completion and deletes it through its
        // own unique_ptr.
        window.enterModalState (true, juce::ModalCallbackFunction::create ([onClosed] (int result)
                                                                           {
            if (onClosed != nullptr)
                onClosed (result); }),
                                false);
    }

    DialogRunner& DialogRunner::getDefault()
    {
        // Built on first use and kept until the program ends, so the reference stays valid between
        // calls.
        static AlertWindowRunner runner;
        return runner;
    }

    DialogRunner& DialogRunner::get()
    {
        return installedRunner != nullptr ? *installedRunner : getDefault();
    }

    void DialogRunner::set (DialogRunner* runner)
    {
        installedRunner = runner;
    }

    // Saves the raw pointer and not get(), so a scope opened with nothing installed puts null
    // back.
    ScopedDialogRunner::ScopedDialogRunner (DialogRunner& runner)
        : previous (installedRunner)
    {
        installedRunner = &runner;
    }

    ScopedDialogRunner::~ScopedDialogRunner()
    {
        // Also undoes a set() made inside the scope.
        installedRunner = previous;
    }

} // namespace qx
