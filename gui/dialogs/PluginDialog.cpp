/*
 * Builds a themed modal window, shows it and lets other code tag, recognise and end modal
 * components. show() does the whole setup in one pass: content first, because it gives the window
 * its size, then scale, position and tag, and last visibility and the modal state. From there the
 * window lives by events: a button ends the modal state, and a click outside may bring the window
 * to the mouse.
 */
#include "gui/dialogs/PluginDialog.h"

#include "gui/lookandfeel/SnowWhiteTheme.h"

namespace qx
{

    void PluginDialog::ExitModalStateButton::clicked()
    {
        exitCurrentModalState (resultCode);
    }

    PluginDialog::PluginDialog (const juce::String& title, int buttons)
        : juce::DocumentWindow (title, juce::Colour (0xff5a5a5a), buttons, true)
    {
        setLookAndFeel (&getSnowWhiteTheme());
        setUsingNativeTitleBar (true);
    }

    PluginDialog::~PluginDialog()
    {
        clearContentComponent();
        setLookAndFeel (nullptr);
    }

    juce::int64 PluginDialog::show (const juce::String& title, int buttons, juce::Component* content, int modalId,
                                    juce::Component* associated, juce::ModalComponentManager::Callback* callback)
    {
        auto* dialog = new PluginDialog (title, buttons);

        // The window takes its size from the content, so the content needs its final size before
        // show() is called.
        if (content != nullptr)
            dialog->setContentOwned (content, true);

        dialog->setResizable (false, false);
        dialog->setAccessible (false);
        // Without a JUCE application object the code runs inside a host, whose windows could
        // otherwise cover the dialog.
        dialog->setAlwaysOnTop (juce::JUCEApplicationBase::getInstance() == nullptr);
        // centreAroundComponent() reads getDesktopScaleFactor(), so the factor is stored before
        // the window is placed.
        dialog->scaleFactor = associated != nullptr ? juce::Component::getApproximateScaleFactorForComponent (associated)
                                                    : juce::Desktop::getInstance().getGlobalScaleFactor();
        dialog->centreAroundComponent (associated, dialog->getWidth(), dialog->getHeight());
        setModalId (*dialog, modalId);
        dialog->setVisible (true);
        dialog->enterModalState (true, callback, true);
        dialog->showTime = juce::Time::currentTimeMillis();
        return dialog->showTime;
    }

    void PluginDialog::closeButtonPressed()
    {
        exitModalState (0);
    }

    void PluginDialog::inputAttemptWhenModal()
    {
        juce::DocumentWindow::inputAttemptWhenModal();

        // Shown at 5000 ms, the window stays put for a click at 5999 and may move for one at 6000.
        if (isOnDesktop() && juce::Time::currentTimeMillis() - showTime >= 1000)
            followWindowAt (juce::Desktop::getMousePosition());

        toFront (true);
    }

    void PluginDialog::followWindowAt (juce::Point<int> screenPosition)
    {
        // Finds JUCE components only; over another program's window it gives null and the dialog
        // stays.
        auto* under = juce::Desktop::getInstance().findComponentAt (screenPosition);

        if (under == nullptr)
            return;

        auto* top = under->getTopLevelComponent();

        if (top == this)
            return;

        const auto other = top->getScreenBounds();
        const auto mine = getScreenBounds();

        if (other.isEmpty() || mine.isEmpty() || other.intersects (mine))
            return;

        setTopLeftPosition (other.getCentreX() - getWidth() / 2, other.getCentreY() - getHeight() / 2);
    }

    //==============================================================================
    void exitCurrentModalState (int result)
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (result);
    }

    void closeAllModalComponents()
    {
        // Each exit takes the component out of the modal stack at once; deletion follows later.
        for (int guard = 0; guard < 1000; ++guard)
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();

            if (modal == nullptr)
                return;

            modal->exitModalState (0);
        }
    }

    void setModalId (juce::Component& component, int id)
    {
        component.getProperties().set (PluginDialog::modalIdProperty, id);
    }

    bool isModalId (const juce::Component* component, int id)
    {
        if (component == nullptr)
            return false;

        // An untagged component reads as -1, so asking for the id -1 matches it.
        return (int) component->getProperties().getWithDefault (PluginDialog::modalIdProperty, -1) == id;
    }

    // A null component gives a callback that never runs the function, because the pointer is
    // tested when the result arrives.
    juce::ModalComponentManager::Callback* modalCallbackFor (juce::Component* component, std::function<void (int)> function)
    {
        juce::Component::SafePointer<juce::Component> safe (component);
        return juce::ModalCallbackFunction::create ([safe, f = std::move (function)] (int result)
                                                    {
                                                        if (safe != nullptr && f)
                                                            f (result); });
    }

} // namespace qx
