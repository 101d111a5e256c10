/*
 * Tests the plug-in's modal dialogs and the helpers that tag and end modal states. The dialog
 * tests put real dialogs on the desktop, so without a display they skip. Each dialog gets
 * heap-made content, is ended by its button or by a helper, and has its result delivered through
 * the message loop. That is why every test that shows a dialog finishes with closeDialogs(), which
 * pumps messages until nothing is modal, so that no dialog reaches the next test.
 */
#include "gui/dialogs/PluginDialog.h"
#include "gui/lookandfeel/SnowWhiteTheme.h"
#include "tests/gui/GuiTestHelpers.h"

namespace
{
    /** Ends every modal state left by a test and lets the modal manager delete the dialogs. */
    void closeDialogs()
    {
        qx::closeAllModalComponents();
        rxb2test::pumpUntil ("no modal component left", []
                                { return juce::Component::getCurrentlyModalComponent() == nullptr
                                         && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        // Ending a modal state only marks it as over; JUCE's modal manager runs the callbacks and
        // deletions from a later message, which is run here.
        rxb2test::drainMessages();
    }

    /** Deletes its child buttons with itself. */
    struct Content : juce::Component
    {
        // A juce::Component does not delete its children, so the buttons made with new would leak
        // without this.
        ~Content() override { deleteAllChildren(); }
    };

    // The content is handed over as a raw pointer that no test deletes. The code given here is the
    // result its button ends the dialog with.
    juce::Component* makeContent (int resultCode)
    {
        auto* content = new Content();
        content->setSize (200, 80);
        auto* ok = new qx::PluginDialog::ExitModalStateButton ("ok");
        ok->resultCode = resultCode;
        ok->setBounds (10, 40, 80, 30);
        content->addAndMakeVisible (ok);
        return content;
    }

}

TEST (PluginDialog, ShowsModallyInTheThemeAndItsButtonEndsItWithTheResult)
{
    if (! guitest::installNonFatalXErrorHandler())
        GTEST_SKIP() << "needs a display";

    auto* content = new Content();
    content->setSize (200, 80);
    auto* ok = new qx::PluginDialog::ExitModalStateButton ("ok");
    ok->resultCode = 3;
    content->addAndMakeVisible (ok);

    // Differs from the button's 3, so the final check passes only if the callback has run.
    int result = -1;
    const auto shown = qx::PluginDialog::show ("Question", juce::DocumentWindow::closeButton, content, 42, nullptr,
                                               juce::ModalCallbackFunction::create ([&result] (int r)
                                                                                    { result = r; }));
    EXPECT_GT (shown, 0);

    auto* dialog = dynamic_cast<qx::PluginDialog*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (qx::isModalId (dialog, 42));
    // Compares addresses: the dialog must use the shared theme object itself, not an equal copy.
    EXPECT_EQ (&dialog->getLookAndFeel(), &qx::getSnowWhiteTheme());
    EXPECT_EQ (dialog->getContentComponent(), content);
    EXPECT_EQ (dialog->getBorderThickness(), juce::BorderSize<int>());
    EXPECT_EQ (dialog->getShowTime(), shown);

    // Called directly, without a mouse event; the result still arrives by message, hence the
    // pumping.
    ok->clicked();
    EXPECT_TRUE (rxb2test::pumpUntil ("result == 3", [&result]
                                         { return result == 3; }));
    closeDialogs();
}

TEST (PluginDialog, ADialogLeftOpenWhileItsOwnerIsDeletedNeverCallsIntoIt)
{
    if (! guitest::installNonFatalXErrorHandler())
        GTEST_SKIP() << "needs a display";

    int calls = 0;
    auto owner = std::make_unique<juce::Component>();
    qx::PluginDialog::show ("Notice", 0, makeContent (1), 7, owner.get(),
                            qx::modalCallbackFor (owner.get(), [&calls, o = owner.get()] (int)
                                                  {
                                                      o->setName ("touched"); // would be a use after free
                                                      ++calls; }));
    // The owner goes while the dialog is still modal, which leaves the lambda's raw pointer
    // dangling. The wrapper must therefore drop the call.
    owner.reset();
    qx::exitCurrentModalState (1);
    // Pumps the messages first, so a callback that was still wrongly alive would be counted before
    // the check.
    closeDialogs();
    EXPECT_EQ (calls, 0);
}

TEST (PluginDialog, AClickOutsideMovesTheDialogOntoTheWindowUnderTheMouse)
{
    guitest::DesktopWindow other;
    if (! other.isAvailable())
        GTEST_SKIP() << "needs a display";

    qx::PluginDialog::show ("Notice", 0, makeContent (0), 1, nullptr, nullptr);
    auto* dialog = dynamic_cast<qx::PluginDialog*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    // Well clear of the other window, which covers x 100 to 300 and y 100 to 200.
    dialog->setTopLeftPosition (800, 600);

    // Within the first second a click outside only brings the dialog to the front.
    dialog->inputAttemptWhenModal();
    EXPECT_EQ (dialog->getPosition(), juce::Point<int> (800, 600));

    dialog->followWindowAt (other.window.getScreenBounds().getCentre());
    // The window's centre is x = 100 + 200 / 2 = 200.
    EXPECT_EQ (dialog->getScreenBounds().getCentre().x, other.window.getScreenBounds().getCentreX());

    // Overlapping windows leave it where it is.
    const auto before = dialog->getPosition();
    dialog->followWindowAt (other.window.getScreenBounds().getCentre());
    EXPECT_EQ (dialog->getPosition(), before);
    closeDialogs();
}

TEST (ModalState, ModalIdsAndClosingEverything)
{
    juce::Component c;
    // Null matches no id, not even -1, which is what a component without an id answers to.
    EXPECT_FALSE (qx::isModalId (nullptr, -1));
    EXPECT_TRUE (qx::isModalId (&c, -1));
    EXPECT_FALSE (qx::isModalId (&c, 0));
    qx::setModalId (c, 5);
    EXPECT_TRUE (qx::isModalId (&c, 5));

    // Skips only here, so the id checks above run without a display too.
    if (! guitest::installNonFatalXErrorHandler())
        GTEST_SKIP() << "needs a display";

    qx::PluginDialog::show ("one", 0, makeContent (0), 1, nullptr, nullptr);
    qx::PluginDialog::show ("two", 0, makeContent (0), 2, nullptr, nullptr);
    EXPECT_TRUE (qx::isModalId (juce::Component::getCurrentlyModalComponent(), 2));
    qx::closeAllModalComponents();
    // Checked before any message is pumped: nothing may be modal as soon as the call returns.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    closeDialogs();
}
