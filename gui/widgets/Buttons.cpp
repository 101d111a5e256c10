/*
 * Small interface components: buttons configured from settings or drawn from sprites, a spinning
 * wait indicator and a dot. State changes lead to a repaint or a new sprite frame, and painting
 * derives its geometry from the current bounds. TallyButton steps through the frames of a sprite
 * copied from the repository, and WaitingWheel is driven by a timer that runs only while it is
 * both started and showing.
 */
#include "gui/widgets/Buttons.h"

#include "gui/skin/StuffRepository.h"

namespace qx
{

    RichTextButton::RichTextButton (const juce::String& name, const ButtonSettings& settings)
    {
        setName (name);
        // The name identifies the component and is not shown as a caption.
        setButtonText ({});

        for (const auto& property : settings.properties)
            getProperties().set (property.name, property.value);

        setClickingTogglesState (settings.clickingTogglesState);
        // Joining the group sends no notification, so building the button triggers no click
        // handlers.
        setRadioGroupId (settings.radioGroupId, juce::dontSendNotification);

        // The button does not own the look-and-feel, which has to outlive its use here.
        if (settings.lookAndFeel != nullptr)
            setLookAndFeel (settings.lookAndFeel);

        // Colours set on the component itself take precedence over those of the look-and-feel.
        for (const auto& [id, colour] : settings.colours)
            setColour (id, colour);

        setWantsKeyboardFocus (settings.wantsKeyboardFocus);
    }

    RichTextButton::RichTextButton (const juce::String& name, const juce::String& buttonText)
    {
        setName (name);
        setButtonText (buttonText);
    }

    bool RichTextButton::hitTest (int px, int py)
    {
        // Both bases must accept the point, so the settable area can narrow the button's clickable
        // region but not widen it.
        return juce::TextButton::hitTest (px, py) && SettableHitArea::hitTest (px, py);
    }

    RichTextButton* createRichTextButton (const juce::String& name, const ButtonSettings& settings)
    {
        // Ownership passes to the caller.
        return new RichTextButton (name, settings);
    }

    //==============================================================================
    namespace
    {
        Sprite spriteFor (const juce::String& name, const StuffRepository& repository)
        {
            // Returns a copy, so the button keeps working if the repository later drops its
            // sprite. An unknown name gives a sprite without frames, which getShownFrame allows
            // for.
            if (auto* s = repository.getSprite (name + ".sprite"))
                return *s;

            return Sprite();
        }
    }

    TallyButton::TallyButton (const juce::String& name, const StuffRepository& repository)
        : juce::Button (name),
          sprite (std::make_unique<SpriteComponent> (name + ".sprite", spriteFor (name, repository), 0))
    {
        // The sprite covers the whole button; letting clicks through it is what makes the button
        // receive them.
        sprite->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*sprite);
        setInterceptsMouseClicks (true, false);
    }

    int TallyButton::getShownFrame (int k) const noexcept
    {
        const auto n = sprite->getNumFrames();

        // Without frames the modulo below would divide by zero.
        if (n <= 0)
            return 0;

        // Makes a negative offset positive, since % keeps the sign. With n = 4 and value = 3, k =
        // 1 gives frame 0, and k = -1 becomes 3 and gives 6 % 4 = 2.
        while (k < 0)
            k += n;

        return (value + k) % n;
    }

    void TallyButton::setValue (int newValue)
    {
        // Stored unwrapped; the wrapping happens when a frame is chosen and at the next click.
        value = newValue;
        refresh();
    }

    void TallyButton::resized() { sprite->setBounds (getLocalBounds()); }

    void TallyButton::clicked()
    {
        // Advances by one and wraps, so the last frame is followed by frame 0. JUCE calls clicked
        // before the button's listeners, which therefore see the new value.
        value = getShownFrame (1);
        refresh();
    }

    void TallyButton::mouseDown (const juce::MouseEvent& e)
    {
        // The base class goes first because it updates the down state that refresh reads.
        juce::Button::mouseDown (e);
        refresh();
    }

    void TallyButton::mouseUp (const juce::MouseEvent& e)
    {
        // The base class may call clicked from here. The refresh afterwards also restores the old
        // frame when the mouse was released outside and no click happened.
        juce::Button::mouseUp (e);
        refresh();
    }

    void TallyButton::refresh()
    {
        // While held, the button previews the next frame: with value 1 of 4 it shows 2, and a
        // completed click then makes 2 the value, so the picture does not jump.
        sprite->setFrame (getShownFrame (isDown() ? 1 : 0));
    }

    //==============================================================================
    DrawableButton::DrawableButton (const juce::String& name) : juce::DrawableButton (name, juce::DrawableButton::ImageRaw) {}

    juce::Rectangle<float> DrawableButton::getImageBounds() const
    {
        const auto indent = getEdgeIndent();
        // Limiting the indent to half of each side keeps the size from going negative: width 10
        // and indent 8 reduce by 5, leaving width 0.
        return getLocalBounds().reduced (juce::jmin (indent, getWidth() / 2), juce::jmin (indent, getHeight() / 2)).toFloat();
    }

    //==============================================================================
    WaitingWheel::WaitingWheel (const juce::String& name) : juce::Component (name)
    {
        setInterceptsMouseClicks (false, false);
    }

    WaitingWheel::WaitingWheel (const juce::String& name, juce::Colour colour, int count)
        : juce::Component (name), spokeCount (count), spokeColour (colour)
    {
        setInterceptsMouseClicks (false, false);
    }

    void WaitingWheel::start()
    {
        spinning = true;
        updateTimer();
    }

    void WaitingWheel::stop()
    {
        spinning = false;
        updateTimer();
    }

    void WaitingWheel::setSpokeCount (int count)
    {
        // timerCallback and paint divide by the count, so it is kept at 1 or more.
        spokeCount = juce::jmax (1, count);
        // Brings step back into range when the count shrinks: step 11 with 8 spokes becomes 3.
        step %= spokeCount;
        repaint();
    }

    void WaitingWheel::setSpokeColour (juce::Colour colour)
    {
        spokeColour = colour;
        repaint();
    }

    void WaitingWheel::setBackgroundColour (juce::Colour colour)
    {
        backgroundColour = colour;
        repaint();
    }

    void WaitingWheel::setMaximumRadius (float radius)
    {
        maximumRadius = radius;
        repaint();
    }

    void WaitingWheel::updateTimer()
    {
        // Starting a hidden wheel only records the wish; updateTimer has to run again once the
        // wheel is showing.
        if (spinning && isShowing())
        {
            // Restarting a running timer would reset its interval, so repeated start calls would
            // delay the next step.
            if (! isTimerRunning())
                startTimer (50);
        }
        else
        {
            stopTimer();
        }
    }

    void WaitingWheel::timerCallback()
    {
        step = (step + 1) % spokeCount;
        repaint();
    }

    void WaitingWheel::paint (juce::Graphics& g)
    {
        g.fillAll (backgroundColour);
        const auto bounds = getLocalBounds().toFloat();
        const auto centre = bounds.getCentre();
        auto radius = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f;

        // Zero or a negative maximum means no limit.
        if (maximumRadius > 0.0f)
            radius = juce::jmin (radius, maximumRadius);

        juce::Path spoke;
        // One spoke in a unit circle, pointing up from 0.4 to 1.0 of the radius. The corner radius
        // is half the width, which rounds the ends.
        spoke.addRoundedRectangle (-0.09f, -1.0f, 0.18f, 0.6f, 0.09f);

        for (int i = 0; i < spokeCount; ++i)
        {
            // Spoke i trails the leading one by i places and fades. With 12 spokes and step 3, i =
            // 0 is at 90 degrees with full alpha, and i = 3 points up with 9/12.
            const auto rotation = (float) (step - i) * juce::MathConstants<float>::twoPi / (float) spokeCount;
            g.setColour (spokeColour.withMultipliedAlpha ((float) (spokeCount - i) / (float) spokeCount));
            // Rotation and scaling work about the origin, so the move to the centre comes last.
            g.fillPath (spoke, juce::AffineTransform::rotation (rotation).scaled (radius).translated (centre));
        }
    }

    //==============================================================================
    PresetDirtyIndicator::PresetDirtyIndicator (const juce::String& name) : juce::Component (name) {}

    void PresetDirtyIndicator::setJustification (juce::Justification newJustification)
    {
        justification = newJustification;
        repaint();
    }

    juce::Rectangle<int> PresetDirtyIndicator::getDotArea() const
    {
        // The dot is a square of the shorter side, placed along the longer one: 40 x 10 justified
        // right gives dx = 30, dy = 0. Left and top need no branch, as the offsets start at 0.
        const auto d = juce::jmin (getWidth(), getHeight());
        int dx = 0, dy = 0;

        if (justification.testFlags (juce::Justification::horizontallyCentred))
            dx = (getWidth() - d) / 2;
        else if (justification.testFlags (juce::Justification::right))
            dx = getWidth() - d;

        if (justification.testFlags (juce::Justification::verticallyCentred))
            dy = (getHeight() - d) / 2;
        else if (justification.testFlags (juce::Justification::bottom))
            dy = getHeight() - d;

        return { dx, dy, d, d };
    }

    void PresetDirtyIndicator::paint (juce::Graphics& g)
    {
        // With true, the search goes on through the parents, so a parent can set the dot's colour.
        g.setColour (findColour (dotColourId, true));
        g.fillEllipse (getDotArea().toFloat());
    }

} // namespace qx
