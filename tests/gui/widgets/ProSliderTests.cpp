/*
 * Checks the slider's snapping, fine drag, reset click and reversed scale, and the level meter's
 * clip light and fall rate. Slider tests send whole gestures of press, drag and release through a
 * shared helper, and compare the value with one worked out from the drag distance. A full sweep
 * takes 250 pixels, so the usual 25 pixel drag is worth 0.1 on a range of 0 to 1. Meter tests pass
 * the time in with each level, so holding and falling are tested without waiting.
 */
#include "gui/widgets/ProSlider.h"
#include "tests/gui/GuiTestHelpers.h"

namespace
{
    qx::ProSlider::Settings plainSettings()
    {
        qx::ProSlider::Settings settings;
        settings.hideMouseWhileDragging = false; // no pointer warping in the tests
        return settings;
    }

    /** Presses at (20, 50), drags vertically by dy with the modifiers, releases. */
    void dragBy (qx::ProSlider& slider, float dy, juce::ModifierKeys mods)
    {
        // Screen y grows downwards, so a positive dy ends higher up and raises the value.
        const juce::Point<float> start (20.0f, 50.0f), end (20.0f, 50.0f - dy);
        // JUCE keeps mouse buttons and keys in the same flags; without the left button added, the
        // event would look like a move with no button held.
        const auto buttons = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        slider.mouseDown (guitest::mouseEvent (slider, start, buttons, start));
        slider.mouseDrag (guitest::mouseEvent (slider, end, buttons, start, 1, true));
        // The final true marks the gesture as a drag, which is what separates it from a click when
        // the button comes up.
        slider.mouseUp (guitest::mouseEvent (slider, end, buttons, start, 1, true));
    }
}

TEST (ProSlider, SnapZoneBoundsAreExclusiveAndAltSuspendsSnapping)
{
    qx::ProSlider slider ("in_level", plainSettings());
    // The zone pulls towards 0.6087 from 0.025 on either side, and both false flags exclude the
    // bound before them.
    slider.addSnapZone (0.6087, 0.5837, false, 0.6337, false);

    struct Case
    {
        double value;
        juce::Slider::DragMode mode;
        bool suspended;
        double expected;
    };

    // 0.60 and 0.62 lie inside the zone and land on its target, one at rest and one during a drag.
    // 0.70 lies outside and is returned unchanged.
    constexpr Case cases[] = {
        { 0.60, juce::Slider::notDragging, false, 0.6087 },
        { 0.5837, juce::Slider::notDragging, false, 0.5837 }, // on the bound: exclusive
        { 0.6337, juce::Slider::notDragging, false, 0.6337 },
        { 0.62, juce::Slider::absoluteDrag, false, 0.6087 },
        { 0.70, juce::Slider::notDragging, false, 0.70 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_DOUBLE_EQ (slider.snapValue (c.value, c.mode), c.expected);
    }

    // Alt held during the drag: the value stays where the mouse puts it.
    slider.setValue (0.5);
    dragBy (slider, 25.0f, juce::ModifierKeys::altModifier); // 25 / 250 = 0.1
    // The flag is still set after the release, so the next gesture has to decide it anew; the drag
    // without Alt below shows that it does.
    EXPECT_TRUE (slider.isSnappingSuspended());
    EXPECT_NEAR (slider.getValue(), 0.6, 1.0e-6);

    slider.setValue (0.5);
    dragBy (slider, 25.0f, {});
    // The same drag reaches 0.6 again, but without Alt that falls into the zone and snaps.
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.6087);
}

TEST (ProSlider, ShiftNeedsTenTimesTheDistanceAndReleasingItRestoresTheSpeed)
{
    qx::ProSlider slider ("knob", plainSettings());
    slider.setBounds (0, 0, 40, 100);

    struct Case
    {
        const char* name;
        juce::ModifierKeys mods;
        double expected;
    };

    // Shift stretches the full sweep to 2500 pixels, so 25 pixels give 0.01. The third case
    // repeats the first on the same slider to show that the fine speed does not stick.
    const Case cases[] = {
        { "normal", {}, 0.1 },
        { "shift", juce::ModifierKeys::shiftModifier, 0.01 },
        { "shift released", {}, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each drag starts from 0, so the result is that gesture's distance alone and not a
        // running total.
        slider.setValue (0.0);
        dragBy (slider, 25.0f, c.mods);
        EXPECT_NEAR (slider.getValue(), c.expected, 1.0e-6);
    }
}

TEST (ProSlider, CtrlClickResetsButCtrlDragDoesNot)
{
    qx::ProSlider slider ("knob", plainSettings());
    slider.setBounds (0, 0, 40, 100);
    // The double-click default is also the value a Ctrl click returns to.
    slider.setDoubleClickDefault (0.25);
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
    const juce::Point<float> p (20.0f, 50.0f), moved (20.0f, 25.0f);

    slider.setValue (0.8);
    slider.mouseDown (guitest::mouseEvent (slider, p, ctrlLeft, p));
    slider.mouseUp (guitest::mouseEvent (slider, p, ctrlLeft, p, 1, false));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);

    slider.setValue (0.5);
    dragBy (slider, 25.0f, juce::ModifierKeys::ctrlModifier);
    // The drag counts from 0.5. A reset already on the press would have started it at 0.25 and
    // ended at 0.35.
    EXPECT_NEAR (slider.getValue(), 0.6, 1.0e-6);

    // A plain click, and a disabled slider, never reset.
    slider.setValue (0.8);
    slider.mouseDown (guitest::mouseEvent (slider, p, guitest::left, p));
    slider.mouseUp (guitest::mouseEvent (slider, p, guitest::left, p));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.8);

    slider.setEnabled (false);
    slider.mouseDown (guitest::mouseEvent (slider, p, ctrlLeft, p));
    // The disabled slider gets a drag as well as a Ctrl press, so neither the movement nor the
    // reset may reach the value.
    slider.mouseDrag (guitest::mouseEvent (slider, moved, ctrlLeft, p, 1, true));
    slider.mouseUp (guitest::mouseEvent (slider, p, ctrlLeft, p));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.8);
}

TEST (ProSlider, AReversedSliderAtItsMinimumShowsProportionOne)
{
    auto settings = plainSettings();
    settings.reversed = true;
    qx::ProSlider slider ("knob", settings);
    slider.setValue (0.0);
    // Reversing turns the proportion p into 1 - p. Both directions of the conversion have to be
    // flipped together, or a value would not survive the round trip.
    EXPECT_DOUBLE_EQ (slider.valueToProportionOfLength (0.0), 1.0);
    EXPECT_DOUBLE_EQ (slider.proportionOfLengthToValue (1.0), 0.0);
}

TEST (ProSlider, SettingsReachTheSlider)
{
    auto settings = plainSettings();
    settings.minimum = -10.0;
    settings.maximum = 10.0;
    settings.interval = 0.5;
    settings.dragSensitivity = 400;
    settings.colours[juce::Slider::thumbColourId] = juce::Colours::red;
    settings.properties.set ("qx_parameterName", "gain");
    std::unique_ptr<qx::ProSlider> slider (qx::createProSlider ("gain", settings));

    EXPECT_EQ (slider->getMinimum(), -10.0);
    EXPECT_EQ (slider->getInterval(), 0.5);
    EXPECT_EQ (slider->getDragSensitivity(), 400);
    EXPECT_EQ (slider->findColour (juce::Slider::thumbColourId), juce::Colours::red);
    EXPECT_EQ (slider->getProperties()["qx_parameterName"].toString(), "gain");
    // The style is not set above, so this pins the default that comes with the settings.
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
}

TEST (BarMeter, ClipLightHoldsForItsTimeAfterTheLastFullScaleInput)
{
    struct Case
    {
        juce::int64 laterMs;
        bool lit;
    };

    // The hold time is 1000 ms and its end is inclusive: at exactly 1000 ms the light is still on.
    constexpr Case cases[] = { { 900, true }, { 1000, true }, { 1100, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.laterMs);
        qx::BarMeter meter ("meter", {}, {}, qx::BarMeter::verticalUp, 100, 10, 8, 10, 20, 6);
        meter.setClipHold (1000);
        meter.setLevelAt (1.0f, 5000);
        EXPECT_TRUE (meter.isClipLit());
        EXPECT_EQ (meter.getLitSegments(), 10);
        // 0.2 is below full scale, so it does not restart the hold, which still counts from 5000.
        meter.setLevelAt (0.2f, 5000 + c.laterMs);
        EXPECT_EQ (meter.isClipLit(), c.lit);
    }
}

TEST (BarMeter, FallsNoFasterThanItsRateAndRisesAtOnce)
{
    qx::BarMeter meter ("meter", {}, {}, qx::BarMeter::horizontalRight, 0, 4, 4, 10, 0, 0);
    meter.setLevelAt (1.0f, 0);
    meter.setFallRate (1.0f); // one full scale per second
    meter.setLevelAt (0.0f, 500);
    // Half a second at a rate of 1 per second allows a drop of 0.5, so the meter shows 0.5
    // although the input is already 0. That lights 5 of the 10 segments.
    EXPECT_NEAR (meter.getShownLevel(), 0.5f, 1.0e-6);
    EXPECT_EQ (meter.getLitSegments(), 5);
    meter.setLevelAt (0.9f, 600);
    // The rate limits falling only: the jump from 0.5 to 0.9 is shown in full after 100 ms.
    EXPECT_NEAR (meter.getShownLevel(), 0.9f, 1.0e-6);
    EXPECT_EQ (meter.getLitLength (3), 12);

    // A rate of 0 switches the limit off instead of freezing the meter, so the drop from 0.9 to
    // 0.1 shows at once.
    meter.setFallRate (0.0f);
    meter.setLevelAt (0.1f, 700);
    EXPECT_NEAR (meter.getShownLevel(), 0.1f, 1.0e-6);
}
