#include "tests/product/InstalledProduct.h"

#include "framework/core/PluginSetup.h"
#include "product/editor/family/FensABWidgetsCarer.h"
#include "product/engine/Core.h"

#include <gtest/gtest.h>

namespace
{
    qx::ParameterKey key (const char* name) { return qx::ParameterKey (0, name); }

    struct SlotChanges : public FensCoreListener
    {
        void abSlotChanged (FensCore&) override { ++count; }
        int count = 0;
    };

    /** The toolbar's compare group in small: the A/B radio pair and the two copy buttons. */
    class CompareButtons : public ::testing::Test
    {
    protected:
        CompareButtons()
        {
            for (auto* button : { &a, &b })
            {
                button->setClickingTogglesState (true);
                button->setRadioGroupId (2563);
            }

            core.addListener (&changes);
        }

        ~CompareButtons() override { core.removeListener (&changes); }

        /** A user click on a radio button: it turns on, then tells its listeners. */
        void click (juce::Button& button)
        {
            button.setToggleState (true, juce::dontSendNotification);
            carer->buttonClicked (&button);
        }

        void expectButtonsShowSlot (bool aLive)
        {
            EXPECT_EQ (a.getToggleState(), aLive);
            EXPECT_EQ (b.getToggleState(), ! aLive);
            EXPECT_EQ (abCopy.isVisible(), aLive);
            EXPECT_EQ (baCopy.isVisible(), ! aLive);
            EXPECT_NE (abCopy.isVisible(), baCopy.isVisible()); // exactly one copy button
        }

        rxb2test::InstalledProduct product;
        Core core;
        SlotChanges changes;
        juce::TextButton a { "aButton" }, b { "bButton" }, abCopy { "abCopyButton" }, baCopy { "baCopyButton" };
        std::unique_ptr<FensABWidgetsCarer> carer = std::make_unique<FensABWidgetsCarer> (core, &a, &b, &abCopy, &baCopy);
    };
}

TEST_F (CompareButtons, TheButtonsFollowTheLiveSlotWhoeverChangesIt)
{
    carer->updateButtons();
    expectButtonsShowSlot (true);

    click (b);
    EXPECT_EQ (core.getAbSlot(), 0);
    expectButtonsShowSlot (false);

    // A change the core makes by itself (a host, the toolbar menu) reaches the buttons too.
    core.selectAbSlot (1);
    expectButtonsShowSlot (true);
    EXPECT_EQ (changes.count, 2);
}

TEST_F (CompareButtons, ClickingTheLiveSlotsButtonChangesNothing)
{
    carer->updateButtons();
    click (a);

    EXPECT_EQ (core.getAbSlot(), 1);
    EXPECT_EQ (changes.count, 0);
    expectButtonsShowSlot (true);

    // A click that leaves a button off asks nothing of the core.
    b.setToggleState (false, juce::dontSendNotification);
    carer->buttonClicked (&b);
    EXPECT_EQ (core.getAbSlot(), 1);
    EXPECT_EQ (changes.count, 0);
}

TEST_F (CompareButtons, EitherCopyButtonCopiesTheLiveSlotIntoTheOtherSilently)
{
    carer->updateButtons();
    core.setParameterPlainValue (key ("in_level"), -7.5f, true);

    carer->buttonClicked (&abCopy);
    EXPECT_EQ (changes.count, 0);
    expectButtonsShowSlot (true);

    click (b);
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterPlainValue (key ("in_level")), -7.5f);

    // From B the other copy button copies B into A.
    core.setParameterPlainValue (key ("in_level"), 3.0f, true);
    carer->buttonClicked (&baCopy);
    click (a);
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterPlainValue (key ("in_level")), 3.0f);
    expectButtonsShowSlot (true);
}

TEST_F (CompareButtons, MissingButtonsAreAllowedAndAGoneCarerHearsNothing)
{
    carer.reset();
    FensABWidgetsCarer partial (core, &a, nullptr, nullptr, &baCopy);
    partial.updateButtons();
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (baCopy.isVisible());

    core.selectAbSlot (0);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (baCopy.isVisible());

    // A carer that is gone no longer listens: back on A, its copy button is not shown.
    carer = std::make_unique<FensABWidgetsCarer> (core, &a, &b, &abCopy, nullptr);
    carer.reset();
    core.selectAbSlot (1);
    EXPECT_FALSE (abCopy.isVisible());
    EXPECT_TRUE (a.getToggleState()); // the partial carer still follows
}
