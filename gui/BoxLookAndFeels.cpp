/*
 * Draws knobs and switches from images held in a BoxArchive. The knob turns the slider's position
 * into a frame index and fetches that frame at each paint; the switch looks up its images once, in
 * the constructor, and picks one by button state. Both draw at the component's origin and dim a
 * disabled widget through the alpha of disabledColourId. The archive is held by reference and used
 * again in the base destructor, so it must outlive these objects.
 */
#include "gui/BoxLookAndFeels.h"

namespace qx::box
{

LookAndFeelBase::LookAndFeelBase (BoxArchive& a, int purgeDelaySeconds) : archive (a), purgeDelay (purgeDelaySeconds)
{
    // Only the alpha matters. A widget can set its own colour under this id to change how strongly
    // it is dimmed.
    setColour (disabledColourId, juce::Colours::black.withAlpha (0.5f));
}

LookAndFeelBase::~LookAndFeelBase()
{
    // A negative delay leaves the archive's setting alone; the knob and the switch both pass -1.
    if (purgeDelay >= 0)
        archive.setPurgeDelay (purgeDelay);
}

bool LookAndFeelBase::hitTest (juce::Component&, int x, int y)
{
    return archive.hitTest (x, y);
}

float LookAndFeelBase::getOpacityFor (const juce::Component& c) const
{
    return c.isEnabled() ? 1.0f : c.findColour (disabledColourId).getFloatAlpha();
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

    // Adding 0.5 before the cast rounds to the nearest frame: 5 frames at position 0.6 give (int)
    // (2.4 + 0.5) = 2. The limit keeps positions outside 0..1 on the first or last frame.
    return juce::jlimit (0, numFrames - 1, (int) ((float) (numFrames - 1) * position + 0.5f));
}

void KnobLaF::drawRotarySlider (juce::Graphics& g, int, int, int, int, float position, float, float, juce::Slider& slider)
{
    const auto n = archive.getFrameCount();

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
    static const char* names[][2] = { { "on", "off" }, { "off", "on" }, { "up", "down" }, { "down", "up" },
                                      { "left", "right" }, { "right", "left" }, { "in", "out" }, { "out", "in" } };

    // Each odd kind swaps the names of the kind before it. A kind outside 0..7 loads nothing and
    // leaves both sets as default-constructed images.
    if (juce::isPositiveAndBelow (kind, 8))
    {
        onSet = loadSet (names[kind][0]);
        offSet = loadSet (names[kind][1]);
    }
}

SwitchLaF::StateSet SwitchLaF::loadSet (const juce::String& base)
{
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
    // The order matters, as each fallback uses the one before: with just "on" and "on_over"
    // present, pressed becomes the over image. "mid" and "disabled" carry no base name, so both
    // sets can share them.
    s.over = first ({ base + "_over", base + "-over" });
    if (s.over.isNull())     s.over = s.normal;
    s.pressed = first ({ base + "_pressed", base + "-pressed", "mid" });
    if (s.pressed.isNull())  s.pressed = s.over;
    // Has no fallback on purpose: a null image tells drawButtonBackground to dim the normal one
    // instead.
    s.disabled = first ({ base + "_disabled", base + "-disabled", "disabled" });
    return s;
}

void SwitchLaF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    const auto& set = button.getToggleState() ? onSet : offSet;
    const juce::Graphics::ScopedSaveState save (g);

    // While enabled, pressed takes precedence over highlighted. A dedicated disabled image is
    // drawn without extra dimming.
    if (button.isEnabled())
    {
        (down ? set.pressed : (highlighted ? set.over : set.normal)).drawAt (g, 0.0f, 0.0f);
    }
    else if (! set.disabled.isNull())
    {
        set.disabled.drawAt (g, 0.0f, 0.0f);
    }
    else
    {
        g.setOpacity (button.findColour (disabledColourId).getFloatAlpha());
        set.normal.drawAt (g, 0.0f, 0.0f);
    }
}

} // namespace qx::box
