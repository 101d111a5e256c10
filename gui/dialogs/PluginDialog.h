#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qx
{

    /** A modal document window shown over the editor in the light theme. Open it only through show():
    it enters the modal state asynchronously (no modal loop), is owned by JUCE's modal manager and is
    deleted when its modal state ends. No key closes it: it ends through its close button, an
    ExitModalStateButton or code that ends the modal state. Message thread. */
    class PluginDialog : public juce::DocumentWindow
    {
    public:
        static constexpr const char* modalIdProperty = "qx_modalId";

        /** Ends the current modal state with its result code when clicked. */
        class ExitModalStateButton : public juce::TextButton
        {
        public:
            using juce::TextButton::TextButton;
            int resultCode = 0;
            void clicked() override;
        };

        PluginDialog (const juce::String& title, int buttons);
        ~PluginDialog() override;

        /** Shows `content` (owned from now on) in a new dialog centred over `associated` (the screen
        when null), tagged with `modalId`; `callback` (may be null, owned) receives the result when the
        dialog is dismissed. Returns the time it was shown (ms). */
        static juce::int64 show (const juce::String& title, int buttons, juce::Component* content, int modalId,
                                 juce::Component* associated, juce::ModalComponentManager::Callback* callback);

        juce::int64 getShowTime() const noexcept { return showTime; }

        float getDesktopScaleFactor() const override { return scaleFactor; }
        juce::BorderSize<int> getBorderThickness() override { return {}; }
        void closeButtonPressed() override;
        void inputAttemptWhenModal() override;

        /** Moves the dialog onto the window under the mouse when they do not overlap (used when a click
        lands outside the modal dialog, at least a second after it was shown). */
        void followWindowAt (juce::Point<int> screenPosition);

    private:
        juce::int64 showTime = 0;
        float scaleFactor = 1.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginDialog)
    };

    /** Ends the modal state of the current modal component, if any, with the result. */
    void exitCurrentModalState (int result);

    /** Ends every modal state, one after another, with result 0. */
    void closeAllModalComponents();

    void setModalId (juce::Component& component, int id);
    /** False for null; else whether the component's "qx_modalId" (−1 when absent) equals id. */
    bool isModalId (const juce::Component* component, int id);

    /** A modal callback that runs `function` with the result only while `component` still exists,
    so that a dialog outliving its owner never calls into freed memory. */
    juce::ModalComponentManager::Callback* modalCallbackFor (juce::Component* component, std::function<void (int)> function);

} // namespace qx
