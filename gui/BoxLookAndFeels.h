#pragma once

#include "gui/BoxArchive.h"

namespace qx::box
{

/** Colour id whose alpha is the opacity of a disabled box widget (0.5 by default). */
constexpr int disabledColourId = 0x2000a000;

/** Base of the look-and-feels that draw from a sprite container. The archive is not owned.
    Message thread. */
class LookAndFeelBase : public juce::LookAndFeel_V4
{
public:
    LookAndFeelBase (BoxArchive& archive, int purgeDelaySeconds);
    ~LookAndFeelBase() override;

    /** By default the archive's hit mask decides. */
    virtual bool hitTest (juce::Component& component, int x, int y);

    BoxArchive& getArchive() const noexcept { return archive; }

protected:
    float getOpacityFor (const juce::Component& c) const;

    BoxArchive& archive;
    int purgeDelay = -1;
};

class StationaryWidgetLookAndFeelBase : public LookAndFeelBase
{
public:
    using LookAndFeelBase::LookAndFeelBase;
};

/** A knob drawn as one of the container's frames: frame = (int) ((n - 1) × position + 0.5). */
class KnobLaF : public StationaryWidgetLookAndFeelBase
{
public:
    explicit KnobLaF (BoxArchive& archive);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider&) override;

    /** The frame a proportional position shows for n frames. */
    static int frameForPosition (int numFrames, float position) noexcept;
};

/** A two-state switch: `onSet` while the button's toggle state is on, `offSet` while off, each
    with normal, over, pressed and disabled images named after the kind's base names. */
class SwitchLaF : public StationaryWidgetLookAndFeelBase
{
public:
    SwitchLaF (BoxArchive& archive, int kind);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                               bool highlighted, bool down) override;

    struct StateSet { HiDpiImage normal, over, pressed, disabled; };
    const StateSet& getOnSet() const noexcept  { return onSet; }
    const StateSet& getOffSet() const noexcept { return offSet; }

private:
    StateSet loadSet (const juce::String& base);
    StateSet onSet, offSet;
};

} // namespace qx::box
