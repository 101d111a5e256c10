/*
 * Drives the scribble components of an editor through synthetic mouse events, menu results and
 * text dialogs, and checks both what the component shows and what the setup stores. Gestures end
 * in changes to the core's record, which the core reports back to the components, so a test can
 * start from either end. The fixture opens a whole Editor on a Core; ScribbleHost replaces it
 * where a test needs its own skin container or content area. Dialogs go to an installed runner,
 * either scripted answers or HoldingRunner, which keeps windows open so that late answers can be
 * tried. Component references last until the next rebuild and are looked up again after it.
 */
#include "tests/editor/family/ScriptedAlerts.h"
#include "tests/product/InstalledProduct.h"

#include "framework/ui/DialogRunner.h"
#include "gui/skin/BoxArchive.h"
#include "product/editor/Editor.h"
#include "product/editor/SkinRegistry.h"
#include "product/editor/family/FensDialogs.h"
#include "product/editor/family/FensEditor.h"
#include "product/editor/family/FensScribbleComponent.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{
    const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
    const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

    /** An event on `component` whose pointer went down at (5, 5) and is now `offset` away. */
    juce::MouseEvent mouseEvent (juce::Component& component, juce::ModifierKeys mods, juce::Point<int> offset = {}, int clicks = 1)
    {
        // Press and event share one time stamp, and the event counts as dragged as soon as the
        // offset is not zero. A drag by nothing therefore looks like a plain click.
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> down (5.0f, 5.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), down + offset.toFloat(), mods, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &component, &component, now, down, now, clicks, offset != juce::Point<int>());
    }

    /** Press on `target` (the scribble or its resizer), drag by `offset`, release. */
    void drag (FensScribbleComponent& scribble, juce::Component& target, juce::Point<int> offset, juce::ModifierKeys mods = leftButton)
    {
        // The handlers are those of the scribble for both targets. The component named in the
        // event is what tells a move from a resize.
        scribble.mouseDown (mouseEvent (target, mods));
        scribble.mouseDrag (mouseEvent (target, mods, offset));
        // The release carries no button flag, so after a right-button drag it does not look like
        // the right-button release that the menu test sends.
        scribble.mouseUp (mouseEvent (target, mods.withoutMouseButtons(), offset));
    }

    /** Holds every window it is given, open and unanswered, until the test answers it. With
        `modal` the window really enters JUCE's asynchronous modal state instead. */
    struct HoldingRunner : public qx::DialogRunner
    {
        // No test that uses this runner expects a question or message. Each is reported as a
        // failure and still answered, so the code that asked is not left waiting.
        void ask (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (bool)> onAnswer) override
        {
            ADD_FAILURE() << "unexpected question";
            onAnswer (false);
        }

        void showMessage (Icon, const juce::String&, const juce::String&, const juce::String&, std::function<void()> onClosed) override
        {
            ADD_FAILURE() << "unexpected message";
            if (onClosed != nullptr)
                onClosed();
        }

        void runModal (juce::Component& window, std::function<void (int)> onClosed) override
        {
            // Stored as a safe pointer, which turns null when the window is deleted. The tests use
            // that to see when a dialog has gone.
            windows.push_back (&window);
            if (modal)
                qx::DialogRunner::runModal (window, onClosed);
            else
                answers.push_back (onClosed);
        }

        bool modal = false;
        std::vector<juce::Component::SafePointer<juce::Component>> windows;
        // Filled only when `modal` is off. Then answers[i] belongs to windows[i], and calling it
        // plays the part of closing that window.
        std::vector<std::function<void (int)>> answers;
    };

    /** Counts the scribble notifications it hears. */
    struct CountingListener : public FensCoreListener
    {
        // The five notifications share one count, as the test using it asks only whether there was
        // any.
        void scribbleAdded (FensCore&, int) override { ++calls; }
        void scribbleRemoved (FensCore&, int) override { ++calls; }
        void scribbleTextChanged (FensCore&, int) override { ++calls; }
        void scribbleHeightChanged (FensCore&, int) override { ++calls; }
        void scribbleMoved (FensCore&, int) override { ++calls; }
        int calls = 0;
    };

    /** The family editor alone, over a sprite container and a content area the test chooses. */
    class ScribbleHost : public FensEditor
    {
    public:
        // The archive is kept by reference and must outlive the host. Tests that make their own
        // archive declare it first.
        ScribbleHost (FensCore& c, qx::box::BoxArchive& a, juce::Rectangle<int> contentArea)
            : FensEditor (c, {}), archive (a), area (contentArea)
        {
            setSize (400, 300);
        }

        qx::box::BoxArchive& getScribbleArchive() override { return archive; }
        juce::Rectangle<int> getContentArea() override { return area; }

    private:
        qx::box::BoxArchive& archive;
        juce::Rectangle<int> area;
    };

    class Scribble : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The text dialogs are desktop windows.
            if (! rxb2test::installNonFatalXErrorHandler())
                GTEST_SKIP() << "no display";
            // Checked before the editor is made, since the editor and the expected sizes below
            // both need the skin's images.
            ASSERT_TRUE (Editor::checkGraphicResources());
            panel = std::make_unique<Editor> (core);
            // The panel builds its scribbles again once its content has opened (posted): let
            // that happen first, so that it does not replace the components under test.
            rxb2test::drainMessages();
        }

        // Also runs after a skipped SetUp, where the panel is still null and the reset does
        // nothing. Otherwise the editor goes while its core is still alive.
        void TearDown() override { panel.reset(); }

        /** Adds a scribble through the core and answers its id. */
        int add (const juce::String& text, juce::Point<int> position, float height)
        {
            core.addScribble (text, position, height);
            // Relies on the newest scribble being last in the id list.
            return core.getCurrentSetup()->getScribbleIds().back();
        }

        FensScribbleComponent& component (int id)
        {
            // Thrown, so the test stops with a failure instead of touching a null component.
            if (auto* c = panel->getScribbleComponent (id))
                return *c;
            throw std::runtime_error ("no component for scribble " + std::to_string (id));
        }

        const FensSetup::Scribble& record (int id)
        {
            if (const auto* r = core.getCurrentSetup()->getScribble (id))
                return *r;
            throw std::runtime_error ("no record " + std::to_string (id));
        }

        juce::Point<int> position (int id) { return { record (id).x, record (id).y }; }

        juce::Point<int> contentCentre() { return panel->getContentArea().getCentre(); }

        qx::HiDpiImage tape (const char* name) { return skin::scribble::getArchive().getImage (name); }

        /** The width of the tape around `text` at the height shown, before rounding to pixels. */
        float expectedWidth (const juce::String& text, float height)
        {
            // The font comes from the height of the start piece and not from the height shown, so
            // the width is first worked out at natural size and then scaled as a whole. With end
            // pieces 12 wide and 30 high, an empty text shown at 42 would give 24 * 42 / 30 =
            // 33.6.
            const auto font = skin::scribble::getArchive().getFont ("Marker Felt Thin", 0.75f * tape ("tape_start").getFloatHeight());
            const auto natural = std::ceil (font.getStringWidthFloat (text)) + (float) (tape ("tape_start").getWidth() + tape ("tape_end").getWidth());
            return natural * height / tape ("tape_start").getFloatHeight();
        }

        // Declaration order matters here: the installed product is set up before the core and
        // editor and outlasts both.
        rxb2test::InstalledProduct product;
        Core core;
        std::unique_ptr<Editor> panel;
    };
}

TEST_F (Scribble, TakesItsNameAndItsTapeSizeCentredOnTheRecordWithTheHeightClamped)
{
    // The expected sizes are computed from these images. A missing start piece would mean dividing
    // by a height of zero, so the test stops here instead.
    ASSERT_FALSE (tape ("tape_start").isNull());
    ASSERT_FALSE (tape ("tape_mid").isNull());
    ASSERT_FALSE (tape ("tape_end").isNull());

    struct Case
    {
        float height, shown;
    };
    // Both limits, 17 and 42, are tried exactly and from outside, with fractional heights between
    // them.
    const Case cases[] = { { 10.0f, 17.0f }, { 17.0f, 17.0f }, { 29.5f, 29.5f }, { 35.75f, 35.75f }, { 42.0f, 42.0f }, { 60.0f, 42.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        const auto id = add ("New scribble", { 201, 150 }, c.height);
        auto& scribble = component (id);

        EXPECT_EQ (scribble.getName(), "scribble" + juce::String (id));
        EXPECT_FALSE (scribble.isOpaque());
        EXPECT_EQ (scribble.getBounds().getCentre(), juce::Point<int> (201, 150));
        // Bounds are whole pixels while heights such as 29.5 are not, so sizes may be off by one.
        EXPECT_NEAR ((float) scribble.getHeight(), c.shown, 1.0f);
        EXPECT_NEAR ((float) scribble.getWidth(), expectedWidth ("New scribble", c.shown), 1.0f);
        // The same for each height: the text is laid out at natural size and the scaling comes
        // afterwards.
        EXPECT_FLOAT_EQ (scribble.getScribbleFont().getHeight(), 0.75f * tape ("tape_start").getFloatHeight());
        EXPECT_EQ (record (id).height, c.height); // the record keeps what was stored

        auto& resizer = scribble.getResizer();
        EXPECT_EQ (resizer.getName(), "resizer");
        EXPECT_EQ (resizer.getParentComponent(), &scribble);
        EXPECT_TRUE (resizer.isVisible());
        // The handle keeps its 16 x 16 size at all heights. At the smallest, 17, it covers nearly
        // the full height of the scribble.
        EXPECT_EQ (resizer.getBounds(), juce::Rectangle<int> (scribble.getWidth() - 16, scribble.getHeight() - 16, 16, 16));
        // Both flags start as the opposite of what is expected, so a call that leaves them alone
        // fails.
        bool clicks = false, childClicks = true;
        resizer.getInterceptsMouseClicks (clicks, childClicks);
        EXPECT_TRUE (clicks);
        EXPECT_FALSE (childClicks);
    }
}

TEST_F (Scribble, AnEmptyTextShowsOnlyTheTapeEndsAlsoAfterARebuild)
{
    const auto id = add ("", { 200, 150 }, 42.0f);
    const auto ends = expectedWidth ("", 42.0f);
    EXPECT_NEAR ((float) component (id).getWidth(), ends, 1.0f);
    // The natural bounds are unscaled, so this width is exact and needs no tolerance.
    EXPECT_EQ (component (id).getNaturalBounds().getWidth(), tape ("tape_start").getWidth() + tape ("tape_end").getWidth());

    // A rebuild makes new components from the records, so an empty text has to give the same width
    // there as it did when first added.
    panel->rebuildScribbles();
    EXPECT_NEAR ((float) component (id).getWidth(), ends, 1.0f);

    // A text and then no text again: the width follows the text both ways.
    core.setScribbleText (id, "Some words");
    EXPECT_NEAR ((float) component (id).getWidth(), expectedWidth ("Some words", 42.0f), 1.0f);
    core.setScribbleText (id, "");
    EXPECT_NEAR ((float) component (id).getWidth(), ends, 1.0f);
    EXPECT_EQ (component (id).getBounds().getCentre(), juce::Point<int> (200, 150));

    // What is drawn is tape: the middle of the strip is covered.
    const auto image = component (id).createComponentSnapshot (component (id).getLocalBounds(), true, 1.0f);
    EXPECT_GT (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 0);
}

TEST_F (Scribble, DraggingMovesTheCentreAndStopsAtTheContentAreaEdges)
{
    const auto area = panel->getContentArea();
    ASSERT_GT (area.getY(), 0); // below the toolbar
    const auto start = contentCentre();
    const auto id = add ("Drag me", start, 29.5f);
    // Whole-pixel sizes, needed because the limits apply to the edges of the component while the
    // record stores its centre.
    const auto w = component (id).getWidth(), h = component (id).getHeight();

    struct Case
    {
        const char* name;
        juce::Point<int> offset, centre;
    };
    // On the right the centre is written as the left edge plus w / 2, not as right - w / 2, since
    // the two differ for odd sizes: with w = 101 the first is 51 short of the edge, the second 50.
    const Case cases[] = {
        { "inside", { 30, -20 }, start + juce::Point<int> (30, -20) },
        { "against the left edge", { -100000, 0 }, { area.getX() + w / 2, start.y } },
        { "against the toolbar", { 0, -100000 }, { start.x, area.getY() + h / 2 } },
        { "against the bottom right corner", { 100000, 100000 }, { area.getRight() - w + w / 2, area.getBottom() - h + h / 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case begins at the middle again. The component follows the record, so setting the
        // position is enough.
        core.setScribblePosition (id, start);
        auto& scribble = component (id);
        drag (scribble, scribble, c.offset);
        EXPECT_EQ (position (id), c.centre);
        EXPECT_EQ (scribble.getBounds().getCentre(), c.centre);
        EXPECT_TRUE (area.contains (scribble.getBounds()));
        EXPECT_EQ (scribble.getHeight(), h); // moving never resizes
    }

    // Only the left button drags.
    core.setScribblePosition (id, start);
    drag (component (id), component (id), { 30, 30 }, rightButton);
    EXPECT_EQ (position (id), start);
}

TEST_F (Scribble, AScribbleLargerThanTheContentAreaIsShrunkToItForThePositionOnly)
{
    // Smaller than the scribble in both directions, so no position could hold it whole.
    const juce::Rectangle<int> area (10, 40, 60, 20);
    ScribbleHost host (core, skin::scribble::getArchive(), area);
    // Called directly, so the host has its components without waiting for a posted message.
    host.contentOpened();
    core.addScribble ("A rather long note", { 100, 100 }, 42.0f);
    const auto id = core.getCurrentSetup()->getScribbleIds().back();
    auto* scribble = host.getScribbleComponent (id);
    ASSERT_NE (scribble, nullptr);
    const auto size = scribble->getBounds().withZeroOrigin();
    ASSERT_GT (size.getWidth(), area.getWidth());
    ASSERT_GT (size.getHeight(), area.getHeight());

    // The rectangle used for the limits is cut down to the area and then fills it, which leaves a
    // single possible place. Both offsets end at the centre, (40, 50), and the component keeps its
    // full size and overlaps the area on all sides.
    for (const auto offset : { juce::Point<int> (7, 3), juce::Point<int> (-500, 500) })
    {
        drag (*scribble, *scribble, offset);
        EXPECT_EQ (position (id), area.getCentre());
        EXPECT_EQ (scribble->getBounds().withZeroOrigin(), size);
        EXPECT_EQ (scribble->getBounds().getCentre(), area.getCentre());
    }
}

TEST_F (Scribble, ResizingKeepsTheCentreAndStopsAtSeventeenAndFortyTwo)
{
    const auto centre = contentCentre();
    const auto id = add ("Resize me", centre, 29.5f);
    const auto startHeight = tape ("tape_start").getFloatHeight();
    const auto natural = component (id).getNaturalBounds();
    // Measured once, at 29.5. It holds for each case because the height is set back to 29.5 before
    // the drag.
    const auto size = component (id).getBounds().withZeroOrigin();

    struct Case
    {
        const char* name;
        juce::Point<int> offset;
        float height;
    };
    // The centre stays put, so pulling the corner by 3 moves the opposite edge too and adds 6 to
    // the height. Width and height each give a scale against the natural size and the larger one
    // decides: with (10, -3) the wider width wins although the height shrinks.
    const Case cases[] = {
        { "taller", { 0, 3 }, startHeight * (float) (size.getHeight() + 6) / (float) natural.getHeight() },
        { "wider wins over shorter", { 10, -3 }, startHeight * (float) (size.getWidth() + 20) / (float) natural.getWidth() },
        { "far below the range", { -1000, -1000 }, 17.0f },
        { "far above the range", { 0, 1000 }, 42.0f },
        { "right above the range", { 1000, 0 }, 42.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        core.setScribbleHeight (id, 29.5f);
        auto& scribble = component (id);
        drag (scribble, scribble.getResizer(), c.offset);
        // The record holds the exact fractional height, while the component below shows it rounded
        // to pixels.
        EXPECT_FLOAT_EQ (record (id).height, c.height);
        EXPECT_NEAR ((float) scribble.getHeight(), c.height, 1.0f);
        EXPECT_EQ (scribble.getBounds().getCentre(), centre);
        EXPECT_EQ (position (id), centre);
    }
}

TEST_F (Scribble, TheTextDialogStoresTheTrimmedTextOfAtMostThirtyTwoCharacters)
{
    rxb2test::ScriptedAlerts alerts;
    // Sends dialogs to the script for as long as this object lives. The runner is declared first,
    // so it outlives the installation.
    const qx::ScopedDialogRunner installed (alerts);
    const auto id = add ("Before", { 200, 150 }, 29.5f);

    struct Case
    {
        const char* name;
        juce::String typed;
        int button;
        juce::String stored;
    };
    // The cases run on one scribble and build on each other, so "cancelled" still finds the empty
    // text left by the case before. "trimmed, then cut" fixes the order: cutting first would keep
    // 3 spaces and 29 letters, where 32 letters are expected.
    const Case cases[] = {
        { "trimmed", "  Hello there \t", 0, "Hello there" },
        { "cut to 32", juce::String::repeatedString ("abcd", 10), 0, juce::String::repeatedString ("abcd", 8) },
        { "trimmed, then cut", "   " + juce::String::repeatedString ("x", 40), 0, juce::String::repeatedString ("x", 32) },
        { "spaces only", "      ", 0, "" },
        { "cancelled", "Not this", 1, "" },
        { "again", "Again", 0, "Again" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A copy, since the record's own text may change while the dialog runs.
        const auto before = record (id).text;
        alerts.texts.push_back (c.typed);
        // The script names buttons by position, so 0 is OK and 1 is Cancel. The window's own
        // result codes are the other way round.
        alerts.buttons.push_back (c.button);
        component (id).showTextDialog();

        // The log entry reads title, message and buttons. The message is empty, which leaves the
        // two bars side by side.
        EXPECT_EQ (alerts.take(), juce::StringArray ("Scribble Text||OK/Cancel"));
        EXPECT_EQ (alerts.fieldTexts.strings.getLast(), before); // the field starts with the current text
        EXPECT_EQ (record (id).text, c.button == 0 ? c.stored : before);
        EXPECT_EQ (component (id).getTextDialog(), nullptr);
    }
}

TEST_F (Scribble, DoubleClickAndSetTextOpenTheDialogButNotTheRightButton)
{
    rxb2test::ScriptedAlerts alerts;
    const qx::ScopedDialogRunner installed (alerts);
    const auto id = add ("Note", { 200, 150 }, 29.5f);
    auto& scribble = component (id);

    // The click count of 2 goes with the double-click call. The component reference stays good
    // throughout, as nothing here rebuilds.
    scribble.mouseDoubleClick (mouseEvent (scribble, leftButton, {}, 2));
    EXPECT_EQ (alerts.take().size(), 1);
    scribble.mouseDoubleClick (mouseEvent (scribble, rightButton, {}, 2));
    EXPECT_EQ (alerts.take().size(), 0);
    scribble.handleMenuResult (FensScribbleComponent::setTextItem);
    EXPECT_EQ (alerts.take(), juce::StringArray ("Scribble Text||OK/Cancel"));
    EXPECT_EQ (record (id).text, "Note"); // nothing typed: cancelled
}

TEST_F (Scribble, TheTextFieldHoldsTheTextTakesThirtyTwoCharactersAndAnswersReturnAndEscape)
{
    HoldingRunner runner;
    // Needs the real modal state: return and escape have to travel through JUCE's own closing of
    // the window.
    runner.modal = true;
    const qx::ScopedDialogRunner installed (runner);
    const auto id = add ("Current", { 200, 150 }, 29.5f);

    component (id).showTextDialog();
    auto* window = component (id).getTextDialog();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Scribble Text");
    EXPECT_EQ (window->getMessageText(), "");
    EXPECT_EQ (window->getButtonTexts(), juce::StringArray ("OK", "Cancel"));
    // These are the codes the closing callback receives: 1 stores the text, 0 leaves it. The tests
    // that answer by hand pass the same 1.
    EXPECT_EQ (window->getButtonResults(), juce::Array<int> (1, 0));
    EXPECT_TRUE (window->isCurrentlyModal());
    auto* field = window->getTextEditor ("scribbleText");
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "Current");

    // Typing stops at 32 characters.
    field->selectAll();
    field->insertTextAtCaret (juce::String::repeatedString ("y", 40));
    EXPECT_EQ (field->getText(), juce::String::repeatedString ("y", 32));

    // Return presses OK: the dialog leaves its modal state and is deleted, the text is stored.
    field->setText (" typed ", false);
    // Called through Component because AlertWindow does not make its own keyPressed public.
    static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The modal state ends through posted messages, so the stored text and the deletion of the
    // window are each waited for.
    ASSERT_TRUE (rxb2test::pumpUntil ("the scribble's text \"typed\" in the setup", [&]
                                      { return record (id).text == "typed"; }));
    ASSERT_TRUE (rxb2test::pumpUntil ("runner.windows.back() == nullptr", [&]
                                      { return runner.windows.back() == nullptr; }));
    EXPECT_EQ (component (id).getTextDialog(), nullptr);

    // Escape cancels.
    component (id).showTextDialog();
    window = component (id).getTextDialog();
    ASSERT_NE (window, nullptr);
    window->getTextEditor ("scribbleText")->setText ("not stored", false);
    static_cast<juce::Component*> (window)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The window has to be gone before the text is compared. Checked earlier, an unchanged record
    // could just mean that the answer had not arrived yet.
    ASSERT_TRUE (rxb2test::pumpUntil ("runner.windows.back() == nullptr", [&]
                                      { return runner.windows.back() == nullptr; }));
    EXPECT_EQ (record (id).text, "typed");
}

TEST_F (Scribble, AnotherDialogReplacesTheOneStillOpenWhoseAnswerIsThenIgnored)
{
    HoldingRunner runner;
    const qx::ScopedDialogRunner installed (runner);
    const auto id = add ("Original", { 200, 150 }, 29.5f);

    component (id).showTextDialog();
    component (id).showTextDialog();
    // Nothing has been answered yet, so both callbacks are still held when the second window takes
    // the place of the first.
    ASSERT_EQ (runner.answers.size(), 2u);
    EXPECT_EQ (runner.windows[0], nullptr); // the first window is gone
    ASSERT_NE (runner.windows[1], nullptr);
    EXPECT_EQ (component (id).getTextDialog(), runner.windows[1].getComponent());

    // Adding the scribble may have marked the core dirty. Clearing that lets the check below see
    // just the late answer.
    core.setDirty (false, false);
    // An OK for the window that has gone. It must neither store a text nor close the dialog that
    // took its place.
    runner.answers[0](1);
    EXPECT_EQ (record (id).text, "Original");
    EXPECT_FALSE (core.isDirty());
    EXPECT_NE (component (id).getTextDialog(), nullptr);

    component (id).getTextDialog()->getTextEditor ("scribbleText")->setText ("Second", false);
    runner.answers[1](1);
    EXPECT_EQ (record (id).text, "Second");
    EXPECT_EQ (component (id).getTextDialog(), nullptr);
    EXPECT_EQ (runner.windows[1], nullptr);
}

TEST_F (Scribble, AComponentDeletedWhileItsDialogOrMenuIsOpenIgnoresTheAnswer)
{
    HoldingRunner runner;
    const qx::ScopedDialogRunner installed (runner);
    const auto id = add ("Keep", { 200, 150 }, 29.5f);
    const auto other = add ("Other", { 100, 100 }, 29.5f);

    component (id).showTextDialog();
    ASSERT_EQ (runner.answers.size(), 1u);
    ASSERT_NE (runner.windows[0], nullptr);
    // Watches the component itself. A plain reference would dangle after the rebuild below.
    juce::Component::SafePointer<juce::Component> old (&component (id));

    // The record of the scribble under test is untouched, yet its component is replaced along with
    // the others. Removing a different scribble can thus end an open dialog.
    core.removeScribble (other); // rebuilds every component
    EXPECT_EQ (old, nullptr);
    EXPECT_EQ (runner.windows[0], nullptr); // the dialog went with its component
    core.setDirty (false, false);
    runner.answers[0](1);
    EXPECT_EQ (record (id).text, "Keep");
    EXPECT_FALSE (core.isDirty());

    // The menu's answer after its component went does nothing either.
    old = &component (id);
    // A right-button release opens the menu, which is still waiting when the rebuild deletes the
    // component it belongs to.
    component (id).mouseUp (mouseEvent (component (id), rightButton));
    panel->rebuildScribbles();
    EXPECT_EQ (old, nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the dismissed menu deliver its result, so the callback runs now with its component
    // already gone.
    rxb2test::drainMessages();
    EXPECT_EQ (core.getCurrentSetup()->getScribbleIds().size(), 1u);
    EXPECT_FALSE (core.isDirty());
}

TEST_F (Scribble, TheMenuOffersSetTextSizesDuplicateAndDelete)
{
    const auto id = add ("Menu", { 200, 150 }, 29.5f);
    // Built without being shown, so its entries can be read with no menu on the screen.
    const auto menu = component (id).createMenu();

    juce::StringArray seen;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        // Each entry becomes a line of its id and text, with submenu entries in brackets after it.
        // One comparison then covers ids, wording and order together.
        juce::String line = item.isSeparator ? juce::String ("-") : juce::String (item.itemID) + " " + item.text;
        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
            {
                EXPECT_TRUE (sub.getItem().isEnabled);
                EXPECT_FALSE (sub.getItem().isTicked);
                line << " [" << sub.getItem().itemID << " " << sub.getItem().text << "]";
            }
        seen.add (line);
    }
    EXPECT_EQ (seen.joinIntoString ("\n"),
               "1 Set Text...\n"
               "0 Size [4 Tiny] [5 Small] [6 Normal] [7 Big] [8 Huge]\n"
               "2 Duplicate\n"
               "-\n"
               "3 Delete");
}

TEST_F (Scribble, TheSizeEntriesSetFiveHeightsAndBigSurvivesTheStateAsThirtyFiveSeventyFive)
{
    const auto id = add ("Sizes", { 200, 150 }, 20.0f);

    struct Case
    {
        int result;
        float height;
    };
    // The heights divide the range evenly: (42 - 17) / 4 = 6.25 per step. 7 comes last, out of
    // order, so that 35.75 is the height in force when the state is saved below. All five are
    // exact in a float, so they can be compared without a tolerance.
    const Case cases[] = { { 4, 17.0f }, { 5, 23.25f }, { 6, 29.5f }, { 8, 42.0f }, { 7, 35.75f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        component (id).handleMenuResult (c.result);
        EXPECT_EQ (record (id).height, c.height);
        EXPECT_NEAR ((float) component (id).getHeight(), c.height, 1.0f);
        EXPECT_EQ (component (id).getBounds().getCentre(), juce::Point<int> (200, 150));
    }

    auto xml = core.getCurrentSetup()->saveXml();
    ASSERT_NE (xml->getChildByName ("scribbles"), nullptr);
    auto* element = xml->getChildByName ("scribbles")->getChildElement (0);
    ASSERT_NE (element, nullptr);
    // The attribute must keep both decimals. Rounding to 35.8 or 36 here would give another height
    // after loading.
    EXPECT_EQ (element->getStringAttribute ("height"), "35.75");

    juce::MemoryBlock state;
    core.getStateInformation (state);
    Core reloaded;
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    // The restored setup is waited for, as it need not be in place when setStateInformation
    // returns. The scribble is found under its old id, so ids are part of the state.
    ASSERT_TRUE (rxb2test::pumpUntil ("reloaded.getCurrentSetup()->getScribble (id) != nullptr", [&]
                                      { return reloaded.getCurrentSetup()->getScribble (id) != nullptr; }));
    EXPECT_EQ (reloaded.getCurrentSetup()->getScribble (id)->height, 35.75f);
}

TEST_F (Scribble, DuplicateCopiesTextAndRecordHeightFiveRightAndDownDeleteRemovesIt)
{
    struct Case
    {
        const char* name;
        float height;
    };
    // 50 is shown as 42, so the second case tells whether the copy takes the height from the
    // record or from the component.
    const Case cases[] = { { "in range", 35.75f }, { "above the range, copied as stored", 50.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto id = add ("Copy me", { 211, 133 }, c.height);
        component (id).handleMenuResult (FensScribbleComponent::duplicateItem);

        const auto copy = core.getCurrentSetup()->getScribbleIds().back();
        // If the copy had failed, the last id would still be the original's, and the checks below
        // would compare the scribble with itself.
        ASSERT_NE (copy, id);
        EXPECT_EQ (record (copy).text, "Copy me");
        EXPECT_EQ (record (copy).height, c.height);
        EXPECT_EQ (position (copy), juce::Point<int> (216, 138));
        EXPECT_EQ (component (copy).getBounds().getCentre(), juce::Point<int> (216, 138));
        EXPECT_EQ (position (id), juce::Point<int> (211, 133)); // the original stays

        // The component handles the deletion of its own scribble and is gone afterwards, so the
        // checks look it up by id.
        component (copy).handleMenuResult (FensScribbleComponent::deleteItem);
        EXPECT_EQ (core.getCurrentSetup()->getScribble (copy), nullptr);
        EXPECT_EQ (panel->getScribbleComponent (copy), nullptr);
        component (id).handleMenuResult (FensScribbleComponent::deleteItem);
        // Each case ends with no scribbles left, which the count of one at the end of the test
        // also depends on.
        EXPECT_EQ (panel->getNumScribbleComponents(), 0);
    }

    // A dismissed menu does nothing.
    const auto id = add ("Stay", { 100, 100 }, 29.5f);
    core.setDirty (false, false);
    component (id).handleMenuResult (0);
    EXPECT_FALSE (core.isDirty());
    EXPECT_EQ (core.getCurrentSetup()->getScribbleIds().size(), 1u);
}

TEST_F (Scribble, RepeatingTheSameTextHeightOrPositionMarksNothingDirty)
{
    rxb2test::ScriptedAlerts alerts;
    const qx::ScopedDialogRunner installed (alerts);
    // In the middle of the content area, so the limits at the edges cannot shift the position
    // during the drag by nothing.
    const auto id = add ("Same", contentCentre(), 29.5f);
    CountingListener listener;
    // Registered after the scribble was added, so that adding it is not counted.
    core.addListener (&listener);
    core.setDirty (false, false);

    auto& scribble = component (id);
    drag (scribble, scribble, {});                                 // moved by nothing
    scribble.handleMenuResult (FensScribbleComponent::normalItem); // 29.5 again
    alerts.texts.push_back ("  Same ");                            // the same text once trimmed
    scribble.showTextDialog();

    // Two separate effects: an unchanged value must neither mark the setup as changed nor notify
    // listeners, which would make every component update for nothing.
    EXPECT_FALSE (core.isDirty());
    EXPECT_EQ (listener.calls, 0);
    // The core outlives this local listener and must not keep a pointer to it.
    core.removeListener (&listener);
}

TEST_F (Scribble, FollowsChangesToItsOwnRecordOnly)
{
    const auto id = add ("Mine", { 200, 150 }, 29.5f);
    const auto other = add ("Theirs", { 100, 100 }, 29.5f);
    auto& scribble = component (id);
    const auto bounds = scribble.getBounds();

    // Position, height and text of the other scribble all send notifications that reach this
    // component too. It has to compare the id before acting on them.
    core.setScribblePosition (other, { 50, 60 });
    core.setScribbleHeight (other, 42.0f);
    core.setScribbleText (other, "Theirs, longer now");
    EXPECT_EQ (scribble.getBounds(), bounds);

    core.setScribblePosition (id, { 250, 180 });
    EXPECT_EQ (scribble.getBounds().getCentre(), juce::Point<int> (250, 180));
    // A move leaves the size exactly as it was, so no tolerance is needed.
    EXPECT_EQ (scribble.getBounds().withZeroOrigin(), bounds.withZeroOrigin());

    core.setScribbleHeight (id, 42.0f);
    EXPECT_NEAR ((float) scribble.getHeight(), 42.0f, 1.0f);
    EXPECT_EQ (scribble.getBounds().getCentre(), juce::Point<int> (250, 180));

    core.setScribbleText (id, "Mine, and longer");
    EXPECT_NEAR ((float) scribble.getWidth(), expectedWidth ("Mine, and longer", 42.0f), 1.0f);
    EXPECT_EQ (&component (id), &scribble); // no rebuild for these
}

TEST_F (Scribble, ASkinWithoutUsableTapePiecesNeitherHangsNorBreaks)
{
    // createTempFile picks an unused name without creating anything, so the directory is made
    // separately.
    const auto folder = juce::File::createTempFile ("scribble-skin");
    ASSERT_TRUE (folder.createDirectory());

    // A container whose middle piece is a single column, and one that does not exist.
    const auto thin = folder.getChildFile ("thin.box");
    {
        // The container is a zip file with one PNG per image, named after the image plus
        // "@1x.png".
        juce::ZipFile::Builder builder;
        const auto addImage = [&builder] (const char* name, int width)
        {
            juce::Image image (juce::Image::ARGB, width, 30, true);
            image.clear (image.getBounds(), juce::Colours::beige);
            juce::MemoryOutputStream png;
            juce::PNGImageFormat().writeImageToStream (image, png);
            // The stream copies the bytes, because `png` is gone by the time the builder reads its
            // entries in writeToStream. The builder takes ownership of the stream.
            builder.addEntry (new juce::MemoryInputStream (png.getMemoryBlock(), true), 0, juce::String (name) + "@1x.png",
                              juce::Time::getCurrentTime());
        };
        addImage ("tape_start", 12);
        // One pixel wide: filling the space behind the text has to move forward by at least one
        // column per tile, or painting would not end.
        addImage ("tape_mid", 1);
        addImage ("tape_end", 12);
        // Closed at the end of this block, so the file is complete before an archive opens it
        // below.
        juce::FileOutputStream out (thin);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    struct Case
    {
        const char* name;
        juce::File file;
        bool drawn;
    };
    // Without a container there is no natural size to scale, so the component must come out empty,
    // yet still exist.
    const Case cases[] = { { "one-column middle piece", thin, true }, { "no container", folder.getChildFile ("missing.box"), false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Declared before the host, which keeps a reference to it.
        qx::box::BoxArchive archive (c.file);
        ScribbleHost host (core, archive, { 0, 0, 400, 300 });
        host.contentOpened();
        const auto id = add ("Some text", { 200, 150 }, 29.5f);
        auto* scribble = host.getScribbleComponent (id);
        ASSERT_NE (scribble, nullptr);
        EXPECT_EQ (scribble->getBounds().isEmpty(), ! c.drawn);

        juce::Image image (juce::Image::ARGB, 400, 100, true);
        {
            // Painted directly rather than through a snapshot, so paint also runs for the
            // component with empty bounds. The inner block ends the drawing before any pixel is
            // read.
            juce::Graphics g (image);
            scribble->paint (g);
        }
        // The tape reaches its far end: the tiling went all the way.
        if (c.drawn)
        {
            // The last natural column is scaled to the height shown and moved one pixel inward.
            // With a natural width of 120 that is 119 * 29.5 / 30, rounded to 117, less 1: column
            // 116.
            const auto last = scribble->getNaturalBounds().getRight() - 1;
            EXPECT_GT (image.getPixelAt (juce::roundToInt ((float) last * 29.5f / 30.0f) - 1, 10).getAlpha(), 0);
        }

        // Moving and resizing are tried on the empty component as well, where a scale worked out
        // from the natural size would have zero to divide by.
        drag (*scribble, *scribble, { 10, 10 });
        drag (*scribble, scribble->getResizer(), { 10, 10 });
        // The core is shared by both cases, so the record is removed before the next host builds
        // its components from it.
        core.removeScribble (id);
    }
    folder.deleteRecursively();
}
