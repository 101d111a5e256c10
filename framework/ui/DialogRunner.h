#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qx
{

    /** Puts a question or a message in front of the user without a modal loop.

    Every question the framework asks goes through the one process-wide runner (get()); the default
    one shows juce::AlertWindow boxes asynchronously, and tests install their own (set()) to answer.
    A runner may answer at once (before ask() returns) or later, on the message thread; callers
    must cope with both and must never wait for the answer by spinning a message loop.

    Threads: message thread only. Allocates.
*/
    class DialogRunner
    {
    public:
        enum class Icon
        {
            none,
            question,
            warning,
            info
        };

        virtual ~DialogRunner() = default;

        /** Asks a two-button question (OK/Cancel style). `onAnswer` receives true for the first button
        (OK), false for the second (Cancel) or when the box is dismissed another way. It is called
        exactly once, on the message thread. */
        virtual void ask (Icon icon, const juce::String& title, const juce::String& message,
                          const juce::String& okText, const juce::String& cancelText,
                          std::function<void (bool)> onAnswer) = 0;

        /** Shows a message with one button; `onClosed` (may be empty) is called once when it closes. */
        virtual void showMessage (Icon icon, const juce::String& title, const juce::String& message,
                                  const juce::String& buttonText, std::function<void()> onClosed) = 0;

        /** Runs a window modally without a modal loop: `onClosed` (may be empty) receives the
        window's modal result once, on the message thread, when the window leaves its modal
        state. The default puts the window into JUCE's asynchronous modal state; the window stays
        the caller's. */
        virtual void runModal (juce::Component& window, std::function<void (int)> onClosed);

        /** The runner in use: the one set last, else the default (juce::AlertWindow, asynchronous). */
        static DialogRunner& get();

        /** Installs a runner (not owned; null restores the default). The caller keeps it alive while
        it is installed. */
        static void set (DialogRunner* runner);

        /** The default runner: juce::AlertWindow boxes run asynchronously. */
        static DialogRunner& getDefault();
    };

    /** Installs a runner for the lifetime of the object, then restores the previous one. */
    class ScopedDialogRunner
    {
    public:
        explicit ScopedDialogRunner (DialogRunner& runner);
        ~ScopedDialogRunner();

    private:
        DialogRunner* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedDialogRunner)
    };

} // namespace qx
