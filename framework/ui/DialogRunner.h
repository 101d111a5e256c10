#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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

    /** Holds at most one open window of its owner and runs it through the dialog runner. A new
    window replaces (closes) the one still open. The completion runs once on the message thread
    with the window's result and the window (for its fields), and only while the owner and the
    slot exist and the window is still the slot's; the window is deleted right after it.
    Deleting the slot closes an open window without calling its completion. Message thread. */
    template <typename Window>
    class DialogWindowSlot
    {
    public:
        explicit DialogWindowSlot (juce::Component& ownerToUse) : owner (ownerToUse) {}
        virtual ~DialogWindowSlot()
        {
            *alive = false;
            window.reset();
        }

        void run (std::unique_ptr<Window> newWindow, std::function<void (int result, Window&)> onClosed)
        {
            if (newWindow == nullptr)
                return;

            // The window still open gives way; its completion sees that it is no longer the slot's.
            if (auto old = std::move (window))
                old->exitModalState (0);

            auto* shown = newWindow.get();
            window = std::move (newWindow);
            std::weak_ptr<bool> slotAlive = alive;
            juce::Component::SafePointer<juce::Component> ownerAlive (&owner);

            DialogRunner::get().runModal (*shown, [this, slotAlive, ownerAlive, shown, onClosed] (int result)
                                          {
                const auto live = slotAlive.lock();
                if (live == nullptr || ! *live || ownerAlive == nullptr || window.get() != shown)
                    return;

                // The runner calls back after the window left its modal state, so it can go once
                // the completion has read its fields.
                const auto finished = std::move (window);
                if (onClosed != nullptr)
                    onClosed (result, *finished); });
        }

        Window* getOpenWindow() const noexcept { return window.get(); }

    protected:
        juce::Component& owner;

    private:
        std::unique_ptr<Window> window;
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);

        JUCE_DECLARE_NON_COPYABLE (DialogWindowSlot)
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
