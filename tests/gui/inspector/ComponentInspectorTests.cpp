/*
 * Checks the component inspector: its panel's layout, the link between the panel and the component
 * it shows, the stored anchor choice and the picking of components on screen. Panels read their
 * settings file as they are built, so the fixture points them at a temporary folder first. Button
 * clicks and the deletion of the inspected component take effect through the message loop, and the
 * tests pump it until the result appears.
 */
#include "tests/common/TestSupport.h"

#include "gui/inspector/ComponentInspector.h"
#include "gui/widgets/ProSlider.h"

#include <gtest/gtest.h>

namespace
{
    class Inspector : public ::testing::Test
    {
    protected:
        // The settings path is shared by all panels, so it has to be set before a test creates its
        // first one; the user's own file then stays untouched.
        Inspector() { qx::ComponentInspectorPanel::setSettingsFile (folder / ".ComponentInspector"); }
        // Puts the path in the home folder back while the temporary folder still exists, since
        // members are destroyed after this body.
        ~Inspector() override { qx::ComponentInspectorPanel::setSettingsFile (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".ComponentInspector")); }

        template <typename T>
        static T& control (qx::ComponentInspectorPanel& panel, const char* name)
        {
            // The cast makes a child with the right name but another type count as missing, and
            // the failure message names it.
            auto* c = dynamic_cast<T*> (panel.findComponent (name));
            EXPECT_NE (c, nullptr) << name;
            return *c;
        }

        rxb2test::TempFolder folder;
    };
}

TEST_F (Inspector, ThePanelIsLaidOutOnItsGrid)
{
    qx::ComponentInspectorPanel panel;
    EXPECT_EQ (panel.getWidth(), 545);
    EXPECT_EQ (panel.getHeight(), 205);

    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
    };
    // Rows are 20 high and 25 apart, from y = 5 to y = 180, so the height is 180 + 20 + 5 = 205.
    // The right column ends at 490 + 50 = 540, and a margin of 5 makes the width 545.
    const Case cases[] = {
        { "nameDisplay", { 150, 5, 335, 20 } },
        { "copyNameButton", { 490, 5, 50, 20 } },
        { "xSlider", { 150, 30, 80, 20 } },
        { "heightSlider", { 405, 30, 80, 20 } },
        { "scaleFactor", { 150, 55, 80, 20 } },
        { "fontButton", { 150, 105, 210, 20 } },
        { "fontPreviousButton", { 360, 105, 20, 20 } },
        { "fontNextButton", { 380, 105, 20, 20 } },
        { "writeButton", { 490, 105, 50, 20 } },
        { "anchorCombo", { 150, 130, 165, 20 } },
        { "anchorPointDisplay", { 320, 130, 165, 20 } },
        { "inspectParentButton", { 320, 155, 165, 20 } },
        { "snapshotButton", { 150, 180, 335, 20 } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto* c = panel.findComponent (k.name);
        ASSERT_NE (c, nullptr);
        EXPECT_EQ (c->getBounds(), k.bounds);
    }

    EXPECT_EQ (control<juce::TextEditor> (panel, "anchorPointDisplay").getText(), "(N/A)");
}

TEST_F (Inspector, ThePanelFollowsAndEditsItsComponentAndGoesInertWhenItIsDeleted)
{
    juce::Component parent ("parent");
    auto child = std::make_unique<juce::Component> ("knob");
    parent.setBounds (0, 0, 400, 300);
    child->setBounds (10, 20, 30, 40);
    parent.addAndMakeVisible (*child);

    qx::ComponentInspectorPanel panel;
    panel.setComponent (child.get());
    EXPECT_EQ (control<juce::TextEditor> (panel, "nameDisplay").getText(), "knob");
    EXPECT_EQ (control<juce::Slider> (panel, "widthSlider").getValue(), 30.0);
    EXPECT_EQ (panel.getBoundsText(), "(10, 20, 30, 40)");
    // The knob has a parent but no children, so only the way up is open. Inspecting the parent
    // below enables the way down.
    EXPECT_FALSE (control<juce::Button> (panel, "inspectChildButton").isEnabled());
    EXPECT_TRUE (control<juce::Button> (panel, "inspectParentButton").isEnabled());

    // Edits move the component, and moves show in the panel.
    control<juce::Slider> (panel, "xSlider").setValue (55.0, juce::sendNotificationSync);
    EXPECT_EQ (child->getX(), 55);
    child->setSize (70, 80);
    EXPECT_EQ (control<juce::Slider> (panel, "heightSlider").getValue(), 80.0);
    control<juce::Slider> (panel, "scaleFactor").setValue (2.0, juce::sendNotificationSync);
    // The factor applies to both axes, so the determinant is 2 * 2 = 4.
    EXPECT_FLOAT_EQ (child->getTransform().getDeterminant(), 4.0f);

    control<juce::Button> (panel, "inspectParentButton").triggerClick();
    rxb2test::pumpUntil ("panel.getComponent() == &parent", [&]
                            { return panel.getComponent() == &parent; });
    EXPECT_EQ (panel.getComponent(), &parent);
    EXPECT_TRUE (control<juce::Button> (panel, "inspectChildButton").isEnabled());

    panel.setComponent (child.get());
    // The panel does not own what it shows. It learns of the deletion by itself and changes its
    // text later, hence the pumping.
    child.reset();
    rxb2test::pumpUntil ("the name display saying the component was deleted", [&]
                            { return control<juce::TextEditor> (panel, "nameDisplay").getText() == "(component deleted!!!)"; });
    EXPECT_EQ (control<juce::TextEditor> (panel, "nameDisplay").getText(), "(component deleted!!!)");
    control<juce::Slider> (panel, "xSlider").setValue (5.0, juce::sendNotificationSync); // inert, no crash
    EXPECT_EQ (panel.getComponent(), nullptr);
}

TEST_F (Inspector, TheAnchorChoiceIsStoredInTheSettingsFile)
{
    {
        // This panel is gone before the next one is built, so the second can know the choice only
        // from the file.
        qx::ComponentInspectorPanel panel;
        control<juce::ComboBox> (panel, "anchorCombo").setSelectedItemIndex (4, juce::sendNotificationSync);
        EXPECT_EQ (panel.getAnchorText(), "getComponentBoundsWithAnchor (Justification::centred, Point <int> (N/A));");
    }

    ASSERT_TRUE ((folder / ".ComponentInspector").existsAsFile());
    qx::ComponentInspectorPanel again;
    EXPECT_EQ (control<juce::ComboBox> (again, "anchorCombo").getText(), "centred");
}

TEST_F (Inspector, ASettingsFileTheLoaderRefusesIsStartedAfresh)
{
    // JUCE's parser, which the properties file reads with, follows the declaration's entity.
    const auto settings = folder / ".ComponentInspector";
    // If the entity were expanded, the value would be 4, which is the index of "centred" in the
    // test above. The check for index 0 therefore shows that it was not taken over.
    ASSERT_TRUE (settings.replaceWithText ("<!DOCTYPE PROPERTIES [<!ENTITY e \"4\">]>"
                                           "<PROPERTIES><VALUE name=\"anchor_index\" val=\"&e;\"/></PROPERTIES>"));

    qx::ComponentInspectorPanel panel;
    // Building the panel is enough to remove the refused file; no setting has to change first.
    EXPECT_FALSE (settings.existsAsFile());
    EXPECT_EQ (control<juce::ComboBox> (panel, "anchorCombo").getSelectedItemIndex(), 0);
}

TEST_F (Inspector, APickFindsTheComponentUnderThePointer)
{
    // The test needs a real window on a screen, so it is skipped where there is no display.
    if (! rxb2test::installNonFatalXErrorHandler())
        GTEST_SKIP() << "no display";

    juce::Component window ("window");
    juce::Component target ("target");
    window.setBounds (100, 100, 300, 200);
    target.setBounds (50, 60, 40, 30);
    window.addAndMakeVisible (target);
    window.addToDesktop (0);
    window.setVisible (true);

    const auto inside = target.getScreenBounds().getCentre();
    EXPECT_EQ (qx::DraggableComponentInspector::componentUnder (inside), &target);
    // Ten pixels up and left of the target's corner is (40, 50) inside the window: outside the
    // target, but still over the window, which is then the component found.
    EXPECT_EQ (qx::DraggableComponentInspector::componentUnder (target.getScreenBounds().getTopLeft() - juce::Point<int> (10, 10)), &window);

    auto* panel = qx::DraggableComponentInspector::openInspectorFor (target);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getComponent(), &target);
    auto* inspectorWindow = panel->getTopLevelComponent();
    EXPECT_EQ (inspectorWindow->getName(), "Component Inspector");
    // The inspector opens with its left edge against the target's right edge, so it does not cover
    // what it inspects.
    EXPECT_EQ (inspectorWindow->getScreenX(), target.getScreenBounds().getRight());
    // Deleting the window is left to the caller, and the panel inside must not be used afterwards.
    delete inspectorWindow;
    window.removeFromDesktop();
}
