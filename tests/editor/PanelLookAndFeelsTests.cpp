/*
 * Checks the panel's look-and-feels against the skin containers they draw from. The fixture sets
 * up an InstalledProduct and the graphic resources. One test then runs through both panel lists by
 * macro, comparing object addresses, and the other takes one switch from each of four kinds and
 * compares its on and off images with the archive's, pixel by pixel.
 */
#include "tests/product/InstalledProduct.h"

#include "product/editor/Editor.h"
#include "product/editor/PanelLookAndFeels.h"
#include "product/editor/SkinRegistry.h"

#include <gtest/gtest.h>

namespace
{
    class PanelLookAndFeels : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (Editor::checkGraphicResources()); } // sets the containers' folder

        // Built with the fixture, so it is in place before SetUp asks for the graphic resources,
        // and it lasts until the test has ended.
        rxb2test::InstalledProduct product;
    };

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Two null images count as different, so a missing picture can't pass as a match.
        if (a.isNull() || b.isNull() || a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}

TEST_F (PanelLookAndFeels, EachGetterBuildsItsLookAndFeelOnceOverItsOwnContainer)
{
    int count = 0;
// Equal addresses from two calls show that the getter returns one shared object. Each id must name
// both a panelLaF getter and a skin type, or the test won't compile.
#define RXB2_CHECK_KNOB(id)                                                \
    {                                                                      \
        SCOPED_TRACE (#id);                                                \
        EXPECT_EQ (&panelLaF::id(), &panelLaF::id());                      \
        EXPECT_EQ (&panelLaF::id().getArchive(), &skin::id::getArchive()); \
        ++count;                                                           \
    }
#define RXB2_CHECK_SWITCH(id, kind) RXB2_CHECK_KNOB (id)
    RXB2_PANEL_KNOBS (RXB2_CHECK_KNOB)
    RXB2_PANEL_SWITCHES (RXB2_CHECK_SWITCH)
#undef RXB2_CHECK_KNOB
#undef RXB2_CHECK_SWITCH
    EXPECT_EQ (count, 56);
}

TEST_F (PanelLookAndFeels, EachSwitchKindShowsItsOnAndOffImages)
{
    struct Case
    {
        const char* name;
        qx::box::SwitchLaF& lookAndFeel;
        qx::box::BoxArchive& archive;
        // The image names depend on the kind: "down" is the on image for kind 3 but the off image
        // for kind 2.
        const char *on, *off;
    };
    const Case cases[] = {
        { "kind 3: input mode", panelLaF::input_mode_sw(), skin::input_mode_sw::getArchive(), "down", "up" },
        { "kind 2: regeneration power", panelLaF::regen_power_sw(), skin::regen_power_sw::getArchive(), "up", "down" },
        { "kind 5: tap assign", panelLaF::tap_row3_right_assign(), skin::tap_row3_right_assign::getArchive(), "right", "left" },
        { "kind 0: tap power", panelLaF::tap_row6_left_powerR(), skin::tap_row6_left_powerR::getArchive(), "on", "off" },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        const auto onImage = k.archive.getImage (k.on).getImage();
        const auto offImage = k.archive.getImage (k.off).getImage();
        ASSERT_FALSE (onImage.isNull());
        ASSERT_FALSE (offImage.isNull());
        EXPECT_TRUE (samePixels (k.lookAndFeel.getOnSet().normal.getImage(), onImage));
        EXPECT_TRUE (samePixels (k.lookAndFeel.getOffSet().normal.getImage(), offImage));
    }
}
