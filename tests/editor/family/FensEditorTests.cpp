/*
 * Tests the family editor without the rest of the product's panel: how it follows the zoom and
 * scribble preferences, how it keeps one component for each scribble in the core's setup, and how
 * it lets go of both sources when deleted. Changes go in through the core or the preferences, and
 * the checks read the editor's transform and components. Two further parts are tested alone, the
 * preferences window and the label that shows an error message.
 */
#include "tests/product/InstalledProduct.h"

#include "framework/core/PluginResources.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/editor/Editor.h"
#include "product/editor/ErrorMessageComponent.h"
#include "product/editor/SkinRegistry.h"
#include "product/editor/family/FensEditor.h"
#include "product/editor/family/FensScribbleComponent.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace
{
    /** The family editor alone, over the product's scribble container. */
    class BareFensEditor : public FensEditor
    {
    public:
        // The editor gets a size of its own here, as no surrounding panel gives it one.
        explicit BareFensEditor (FensCore& c) : FensEditor (c, {}) { setSize (400, 300); }
        qx::box::BoxArchive& getScribbleArchive() override { return skin::scribble::getArchive(); }
    };

    // The product is declared before the core, so it is set up first and removed last.
    class FamilyEditor : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The result is not looked at, so these tests go on whether or not there is a display.
            rxb2test::installNonFatalXErrorHandler();
            ASSERT_TRUE (Editor::checkGraphicResources());
        }

        qx::PreferencesSet& preferences() { return *qx::PluginResources::getInstance()->getPreferences(); }
        void setPreference (int id, const juce::var& value) { preferences().setValue (id, value, false, true); }

        rxb2test::InstalledProduct product;
        Core core;
    };
}

TEST_F (FamilyEditor, TheZoomPreferenceScalesTheContentClampedToFiftyToTwoHundred)
{
    BareFensEditor editor (core);
    EXPECT_TRUE (editor.getTransform().isIdentity());

    struct Case
    {
        int percent;
        float scale;
    };
    // 125 passes through as 1.25, 250 is held at 2.0 and 30 at 0.5. The closing 100 shows that the
    // scale returns to 1 after a clamped value.
    const Case cases[] = { { 125, 1.25f }, { 250, 2.0f }, { 30, 0.5f }, { 100, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.percent);
        setPreference (qx::PreferenceIds::userScalePercent, c.percent);
        // Read right after the preference is set, with no messages pumped, so the editor has to
        // apply the zoom inside that call.
        EXPECT_FLOAT_EQ (editor.getTransform().mat00, c.scale);
        EXPECT_FLOAT_EQ (editor.getTransform().mat11, c.scale);
    }
}

TEST_F (FamilyEditor, ScribblesAreRebuiltFromTheSetupAndShownByThePreference)
{
    setPreference (qx::PreferenceIds::showScribbles, false);
    BareFensEditor editor (core);
    editor.contentOpened();
    EXPECT_EQ (editor.getNumScribbleComponents(), 0);

    juce::MemoryBlock empty;
    // Taken before any scribble is added, so that loading it back later stands for a state without
    // scribbles.
    core.getStateInformation (empty);

    for (int i = 0; i < 3; ++i)
        core.addScribble ("note " + juce::String (i), { 20 * i, 50 }, 24.0f);

    ASSERT_EQ (editor.getNumScribbleComponents(), 3);
    const auto ids = core.getCurrentSetup()->getScribbleIds();
    std::vector<FensScribbleComponent*> built;
    for (auto id : ids)
    {
        auto* component = editor.getScribbleComponent (id);
        ASSERT_NE (component, nullptr);
        EXPECT_FALSE (component->isVisible());
        EXPECT_EQ (component->getParentComponent(), &editor);
        built.push_back (component);
    }
    // The position given to the core is the centre of the component, not its corner: the third
    // note was added at x = 20 * 2 = 40, y = 50.
    EXPECT_EQ (editor.getScribbleComponent (ids[2])->getBounds().getCentre(), juce::Point<int> (40, 50));

    // Turning the preference on shows them without a rebuild.
    setPreference (qx::PreferenceIds::showScribbles, true);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // The same address as before shows that the component was kept and only made visible.
        EXPECT_EQ (editor.getScribbleComponent (ids[i]), built[i]);
        EXPECT_TRUE (built[i]->isVisible());
    }

    core.removeScribble (ids[1]);
    EXPECT_EQ (editor.getNumScribbleComponents(), 2);
    EXPECT_EQ (editor.getScribbleComponent (ids[1]), nullptr);

    // A state without scribbles deletes every component.
    core.setStateInformation (empty.getData(), (int) empty.getSize());
    // The components need not be gone when the state call returns, so messages are pumped until
    // they are.
    rxb2test::pumpUntil ("editor.getNumScribbleComponents() == 0", [&]
                         { return editor.getNumScribbleComponents() == 0; });
    EXPECT_EQ (editor.getNumScribbleComponents(), 0);
    EXPECT_EQ (editor.getNumChildComponents(), 0);
}

TEST_F (FamilyEditor, TheEditorLeavesTheCoreAndThePreferencesWhenDeleted)
{
    // The editor lives in storage the test owns; once it is deleted the storage is zeroed, so a
    // listener entry left behind in the core or the preferences is a null object and the calls
    // below crash (in every build, not only where the sanitizer watches freed memory).
    alignas (BareFensEditor) unsigned char storage[sizeof (BareFensEditor)];
    auto* editor = new (storage) BareFensEditor (core);
    editor->contentOpened();
    // The destructor is called by hand because the storage belongs to the test and must not be
    // freed as heap memory.
    editor->~BareFensEditor();
    std::memset (storage, 0, sizeof (storage));

    // Both tell their listeners at once, inside the call.
    const auto scribbles = core.getCurrentSetup()->getScribbleIds().size();
    core.addScribble ("late", { 0, 0 }, 20.0f);
    setPreference (qx::PreferenceIds::showScribbles, true);
    setPreference (qx::PreferenceIds::userScalePercent, 150);
    EXPECT_EQ (core.getCurrentSetup()->getScribbleIds().size(), scribbles + 1);
    // Reaching this line with the value stored shows that both notifications ran to their end.
    EXPECT_EQ ((int) preferences().getValue (qx::PreferenceIds::userScalePercent), 150);
}

TEST_F (FamilyEditor, ThePreferencesWindowIsBlackWithACloseButtonThatHides)
{
    FensEditor::PreferencesWindow window;
    EXPECT_EQ (window.getName(), "Preferences");
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xFF000000));
    EXPECT_FALSE (window.isOnDesktop());
    EXPECT_EQ (window.getBorderThickness(), juce::BorderSize<int> (2));
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_EQ (window.getMinimiseButton(), nullptr);
    EXPECT_EQ (window.getMaximiseButton(), nullptr);

    window.setVisible (true);
    // The window is a local of the test, so the button may only hide it. Deleting itself would
    // destroy it twice.
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
}

TEST (ErrorMessageComponent, TheLabelIsItsLinesPlusFortyPixelsOfBorderOnEverySide)
{
    const juce::String text = "Error loading graphic resources.\n\nTo fix the issue, please re-install\nFen RXB-2 ver. 1.0.5";
    std::unique_ptr<juce::Component> component (createErrorMessageComponent (text));
    auto* label = dynamic_cast<juce::Label*> (component.get());
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getName(), "error message");

    const juce::Font font (20.0f, juce::Font::bold);
    float widest = 0.0f;
    // The text has four lines, one of them empty. That one adds nothing to the width but counts
    // for the height: 4 * 20 + 80 = 160.
    for (const auto& line : juce::StringArray::fromLines (text))
        widest = juce::jmax (widest, font.getStringWidthFloat (line));

    // Rounded up, so the widest line is not cut short by a fraction of a pixel, then 40 pixels are
    // added on the left and 40 on the right.
    EXPECT_EQ (label->getWidth(), (int) std::ceil (widest) + 80);
    EXPECT_EQ (label->getHeight(), 160);
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0xFF8B0000));
}
