/*
 * Draws buttons, rotary knobs, two-state switches and fader thumbs from images held in an archive.
 * Button, switch and fader images are fetched in the constructors, with fallbacks for missing
 * names, and painting picks from those; the knob fetches its frame at each paint. Widgets without
 * an image for the disabled state are dimmed by getOpacityFor(). For faders, the archive's hit
 * bounds yield an offset used by layout and drawing, and insets used by hit testing. The archive
 * has to outlive these objects, since painting and the base destructor still use it.
 */
#include "gui/lookandfeel/BoxLookAndFeels.h"

namespace qx::box
{

    LookAndFeelBase::LookAndFeelBase (BoxArchive& a, int purgeDelaySeconds) : archive (a), purgeDelay (purgeDelaySeconds)
    {
        setColour (disabledColourId, juce::Colours::black.withAlpha (0.5f));
    }

    LookAndFeelBase::~LookAndFeelBase()
    {
        // The delay reaches the archive only here, when this object dies. A negative value, such
        // as the -1 that knobs and switches pass, leaves the archive's own setting alone.
        if (purgeDelay >= 0)
            archive.setPurgeDelay (purgeDelay);
    }

    bool LookAndFeelBase::hitTest (juce::Component&, int x, int y)
    {
        return archive.hitTest (x, y);
    }

    // The isColourSpecified() checks matter when the widget's look-and-feel is a wrapper that
    // lacks this id: JUCE's findColour() would then return opaque black, and the disabled widget
    // would be drawn at full strength.
    float LookAndFeelBase::getOpacityFor (const juce::Component& c) const
    {
        if (c.isEnabled())
            return 1.0f;

        // The widget's own colour (or its look-and-feel's) when it has one, else this look-and-feel's.
        const auto colour = c.isColourSpecified (disabledColourId) || c.getLookAndFeel().isColourSpecified (disabledColourId)
                                ? c.findColour (disabledColourId)
                                : findColour (disabledColourId);
        return colour.getFloatAlpha();
    }

    //==============================================================================
    ButtonLaF::ButtonLaF (BoxArchive& a, int purgeDelaySeconds) : StationaryWidgetLookAndFeelBase (a, purgeDelaySeconds)
    {
        // Each missing state borrows from the one settled just before it, so the order counts: an
        // archive with only "released" shows that image for normal, over and pressed.
        states.normal = archive.getImage ("normal");
        if (states.normal.isNull())
            states.normal = archive.getImage ("released");
        states.over = archive.getImage ("over");
        if (states.over.isNull())
            states.over = states.normal;
        states.pressed = archive.getImage ("pressed");
        if (states.pressed.isNull())
            states.pressed = states.over;
        // This one gets no substitute, because a null disabled image is what makes
        // drawStateImage() dim the normal one.
        states.disabled = archive.getImage ("disabled");
    }

    // Shared by push buttons and switches. Down wins over highlighted, and a disabled button
    // ignores both.
    static void drawStateImage (juce::Graphics& g, juce::Button& button, const HiDpiImage& normal, const HiDpiImage& over,
                                const HiDpiImage& pressed, const HiDpiImage& disabled, bool highlighted, bool down, float disabledOpacity)
    {
        // Restores the opacity on return, so that dimming does not carry over to what is drawn
        // next in the same context.
        const juce::Graphics::ScopedSaveState save (g);

        if (button.isEnabled())
        {
            (down ? pressed : (highlighted ? over : normal)).drawAt (g, 0.0f, 0.0f);
        }
        else if (! disabled.isNull())
        {
            disabled.drawAt (g, 0.0f, 0.0f);
        }
        else
        {
            g.setOpacity (disabledOpacity);
            normal.drawAt (g, 0.0f, 0.0f);
        }
    }

    void ButtonLaF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
    {
        drawStateImage (g, button, states.normal, states.over, states.pressed, states.disabled, highlighted, down, getOpacityFor (button));
    }

    //==============================================================================
    KnobLaF::KnobLaF (BoxArchive& a) : StationaryWidgetLookAndFeelBase (a, -1)
    {
        archive.startPreload (1);
    }

    int KnobLaF::frameForPosition (int numFrames, float position) noexcept
    {
        if (numFrames <= 1)
            return 0;

        // Adding 0.5 before the cast rounds to the nearest frame: 5 frames at position 0.6 give 4
        // × 0.6 + 0.5 = 2.9, so frame 2. The clamp holds positions outside 0 to 1 at the first or
        // last frame.
        return juce::jlimit (0, numFrames - 1, (int) ((float) (numFrames - 1) * position + 0.5f));
    }

    void KnobLaF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float position, float, float, juce::Slider& slider)
    {
        const auto n = archive.getFrameCount();

        // frameForPosition() returns 0 even for an empty archive, so painting has to stop before
        // that frame is asked for.
        if (n == 0)
            return;

        const auto image = archive.getFrameImage (frameForPosition (n, position));
        const juce::Graphics::ScopedSaveState save (g);
        g.setOpacity (getOpacityFor (slider));
        image.drawAt (g, 0.0f, 0.0f);
    }

    //==============================================================================
    SwitchLaF::SwitchLaF (BoxArchive& a, int kind) : StationaryWidgetLookAndFeelBase (a, -1)
    {
        // Each row holds the base name for the on state, then the one for off; `kind` is the row
        // index, so kind 3 loads "down" for on and "up" for off. A new row also needs the limit of
        // 8 below raised. A kind out of range leaves both sets default-constructed.
        static const char* names[][2] = { { "on", "off" }, { "off", "on" }, { "up", "down" }, { "down", "up" }, { "left", "right" }, { "right", "left" }, { "in", "out" }, { "out", "in" } };

        if (juce::isPositiveAndBelow (kind, 8))
        {
            onSet = loadSet (names[kind][0]);
            offSet = loadSet (names[kind][1]);
        }
    }

    SwitchLaF::StateSet SwitchLaF::loadSet (const juce::String& base)
    {
        // Tries the names in order and returns the first image found, so the underscore spelling
        // wins over the hyphen.
        auto first = [this] (std::initializer_list<juce::String> names) -> HiDpiImage
        {
            for (const auto& n : names)
            {
                auto image = archive.getImage (n);

                if (! image.isNull())
                    return image;
            }

            return {};
        };

        StateSet s;
        s.normal = archive.getImage (base);
        s.over = first ({ base + "_over", base + "-over" });
        if (s.over.isNull())
            s.over = s.normal;
        // "mid" carries no base name, so the on and off sets can share one pressed image; the
        // plain "disabled" further down works the same way.
        s.pressed = first ({ base + "_pressed", base + "-pressed", "mid" });
        if (s.pressed.isNull())
            s.pressed = s.over;
        s.disabled = first ({ base + "_disabled", base + "-disabled", "disabled" });
        return s;
    }

    void SwitchLaF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
    {
        const auto& set = button.getToggleState() ? onSet : offSet;
        drawStateImage (g, button, set.normal, set.over, set.pressed, set.disabled, highlighted, down, getOpacityFor (button));
    }

    //==============================================================================
    FaderThumbLaF::FaderThumbLaF (BoxArchive& a, int purgeDelaySeconds)
        : FaderThumbLaF (a, Options { purgeDelaySeconds })
    {
    }

    FaderThumbLaF::FaderThumbLaF (BoxArchive& a, const Options& options) : LookAndFeelBase (a, options.purgeDelay)
    {
        setColour (juce::Slider::backgroundColourId, juce::Colours::transparentBlack);

        // The first name found fixes the axis along which the hit bounds are measured for the
        // offset.
        int kind = 0; // 0 vertical, 1 horizontal, 2 plain
        thumbImage = archive.getImage ("vthumb");

        if (thumbImage.isNull())
        {
            thumbImage = archive.getImage ("hthumb");
            kind = 1;
        }

        if (thumbImage.isNull())
        {
            thumbImage = archive.getImage ("thumb");
            kind = 2;
        }

        if (const auto bounds = archive.getHitBounds())
        {
            // The marked point is the middle of the hit bounds along the travel: y 8 and height 24
            // give 24 / 2 + 8 = 20. A plain "thumb" keeps 0 unless the options set an offset.
            if (kind == 0)
                thumbOffset = bounds->getHeight() / 2 + bounds->getY();
            else if (kind == 1)
                thumbOffset = bounds->getWidth() / 2 + bounds->getX();

            // Insets are the image margins around the hit bounds: a 30 pixel wide image with
            // bounds at x 5 and width 20 has 5 on the left and 30 - 20 - 5 = 5 on the right.
            insetLeft = bounds->getX();
            insetTop = bounds->getY();
            insetRight = thumbImage.getWidth() - bounds->getWidth() - bounds->getX();
            insetBottom = thumbImage.getHeight() - bounds->getHeight() - bounds->getY();
        }

        // The separate flag lets a caller force an offset of 0, which the value alone could not
        // express.
        if (options.hasThumbOffset)
            thumbOffset = options.thumbOffset;

        // Positive extras shrink the insets and so enlarge the area that hitTest() accepts.
        insetTop -= options.extraTop;
        insetLeft -= options.extraLeft;
        insetBottom -= options.extraBottom;
        insetRight -= options.extraRight;
    }

    void FaderThumbLaF::drawLinearSlider (juce::Graphics& g, int x, int y, int, int, float position, float, float,
                                          juce::Slider::SliderStyle, juce::Slider& slider)
    {
        // The background is filled before the opacity is set, so a disabled slider dims its thumb
        // but not its background.
        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        g.fillRect (slider.getLocalBounds());

        const auto p = juce::roundToInt (position);
        const juce::Graphics::ScopedSaveState save (g);
        g.setOpacity (getOpacityFor (slider));

        if (slider.isHorizontal())
            thumbImage.drawAt (g, (float) (p - thumbOffset), (float) y);
        else
            thumbImage.drawAt (g, (float) x, (float) (p - thumbOffset));
    }

    // Shortens the track by the thumb's length and shifts it by the offset, so the drawn thumb
    // stays inside the slider. With height 100, thumb 20 and offset 10, the track runs from 10 to
    // 90 and the thumb's top from 0 to 80.
    juce::Slider::SliderLayout FaderThumbLaF::getSliderLayout (juce::Slider& slider)
    {
        juce::Slider::SliderLayout layout;
        auto bounds = slider.getLocalBounds();

        if (slider.isHorizontal())
        {
            bounds.setWidth (bounds.getWidth() - juce::jmin (bounds.getWidth(), thumbImage.getWidth()));
            bounds.setHeight (thumbImage.getHeight());
            bounds.setX (bounds.getX() + thumbOffset);
        }
        else
        {
            bounds.setHeight (bounds.getHeight() - juce::jmin (bounds.getHeight(), thumbImage.getHeight()));
            bounds.setWidth (thumbImage.getWidth());
            bounds.setY (bounds.getY() + thumbOffset);
        }

        layout.sliderBounds = bounds;
        return layout;
    }

    bool FaderThumbLaF::hitTest (juce::Component& component, int x, int y)
    {
        auto area = component.getLocalBounds();
        area = { area.getX() + insetLeft, area.getY() + insetTop,
                 area.getWidth() - insetLeft - insetRight, area.getHeight() - insetTop - insetBottom };

        // Keeps the area at least as large as the hit bounds when the component is too small for
        // the insets.
        if (const auto bounds = archive.getHitBounds())
        {
            area.setWidth (juce::jmax (area.getWidth(), bounds->getWidth()));
            area.setHeight (juce::jmax (area.getHeight(), bounds->getHeight()));
        }

        return area.contains (x, y);
    }

    juce::Rectangle<int> FaderThumbLaF::getThumbSweep (bool vertical, int coordinate, juce::Range<int> range) const
    {
        // The image starts thumbOffset before the marked point: range 10 to 90, offset 10 and a 20
        // pixel thumb give a start of 0 and a length of 80 + 20 = 100.
        const auto start = range.getStart() - thumbOffset;
        const auto length = range.getLength();

        if (vertical)
            return { coordinate, start, juce::jmax (0, thumbImage.getWidth()), juce::jmax (0, length + thumbImage.getHeight()) };

        return { start, coordinate, juce::jmax (0, length + thumbImage.getWidth()), juce::jmax (0, thumbImage.getHeight()) };
    }

} // namespace qx::box
