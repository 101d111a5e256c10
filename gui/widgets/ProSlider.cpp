/*
 * Provides a slider with snap zones, modifier keys for fine control and reset, a reversible scale
 * and a hidden mouse during drags, together with two meters that paint a level. ProSlider works by
 * overriding the hooks of juce::Slider: each drag event first sets the snapping and sensitivity
 * state from the modifiers, then the base class computes the value and passes it through the
 * overridden mapping and snapping. The meters keep just the state they draw and repaint only when
 * it changes. BarMeter also depends on regular level updates, because its fall and its clip light
 * advance only when one arrives.
 */
#include "gui/widgets/ProSlider.h"

namespace qx
{

    void ProSlider::initialiseVelocityMode()
    {
        // No key swaps to velocity mode, so that ctrl and alt stay free for reset and no-snap.
        setVelocityModeParameters (1.0, 1, 0.0, false);
    }

    ProSlider::ProSlider (const juce::String& name, const Settings& settings) : juce::Slider (name)
    {
        initialiseVelocityMode();

        for (const auto& property : settings.properties)
            getProperties().set (property.name, property.value);

        setRange (settings.minimum, settings.maximum, settings.interval);
        setSliderStyle (settings.sliderStyle);
        setIncDecButtonsMode ((juce::Slider::IncDecButtonMode) settings.incDecButtonsMode);
        setSliderSnapsToMousePosition (settings.snapsToMousePosition);
        setTextBoxStyle (settings.valueBoxPosition, settings.valueBoxReadOnly, settings.valueBoxWidth, settings.valueBoxHeight);

        // Without one, the slider goes on using the look and feel it inherits. The slider does not
        // own the object.
        if (settings.lookAndFeel != nullptr)
            setLookAndFeel (settings.lookAndFeel);

        for (const auto& [id, colour] : settings.colours)
            setColour (id, colour);

        // Zero or a negative setting keeps the slider's own sensitivity. The value is only
        // remembered here; mouseDrag applies it.
        baseSensitivity = getMouseDragSensitivity();

        if (settings.dragSensitivity > 0)
            baseSensitivity = settings.dragSensitivity;

        hideMouse = settings.hideMouseWhileDragging;
        putMouseBack = settings.putMouseBackAfterDrag;
        reversed = settings.reversed;
        noSnapModifiers = settings.noSnapModifiers;
        // mouseUp compares these flags for equality after removing the mouse buttons from the
        // event, so a button bit kept here would prevent any match.
        resetModifiers = juce::ModifierKeys (settings.resetModifiers).withoutMouseButtons().getRawFlags();
        fineModifiers = settings.fineModifiers;
    }

    ProSlider::ProSlider (const juce::String& name) : juce::Slider (name)
    {
        initialiseVelocityMode();
        baseSensitivity = getMouseDragSensitivity();
    }

    // The order of adding matters where zones overlap: snapValue takes the first that contains the
    // value.
    void ProSlider::addSnapZone (double target, double low, bool lowInclusive, double high, bool highInclusive)
    {
        snapZones.add ({ target, low, lowInclusive, high, highInclusive });
    }

    void ProSlider::addSnapZone (double centre, double zoneWidth)
    {
        // A centre of 0.5 with a width of 0.1 catches 0.45 to 0.55, both bounds included.
        addSnapZone (centre, centre - zoneWidth / 2.0, true, centre + zoneWidth / 2.0, true);
    }

    // Besides the double-click, this also enables the click with the reset modifiers in mouseUp.
    void ProSlider::setDoubleClickDefault (double value) noexcept
    {
        defaultValue = value;
        hasDefault = true;
    }

    void ProSlider::setResetModifiers (juce::ModifierKeys modifiers) noexcept
    {
        resetModifiers = modifiers.withoutMouseButtons().getRawFlags();
    }

    void ProSlider::setHideMouseWhileDragging (bool hide, bool putBack) noexcept
    {
        hideMouse = hide;
        putMouseBack = putBack;
    }

    // The value stays the same and only its place on the scale changes, so the slider has to be
    // repainted explicitly.
    void ProSlider::setReversed (bool shouldBeReversed)
    {
        reversed = shouldBeReversed;
        repaint();
    }

    void ProSlider::setDragSource (bool enabled, const juce::String& description, const juce::Image& image)
    {
        dragSourceEnabled = enabled;
        dragDescription = description;
        dragImage = image;
    }

    double ProSlider::valueToProportionOfLength (double value)
    {
        // This and proportionOfLengthToValue must remain exact inverses, or the thumb would not
        // follow the mouse. On a plain range of 0 to 10, reversed, the value 2 maps to 1 - 0.2 =
        // 0.8, and 0.8 maps back through 0.2 to 2.
        const auto p = juce::Slider::valueToProportionOfLength (value);
        return reversed ? 1.0 - p : p;
    }

    double ProSlider::proportionOfLengthToValue (double proportion)
    {
        return juce::Slider::proportionOfLengthToValue (reversed ? 1.0 - proportion : proportion);
    }

    double ProSlider::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
    {
        // snappingSuspended keeps its state from the last drag event, so it is honoured only while
        // dragging; a value typed into the text box snaps regardless.
        if (snapZones.isEmpty() || (dragMode != juce::Slider::notDragging && snappingSuspended))
            return attemptedValue;

        // Values reach the slider through single-precision parameters: compare there, so that a
        // value on a bound is on it and not a rounding step inside or outside.
        for (const auto& zone : snapZones)
            if (zone.containsInSinglePrecision (attemptedValue))
                return zone.target;

        return attemptedValue;
    }

    void ProSlider::mouseDrag (const juce::MouseEvent& e)
    {
        if (! isEnabled())
            return;

        // A right-button drag carries the slider as a drag-and-drop source and leaves its value
        // alone. If no parent is a drag container, it falls through to an ordinary drag.
        if (dragSourceEnabled && e.mods.isRightButtonDown())
        {
            if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
            {
                // Drag events keep coming during the operation, so it is started only once.
                if (! container->isDragAndDropActive())
                    container->startDragging (dragDescription.isEmpty() ? getName() : dragDescription, this,
                                              juce::ScaledImage (dragImage), false);
                return;
            }
        }

        // Any one of the no-snap modifiers is enough, and it is read again on each event, so the
        // key can be pressed or released in mid-drag.
        snappingSuspended = (noSnapModifiers & e.mods.getRawFlags()) != 0;
        // The sensitivity is the number of pixels for the full range, so a larger one is finer:
        // 250 becomes 2500. As it is derived from baseSensitivity each time, the factor does not
        // accumulate.
        const auto wanted = (fineModifiers & e.mods.getRawFlags()) != 0 ? baseSensitivity * 10 : baseSensitivity;

        if (wanted != getMouseDragSensitivity())
            setMouseDragSensitivity (wanted);

        juce::Slider::mouseDrag (e);
    }

    void ProSlider::mouseUp (const juce::MouseEvent& e)
    {
        if (isEnabled())
        {
            // On release, the event still carries the button that was down. The modifiers must
            // match exactly, unlike the tests in mouseDrag, so extra keys prevent the reset; with
            // flags of 0, a plain left click resets.
            if (hasDefault && ! e.mouseWasDraggedSinceMouseDown() && e.mods.isLeftButtonDown()
                && e.mods.withoutMouseButtons().getRawFlags() == resetModifiers)
            {
                setValue (defaultValue, juce::sendNotificationSync);
            }

            // Ends unbounded movement before the base class finishes the drag and stoppedDragging
            // puts the mouse back.
            if (hideMouse)
                juce::Desktop::getInstance().getMainMouseSource().enableUnboundedMouseMovement (false);
        }

        juce::Slider::mouseUp (e);
    }

    void ProSlider::mouseDoubleClick (const juce::MouseEvent& e)
    {
        // setValue also works on a disabled slider, so the enabled state has to be checked here.
        if (isEnabled() && doubleClickResets && hasDefault && e.mods.isLeftButtonDown())
            setValue (defaultValue, juce::sendNotificationAsync);

        juce::Slider::mouseDoubleClick (e);
    }

    void ProSlider::startedDragging()
    {
        if (! hideMouse)
            return;

        // Unbounded movement hides the cursor and lets the drag continue past the screen edge. The
        // start point is kept relative to the slider, so it stays right if the slider moves
        // meanwhile.
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        source.enableUnboundedMouseMovement (true);
        dragStartPoint = getLocalPoint (nullptr, source.getScreenPosition()).roundToInt();
    }

    void ProSlider::stoppedDragging()
    {
        if (! hideMouse)
            return;

        auto source = juce::Desktop::getInstance().getMainMouseSource();
        // Comes first because leaving unbounded mode can itself move the cursor, which would undo
        // the position restored below.
        source.enableUnboundedMouseMovement (false);

        if (putMouseBack)
            source.setScreenPosition (localPointToGlobal (dragStartPoint).toFloat());
    }

    // The settable area can only narrow what the slider accepts, never widen it.
    bool ProSlider::hitTest (int px, int py)
    {
        return juce::Slider::hitTest (px, py) && SettableHitArea::hitTest (px, py);
    }

    ProSlider* createProSlider (const juce::String& name, const ProSlider::Settings& settings)
    {
        // The caller owns the returned slider.
        return new ProSlider (name, settings);
    }

    ProSlider* createProSliderSimple (juce::Slider::Listener* listener, const juce::String& name,
                                      juce::Slider::SliderStyle style, bool hideMouse, int sensitivity)
    {
        ProSlider::Settings settings;
        settings.sliderStyle = style;
        settings.hideMouseWhileDragging = hideMouse;
        // With a hidden mouse the drag is relative, so a press must not make the value jump to the
        // cursor.
        settings.snapsToMousePosition = ! hideMouse;
        settings.dragSensitivity = sensitivity;
        auto* slider = new ProSlider (name, settings);

        // Added after construction, so the listener hears nothing of the initial setup. The caller
        // owns the slider, and the listener must be removed before it is destroyed.
        if (listener != nullptr)
            slider->addListener (listener);

        return slider;
    }

    //==============================================================================
    NeedleMeter::NeedleMeter (const juce::String& name) : juce::Component (name)
    {
        setColour (needleColourId, juce::Colour (0xffc1272d));
        setColour (shadowColourId, juce::Colour (0x40000000));
    }

    void NeedleMeter::setAngle (float radians)
    {
        if (radians != angle)
        {
            angle = radians;
            repaint();
        }
    }

    void NeedleMeter::setNeedle (juce::Point<float> pivot, float length, float thickness)
    {
        if (pivot.x != pivotX || pivot.y != pivotY || length != needleLength || thickness != needleThickness)
        {
            pivotX = pivot.x;
            pivotY = pivot.y;
            needleLength = length;
            needleThickness = thickness;
            repaint();
        }
    }

    void NeedleMeter::setShadow (juce::Point<float> offset, float thickness)
    {
        if (offset.x != shadowOffsetX || offset.y != shadowOffsetY || thickness != shadowThickness)
        {
            shadowOffsetX = offset.x;
            shadowOffsetY = offset.y;
            shadowThickness = thickness;
            repaint();
        }
    }

    void NeedleMeter::paint (juce::Graphics& g)
    {
        // Angle 0 points right and positive angles turn anticlockwise, because y grows downwards
        // and the sine is subtracted. With the pivot at (50, 60), length 40 and an angle of pi /
        // 2, the tip is at (50, 20).
        const auto tipX = pivotX + std::cos (angle) * needleLength;
        const auto tipY = pivotY - std::sin (angle) * needleLength;

        // Drawn first so that the needle lies on top; a thickness of 0 turns the shadow off.
        if (shadowThickness != 0.0f)
        {
            g.setColour (findColour (shadowColourId));
            g.drawLine (pivotX + shadowOffsetX, pivotY + shadowOffsetY, tipX + shadowOffsetX, tipY + shadowOffsetY, shadowThickness);
        }

        g.setColour (findColour (needleColourId));
        g.drawLine (pivotX, pivotY, tipX, tipY, needleThickness);
    }

    //==============================================================================
    BarMeter::BarMeter (const juce::String& name, const HiDpiImage& background, const HiDpiImage& lit, int orientationCode, int originCoordinate,
                        int firstLength, int step, int count, int clipPosition, int clipLength)
        : juce::Component (name),
          backgroundImage (background),
          litImage (lit),
          orientation (orientationCode),
          origin (originCoordinate),
          firstSegmentLength (firstLength),
          segmentStep (step),
          segmentCount (count),
          clipLightPosition (clipPosition),
          clipLightLength (clipLength),
          lastUpdateTime (juce::Time::currentTimeMillis())
    {
        // Nothing behind an opaque component is painted, so the background image has to cover the
        // whole area.
        setOpaque (true);
    }

    // The level rises at once but falls gradually. The time is in milliseconds and must come from
    // the same clock as juce::Time::currentTimeMillis(), which sets the first lastUpdateTime.
    void BarMeter::setLevelAt (float input, juce::int64 now)
    {
        // The rate is per second: at 0.5, 100 ms lower a level of 0.8 to 0.75, which then holds
        // against an input of 0.3 but gives way to 0.9. A rate of 0 or less drops the full range,
        // so the level simply follows the input.
        const auto fall = fallRate <= 0.0f ? 1.0f : (float) (now - lastUpdateTime) * fallRate / 1000.0f;
        lastUpdateTime = now;

        const auto decayed = juce::jmax (0.0f, level - fall);
        level = input < decayed ? decayed : juce::jmin (1.0f, input);

        const auto segments = juce::roundToInt ((float) segmentCount * level);

        if (input >= 1.0f)
            lastClipTime = now;

        // Each input of 1.0 or more restarts the hold time. The light goes out only at the first
        // update after that time.
        const auto clip = now <= lastClipTime + clipHold;

        // Compares what is visible, not the level: with 12 segments, 0.75 and 0.76 both light 9,
        // and no repaint is needed.
        if (segments != litSegments || clip != clipLit)
        {
            litSegments = segments;
            clipLit = clip;
            repaint();
        }
    }

    void BarMeter::drawLitPart (juce::Graphics& g, int start, int length) const
    {
        // The same strip is passed as both rectangles, so the lit image must line up with the
        // background at the component's size. Any code other than the two vertical ones is treated
        // as horizontal.
        if (orientation == verticalUp || orientation == verticalDown)
            litImage.drawWithin (g, 0, start, getWidth(), length, 0, start, getWidth(), length);
        else
            litImage.drawWithin (g, start, 0, length, getHeight(), start, 0, length, getHeight());
    }

    void BarMeter::paint (juce::Graphics& g)
    {
        g.setOpacity (1.0f);
        backgroundImage.drawAt (g, 0.0f, 0.0f);
        // Bars growing up or left end at the origin, so their strip starts before it: origin 200
        // and length 60 cover 140 to 200. The other directions start at the origin. The clip light
        // follows the same rule and is drawn even with no segment lit.
        const auto growsBack = orientation == verticalUp || orientation == horizontalLeft;

        if (litSegments > 0)
        {
            const auto length = getLitLength (litSegments);
            drawLitPart (g, growsBack ? origin - length : origin, length);
        }

        if (clipLit)
            drawLitPart (g, growsBack ? clipLightPosition - clipLightLength : clipLightPosition, clipLightLength);
    }

} // namespace qx
