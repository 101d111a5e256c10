/*
 * Checks helpers that measure, place, animate and label components, and a hit area that can be set
 * on a component or on its look-and-feel. The layout helper is driven by a table of child
 * rectangles with the expected parent size; the other tests change one object step by step, so a
 * later check depends on the calls before it. Components do not own their look-and-feel, so the
 * tests detach it before either side is destroyed.
 */
#include "framework/ui/ComponentUtilities.h"
#include "framework/ui/SettableHitArea.h"

#include <gtest/gtest.h>

#include <memory>

TEST (ComponentUtilities, SizeToFitChildrenMirrorsTheLeftAndTopMargins)
{
    struct Child
    {
        int x, y, w, h;
    };
    struct Case
    {
        const char* name;
        std::vector<Child> children;
        int width, height;
        juce::Rectangle<int> bounds;
    };
    // The expected size is the right or bottom edge of the children plus the left or top margin
    // again. The first case gives 10 + 100 + 10 = 120 by 20 + 50 + 20 = 90. The second has its
    // right edge at -5 + 100 = 95 and adds nothing for the negative left side. The two children of
    // the fourth span 10 to 60 and 5 to 105, which gives 60 + 10 = 70 by 105 + 5 = 110.
    const Case cases[] = {
        { "one child at (10, 20)", { { 10, 20, 100, 50 } }, 120, 90, { 10, 20, 100, 50 } },
        { "a child left of the origin adds no left margin", { { -5, 10, 100, 50 } }, 95, 70, { -5, 10, 100, 50 } },
        { "children without area do not count", { { 10, 10, 20, 20 }, { 500, 500, 0, 40 }, { 400, 400, 30, 0 } }, 40, 40, { 10, 10, 20, 20 } },
        { "the union of two children", { { 10, 10, 20, 20 }, { 50, 5, 10, 100 } }, 70, 110, { 10, 5, 50, 100 } },
        { "no children", {}, 0, 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Component parent;
        // A size that no case expects, so a call that left the parent unchanged would fail, also
        // in the case without children, where the result must be 0 by 0.
        parent.setSize (999, 999);
        // The parent does not own its children. This vector is declared after it, so they are
        // destroyed first.
        std::vector<std::unique_ptr<juce::Component>> children;

        for (const auto& child : c.children)
        {
            children.push_back (std::make_unique<juce::Component>());
            children.back()->setBounds (child.x, child.y, child.w, child.h);
            parent.addAndMakeVisible (*children.back());
        }

        EXPECT_EQ (qx::getChildrenBounds (parent), c.bounds);
        qx::sizeToFitChildren (parent);
        EXPECT_EQ (parent.getWidth(), c.width);
        EXPECT_EQ (parent.getHeight(), c.height);
    }
}

TEST (ComponentUtilities, SingleCoordinateSetters)
{
    juce::Component c;
    // The four start values differ, so a setter that touched a second coordinate would be noticed
    // in the checks below.
    c.setBounds (1, 2, 3, 4);
    qx::setComponentX (c, 10);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (10, 2, 3, 4));
    qx::setComponentY (c, 20);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (10, 20, 3, 4));
    qx::setComponentWidth (c, 30);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (10, 20, 30, 4));
    qx::setComponentHeight (c, 40);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
}

TEST (ComponentUtilities, CreateLabelAppliesTheStyle)
{
    juce::LookAndFeel_V4 parentLook, ownLook;
    juce::Component parent;
    parent.setLookAndFeel (&parentLook);

    qx::LabelStyle style;
    EXPECT_EQ (style.justification.getFlags(), 33);
    style.font = juce::Font (17.0f);
    style.justification = juce::Justification::centredRight;
    style.minimumHorizontalScale = 0.5f;
    style.interceptsMouseClicks = true;
    style.border = juce::BorderSize<int> (1, 2, 3, 4);
    style.colours[juce::Label::textColourId] = juce::Colours::red;
    style.colours[juce::Label::backgroundColourId] = juce::Colours::blue;

    // createLabel hands over a raw pointer that the caller has to delete.
    std::unique_ptr<juce::Label> plain (qx::createLabel ("caption", "Text", style));
    parent.addAndMakeVisible (*plain);
    EXPECT_EQ (plain->getName(), "caption");
    EXPECT_EQ (plain->getText(), "Text");
    EXPECT_EQ (plain->getFont().getHeight(), 17.0f);
    EXPECT_EQ (plain->getJustificationType(), juce::Justification (juce::Justification::centredRight));
    EXPECT_EQ (plain->getMinimumHorizontalScale(), 0.5f);
    // Both start as false, so a true below must have come from the call.
    bool self = false, children = false;
    plain->getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
    EXPECT_EQ (plain->getBorderSize(), juce::BorderSize<int> (1, 2, 3, 4));
    EXPECT_EQ (plain->findColour (juce::Label::textColourId), juce::Colours::red);
    EXPECT_EQ (plain->findColour (juce::Label::backgroundColourId), juce::Colours::blue);
    // Without a look-and-feel in the style the label follows its parent's.
    EXPECT_EQ (&plain->getLookAndFeel(), &parentLook);

    style.lookAndFeel = &ownLook;
    // This overload takes no text, and the label starts out empty.
    std::unique_ptr<juce::Label> styled (qx::createLabel ("other", style));
    parent.addAndMakeVisible (*styled);
    EXPECT_EQ (styled->getText(), juce::String());
    EXPECT_EQ (&styled->getLookAndFeel(), &ownLook);

    // Takes the two local look-and-feels out of use before they go out of scope.
    styled->setLookAndFeel (nullptr);
    parent.removeAllChildren();
    parent.setLookAndFeel (nullptr);
}

TEST (ComponentUtilities, SetBoundsAtOnceCancelsAnAnimation)
{
    juce::ComponentAnimator animator;
    juce::Component c;
    c.setBounds (0, 0, 10, 10);

    qx::setBoundsAnimated (c, { 100, 100, 10, 10 }, true, &animator, 1000, false, 1.0, 1.0);
    EXPECT_TRUE (animator.isAnimating (&c));
    EXPECT_EQ (animator.getComponentDestination (&c), juce::Rectangle<int> (100, 100, 10, 10));

    // The animator is passed even though nothing is to be animated: the move still under way has
    // to be cancelled, or it would carry the component on towards (100, 100).
    qx::setBoundsAnimated (c, { 5, 6, 7, 8 }, false, &animator, 1000, false, 1.0, 1.0);
    EXPECT_FALSE (animator.isAnimating (&c));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (5, 6, 7, 8));

    // Without animation the animator may be null.
    qx::setBoundsAnimated (c, { 1, 2, 3, 4 }, false, nullptr, 0, false, 1.0, 1.0);
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

namespace
{
    // The hit area is a mix-in for both kinds of class, which lets a component in mode 1 take its
    // answer from its look-and-feel.
    struct HitComponent : juce::Component, qx::SettableHitArea
    {
    };
    struct HitLook : juce::LookAndFeel_V4, qx::SettableHitArea
    {
    };
}

TEST (SettableHitArea, ModesAndCentres)
{
    HitComponent component;
    component.setSize (100, 50);
    qx::SettableHitArea& c = component; // what the carriers call after juce::Component::hitTest

    // Mode 1 without a hit area on the look-and-feel accepts every point.
    EXPECT_EQ (c.getMode(), 1);
    EXPECT_TRUE (c.hitTest (99, 49));
    EXPECT_EQ (c.getCentre(), juce::Point<float> (50.0f, 25.0f));

    HitLook look;
    component.setLookAndFeel (&look);
    // The component stays in mode 1 and follows the look-and-feel's rectangle, whose centre is 10
    // + 20 / 2 = 20 on both axes.
    look.setRectangle (10, 10, 20, 20);
    EXPECT_TRUE (c.hitTest (15, 15));
    EXPECT_FALSE (c.hitTest (5, 5));
    EXPECT_EQ (c.getCentre(), juce::Point<float> (20.0f, 20.0f));

    // The radius comes first, then the centre. (53, 29) is 3 and 4 away, so exactly 5, and the
    // edge counts as inside; (54, 29) is 4 and 4 away, about 5.66.
    look.setCircle (5.0f, 50.0f, 25.0f);
    EXPECT_TRUE (c.hitTest (53, 29)); // distance 5
    EXPECT_FALSE (c.hitTest (54, 29));
    EXPECT_EQ (c.getCentre(), juce::Point<float> (50.0f, 25.0f));

    // Setting a shape on the component itself switches it to mode 2, and the circle on the
    // look-and-feel no longer matters. The far edge is outside: with a width of 10, 9 is accepted
    // and 10 is not.
    c.setRectangle (0, 0, 10, 10);
    EXPECT_EQ (c.getMode(), 2);
    EXPECT_TRUE (c.hitTest (9, 9));
    EXPECT_FALSE (c.hitTest (10, 10));
    EXPECT_EQ (c.getCentre(), juce::Point<float> (5.0f, 5.0f));

    // Mode 0 ignores the rectangle: (90, 40) lies outside it and is accepted, and the centre is
    // that of the component, 100 / 2 by 50 / 2.
    c.setMode (0);
    EXPECT_TRUE (c.hitTest (90, 40));
    EXPECT_EQ (c.getCentre(), juce::Point<float> (50.0f, 25.0f));

    // An unknown mode also accepts the point, but reports the origin as its centre.
    c.setMode (77);
    EXPECT_TRUE (c.hitTest (90, 40));
    EXPECT_EQ (c.getCentre(), juce::Point<float> (0.0f, 0.0f));

    // A look-and-feel on its own is no component: mode 0 centres at the origin.
    look.setMode (0);
    EXPECT_EQ (look.getCentre(), juce::Point<float> (0.0f, 0.0f));

    // `look` is declared after `component` and so is destroyed before it; the component must let
    // go of it first.
    component.setLookAndFeel (nullptr);
}
