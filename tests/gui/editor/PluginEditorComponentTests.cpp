/*
 * Tests for the editor shell, the content inside it and name look-ups in a component container.
 * Shell tests set the core's makeContent hook where they need a content of their own and keep a
 * plain pointer to it; without the hook they get the framework's default. Content tests override
 * the steps that would show a message or reveal a file, record them instead, and run the database
 * check by hand. Those messages appear once per process, so a test that expects one has to call
 * resetOncePerProcessMessages first.
 */
#include "gui/editor/PluginEditorComponent.h"
#include "gui/editor/PluginSimpleEditorContent.h"
#include "gui/widgets/ComponentContainer.h"
#include "presets/database/PresetManager.h"

#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
    // Its own size stays w by h whatever the scale. Only the area it takes up in its parent is
    // scaled, and that is what the editor has to follow.
    class ScaledContent : public juce::Component
    {
    public:
        ScaledContent (int w, int h, float scale)
        {
            setSize (w, h);
            setTransform (juce::AffineTransform::scale (scale));
        }
    };

    /** A content that records the messages of the database check instead of showing them. */
    class RecordingContent : public juce::Component,
                             public qx::PluginSimpleEditorContent
    {
    public:
        explicit RecordingContent (qx::PluginCore& c)
            : qx::PluginSimpleEditorContent (c)
        {
            setSize (200, 100);
        }

        void contentOpened() override
        {
            ++opened;
            events.add ("opened");
        }
        // Keeps the key as it came. An empty optional is a refresh of everything, not of one
        // parameter.
        void refreshContent (std::optional<qx::ParameterKey> key) override { refreshes.push_back (key); }

        // titles and texts hold the same message at the same index. events puts messages, reveals
        // and the opening in one list, since separate lists could not show their order.
        juce::StringArray titles, texts, events;
        juce::Array<juce::File> revealed;
        int opened = 0;
        std::vector<std::optional<qx::ParameterKey>> refreshes;

    protected:
        void showMessage (const juce::String& title, const juce::String& text) override
        {
            titles.add (title);
            texts.add (text);
            events.add ("show " + text);
        }

        void revealToUser (const juce::File& f) override
        {
            revealed.add (f);
            events.add ("reveal " + f.getFullPathName());
        }
    };
}

TEST (PluginEditorComponent, EditorTakesTheContentsTransformedSizeAndMapsHostResizesBack)
{
    ContentCore core;
    ScaledContent* content = nullptr;
    // The test keeps the pointer only to look at the content and change it while the editor
    // exists.
    core.makeContent = [&] (ContentCore&)
    { return content = new ScaledContent (800, 600, 1.5f); };

    qx::PluginEditorComponent editor (core);
    ASSERT_EQ (editor.getContent(), content);

    struct Case
    {
        const char* name;
        float scale;
        int hostWidth, hostHeight; // 0: no host resize
        int editorWidth, editorHeight, contentWidth, contentHeight;
    };

    // The editor is the content's size times the scale: 800 by 600 at 1.5 gives 1200 by 900. A
    // host resize goes the other way: 1000 by 500 at scale 2 leaves the content 500 by 250.
    const Case cases[] = {
        { "scale 1.5 at 800 by 600", 1.5f, 0, 0, 1200, 900, 800, 600 },
        { "transform back to 1.0 shrinks the editor", 1.0f, 0, 0, 800, 600, 800, 600 },
        { "host resize at scale 2", 2.0f, 1000, 500, 1000, 500, 500, 250 },
    };

    // The cases run in order on one editor, so each starts from the sizes and the scale that the
    // one before left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // In the first case this is the scale the content already has, so the expected size has to
        // come from the editor's construction.
        content->setTransform (juce::AffineTransform::scale (c.scale));

        if (c.hostWidth > 0)
            editor.setSize (c.hostWidth, c.hostHeight);

        EXPECT_EQ (editor.getWidth(), c.editorWidth);
        EXPECT_EQ (editor.getHeight(), c.editorHeight);
        EXPECT_EQ (content->getWidth(), c.contentWidth);
        EXPECT_EQ (content->getHeight(), c.contentHeight);
    }

    // A content that resizes itself drags the editor along.
    content->setTransform ({});
    content->setSize (640, 320);
    EXPECT_EQ (editor.getWidth(), 640);
    EXPECT_EQ (editor.getHeight(), 320);
}

TEST (PluginEditorComponent, TheCoresEditorShowsTheFrameworkContentOnBlack)
{
    ContentCore core;
    // createEditor hands over a plain pointer that the caller has to delete. No makeContent is
    // set, so the core supplies its default content.
    std::unique_ptr<juce::AudioProcessorEditor> editor (core.createEditor());

    auto* shell = dynamic_cast<qx::PluginEditorComponent*> (editor.get());
    ASSERT_NE (shell, nullptr);
    ASSERT_NE (shell->getContent(), nullptr);
    EXPECT_EQ (shell->getContent()->getName(), "editorContent");
    EXPECT_EQ (shell->getWidth(), 300);
    EXPECT_EQ (shell->getHeight(), 150);
    EXPECT_EQ (shell->getBackgroundColour(), juce::Colour (0xff000000));
    EXPECT_EQ (shell->getNumChildComponents(), 1);
    EXPECT_TRUE (shell->getContent()->isVisible());

    // The background is drawn where the content does not cover it.
    shell->getContent()->setBounds (0, 0, 10, 10);
    shell->setSize (40, 40);
    // Cleared to transparent, so an opaque black pixel can only have been painted.
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    // A direct call to paint draws the editor alone and not its children, so the pixel read below
    // is the editor's background.
    shell->paint (g);
    EXPECT_EQ (image.getPixelAt (30, 30), juce::Colour (0xff000000));
}

TEST (PluginEditorComponent, OpeningAnEditorDismissesModalComponents)
{
    EDITORTEST_NEEDS_DISPLAY();
    ContentCore core;
    juce::Component modal;
    modal.setSize (10, 10);
    modal.addToDesktop (0);
    modal.enterModalState (false);
    // Without this the check below would pass even if the modal state had never been entered.
    ASSERT_TRUE (modal.isCurrentlyModal());

    {
        qx::PluginEditorComponent editor (core);
        // No messages are run in between, so the constructor itself has to end the modal state.
        EXPECT_FALSE (modal.isCurrentlyModal());
    }

    modal.removeFromDesktop();
}

TEST (PluginSimpleEditorContent, MissingFactoryDatabaseIsReportedOncePerProcess)
{
    // The messages shown so far are remembered for the whole process, so another test could
    // already have used up the one expected here.
    qx::PluginSimpleEditorContent::resetOncePerProcessMessages();
    ContentCore core;
    // For looking only: an entry must not be used once the editor that showed it has gone. The
    // loop touches just the newest one, inside the editor's scope.
    std::vector<RecordingContent*> contents;
    core.makeContent = [&] (ContentCore& c)
    {
        contents.push_back (new RecordingContent (c));
        return contents.back();
    };

    // The test resources open no factory database (the installation folder is the machine's:
    // the file may be absent or unreadable); the user database is created in this run.
    auto* resources = qx::PluginResources::getInstance();
    ASSERT_NE (resources, nullptr);
    ASSERT_FALSE (resources->getFactoryPresetManager()->isOpen());

    for (int i = 0; i < 2; ++i)
    {
        qx::PluginEditorComponent editor (core);
        ASSERT_EQ ((int) contents.size(), i + 1);
        auto* content = contents.back();
        EXPECT_EQ (content->opened, 0); // the check waits for the message loop
        // Runs the waiting check now, so the test does not depend on when the message loop would
        // get to it.
        content->runPendingCheck();
        EXPECT_EQ (content->opened, 1);
        EXPECT_EQ (content->getNewFactoryBanksCount(), 0);

        if (i == 0)
        {
            ASSERT_EQ (content->texts.size(), 1);
            EXPECT_EQ (content->titles[0], "Fen RXB-2 error");
            // The wording depends on whether the file exists on this machine, so the expected text
            // is worked out from the same file and the test holds in both cases.
            const auto present = ! qx::PresetManager::isMissingDatabase (resources->getFactoryPresetManager()->getDatabaseFile());
            EXPECT_EQ (content->texts[0], juce::String ("Installation corrupted! The database of factory presets is ")
                                              + (present ? "malformed" : "missing") + ".\n\nRe-run the installer to fix the problem");
        }
        else
        {
            EXPECT_TRUE (content->texts.isEmpty()) << content->texts.joinIntoString ("|");
        }

        // Nothing is revealed for the factory database, unlike for the user's own in the next
        // test.
        EXPECT_TRUE (content->revealed.isEmpty());
    }
}

TEST (PluginSimpleEditorContent, AUserDatabaseThatDoesNotOpenIsRevealedBeforeItsMessage)
{
    ContentCore core;
    auto* user = qx::PluginResources::getInstance()->getUserPresetManager();
    ASSERT_NE (user, nullptr);
    // Closing the manager leaves its file in place. The check then finds a database that is not
    // open though its file exists, which it reports as malformed.
    user->close (false);
    const auto file = user->getDatabaseFile();
    ASSERT_TRUE (file.existsAsFile());

    struct Case
    {
        const char* name;
        bool removeFile;
        juce::File revealed;
        juce::String text;
    };

    // The order matters: the second case deletes the file and nothing puts it back. With no file
    // left to point at, that case reveals the parent folder instead.
    const Case cases[] = {
        { "malformed", false, file,
          "The database of presets is malformed.\n\nPlease send the following file to Tarnwick for investigation:\n" + file.getFullPathName() },
        { "cannot be created", true, file.getParentDirectory(),
          "The database of presets cannot be created.\n\nCheck that you have write permissions for the following folder:\n"
              + file.getParentDirectory().getFullPathName() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qx::PluginSimpleEditorContent::resetOncePerProcessMessages();

        if (c.removeFile)
        {
            ASSERT_TRUE (file.deleteFile());
        }

        RecordingContent content (core);
        content.runPendingCheck();

        // Looked up by its text and not by position, because the same check may report the factory
        // database as well.
        const auto shown = content.events.indexOf ("show " + c.text);
        ASSERT_GE (shown, 0) << content.events.joinIntoString ("\n");
        // The reveal has to be the event directly before its message.
        EXPECT_EQ (content.events.indexOf ("reveal " + c.revealed.getFullPathName()), shown - 1);
        EXPECT_EQ (content.titles[content.texts.indexOf (c.text)], "Fen RXB-2 error");
        // contentOpened comes last, after all messages of the check.
        EXPECT_EQ (content.events[content.events.size() - 1], "opened");

        // Once per process: a second content stays silent.
        RecordingContent second (core);
        second.runPendingCheck();
        EXPECT_TRUE (second.texts.isEmpty());
        EXPECT_TRUE (second.revealed.isEmpty());
    }
}

TEST (PluginSimpleEditorContent, StateLoadsRefreshEverythingAndTheContentLeavesTheCore)
{
    // A content that also counts what reaches it in a counter outside it, which outlives it.
    struct CountingContent : public RecordingContent
    {
        CountingContent (qx::PluginCore& c, int& counter) : RecordingContent (c), reached (counter) {}
        void refreshContent (std::optional<qx::ParameterKey> key) override
        {
            ++reached;
            RecordingContent::refreshContent (key);
        }
        int& reached;
    };

    ContentCore core;
    // The control for the second half: it shows that the later load was announced at all, so an
    // unchanged counter means that the destroyed content was really left out.
    RecordingContent staying (core);
    int reached = 0;
    auto content = std::make_unique<CountingContent> (core, reached);
    juce::MemoryBlock state;
    core.getStateInformation (state);
    core.setStateInformation (state.getData(), (int) state.getSize());
    // Stops the test if nothing arrived, since back() on an empty vector is undefined.
    ASSERT_FALSE (content->refreshes.empty());
    EXPECT_FALSE (content->refreshes.back().has_value());
    EXPECT_EQ (reached, (int) content->refreshes.size());

    // Once it has gone, a later load reaches the content that stays and not the one that went.
    const auto reachedBefore = reached;
    const auto stayingBefore = staying.refreshes.size();
    content.reset();
    core.setStateInformation (state.getData(), (int) state.getSize());
    // Only more than before is asked for, as the number of refreshes per load is not fixed by this
    // test.
    EXPECT_GT (staying.refreshes.size(), stayingBefore);
    EXPECT_EQ (reached, reachedBefore);
}

TEST (ComponentContainerLookUps, ALabelIsNoSlider)
{
    qx::ComponentContainer container;
    auto* label = new juce::Label ("name"); // the container owns it
    ASSERT_TRUE (container.addComponent (label, true));

    EXPECT_EQ (container.findSlider ("name"), nullptr);
    // The pointer starts at a real slider, so the check that it is null shows that a failed
    // look-up clears it and does not leave the old value.
    juce::Slider other;
    juce::Slider* slider = &other;
    EXPECT_FALSE (container.findSlider ("name", slider));
    EXPECT_EQ (slider, nullptr);
    // Shows that the name is present, so the null results above come from the wrong type and not
    // from a missing component.
    EXPECT_EQ (container.findLabel ("name"), label);
    EXPECT_EQ (container.findButton ("missing"), nullptr);
}
