#pragma once

#include "gui/editor/ParameterWidgetCarers.h"
#include "gui/editor/CaredSlidersLinker.h"
#include "gui/lookandfeel/BoxLookAndFeels.h"
#include "gui/skin/HiDpiImage.h"
#include "gui/widgets/Buttons.h"
#include "gui/widgets/ComponentContainer.h"
#include "gui/widgets/MouseTracking.h"
#include "gui/widgets/ProSlider.h"
#include "gui/widgets/SpriteComponents.h"
#include "presets/preferences/PreferenceCarers.h"
#include "product/editor/PopupDisplayHelper.h"
#include "product/editor/family/FensEditor.h"
#include "product/editor/family/FensToolbar.h"

#include <array>
#include <memory>
#include <vector>

class Core;

/** Gives a component one of two look-and-feels by a bool parameter: `onLookAndFeel` while it is
    true, `offLookAndFeel` otherwise (neither owned). The power switches of the tap rows show
    which side they feed this way. Message thread. */
class TapPowerLetterCarer : public qx::SingleParameterWidgetCarer
{
public:
    TapPowerLetterCarer (qx::PluginCore& core, const juce::String& parameterName, juce::Component& component,
                         juce::LookAndFeel& offLookAndFeel, juce::LookAndFeel& onLookAndFeel);

    void updateWidget() override;

private:
    juce::Component& component;
    juce::LookAndFeel& offLookAndFeel;
    juce::LookAndFeel& onLookAndFeel;
};

/** While its linking parameter is on, a click on one of its switches switches the others the same
    way (type 0) or the opposite way (type 1), inside host gestures of their own: from the press
    to the release for a mouse click, around the write for a click from the keyboard. The
    partners' carers then show the change when the core tells them. The carers are not owned;
    take them out (removeSwitch) before they are destroyed. Message thread. */
class CaredSwitchesLinker : public juce::Button::Listener,
                            public juce::MouseListener
{
public:
    CaredSwitchesLinker() = default;
    ~CaredSwitchesLinker() override;

    void setLinkingParameter (qx::PluginCore& core, const qx::ParameterKey& key);
    void setLinkType (int type) noexcept { linkType = type; }
    /** Ignored when present; listens to the carer's button. */
    void addSwitch (qx::ParameterButtonCarerBase* carer);
    void removeSwitch (qx::ParameterButtonCarerBase* carer);

    bool isActive() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void buttonClicked (juce::Button*) override;

private:
    int indexOf (const juce::Button* button) const;
    void beginPartnerGestures (int index);
    void writePartners (int index);
    void endPartnerGestures (int index);

    qx::PluginCore* core = nullptr;
    qx::ParameterKey linkingKey;
    std::vector<qx::ParameterButtonCarerBase*> carers;
    int linkType = 0;
    int grabbedIndex = -1;
    bool pressed = false; // a mouse button is down on one of the switches
};

/** A switch of the panel: a rich text button that toggles on a click and takes the keyboard
    focus. Space or return toggles the focused switch by the same click as the mouse's, so its
    carer writes the parameter inside a host gesture with its undo step. Message thread. */
class PanelSwitch : public qx::RichTextButton
{
public:
    PanelSwitch (const juce::String& name, juce::LookAndFeel& laf);

    bool keyPressed (const juce::KeyPress&) override;
};

/** A label drawn as a rounded box with a 2-pixel outline (Label::outlineColourId); the text is
    inset by 8 pixels on the left and right and shortened with an ellipsis. */
class RoundedLabel : public juce::Label
{
public:
    RoundedLabel() = default;
    RoundedLabel (const juce::String& name, const juce::String& text) : juce::Label (name, text) {}

    void setCornerSize (float size);
    float getCornerSize() const noexcept { return cornerSize; }

    void paint (juce::Graphics&) override;

private:
    float cornerSize = 0.0f;
};

/** The product's front panel: the family toolbar above the panel art, and on it 15 knobs, 29
    switches, the four LEDs, the eight input-level LEDs, the two mode selectors, the tempo
    division display with its menu and the six tap-time labels, each bound to its parameter.
    Timer 0 (20 ms) lights the input LEDs from the level the audio side publishes; timer 1
    (100 ms) runs while the tap times show. Message thread. */
class Editor : public FensEditor,
               public qx::PaintableWithDelegate::Delegate,
               public qx::MouseRegion::Listener
{
public:
    explicit Editor (Core& core);
    ~Editor() override;

    /** True when every sprite container the panel needs is present in the installation folder's
        "assets_box" and passes its size and digest check (the answers are cached per file).
        Points the process-wide container folder there first. Message thread. */
    static bool checkGraphicResources();

    /** The input-level thresholds of the eight LEDs, top to bottom (dB). */
    static constexpr std::array<float, 8> ledThresholds { 0.0f, -3.0f, -6.0f, -10.0f, -16.0f, -23.0f, -30.0f, -36.0f };

    enum TimerIds
    {
        meterTimer = 0,
        tapTimesTimer = 1
    };

    void paint (juce::Graphics&) override;
    juce::Rectangle<int> getContentArea() override;
    juce::DocumentWindow* getPreferencesWindow() override;
    qx::box::BoxArchive& getScribbleArchive() override;
    void contentOpened() override;
    void refreshContent (std::optional<qx::ParameterKey>) override {}
    void timerCallback (int timerId) override;
    void mouseEnteredRegion (qx::MouseRegion&) override;
    void mouseExitedRegion (qx::MouseRegion&) override;
    void paint (juce::Component& component, juce::Graphics& g) override;

    /** Lights the input LEDs for a level in dB. */
    void showInputLevel (float levelDb);
    /** Shows the tap times (unless the delay mode is 2) or hides them. */
    void showTapTimes (bool show);
    void updateTapTimes();
    /** A tap time as the labels show it: whole milliseconds, rounded to nearest, then " ms". */
    static juce::String formatTapTime (float seconds);
    bool areTapTimesShown() const noexcept { return tapTimesShown; }

    // Access for the host's and the tests' eyes.
    FensToolbar& getToolbar() noexcept { return *toolbar; }
    juce::Component& getBackground() noexcept { return background; }
    qx::MouseRegion& getDelayTimeRegion() noexcept { return delayTimeRegion; }
    juce::Component& getPreferencesPanel() noexcept { return preferencesPanel; }
    qx::AbstractSpriteComponent& getMeterLed (int index) { return *meterLeds[(size_t) index]; }
    RoundedLabel& getTapTimeLabel (int index) { return *tapTimeLabels[(size_t) index]; }

private:
    struct KnobEntry
    {
        std::unique_ptr<qx::ProSlider> slider;
        std::unique_ptr<qx::ParameterSliderCarer> carer;
        PopupDisplayHelper popups; // idle: the panel attaches nothing
    };

    struct SwitchEntry
    {
        std::unique_ptr<PanelSwitch> button;
        std::unique_ptr<qx::ParameterSwitchCarer> carer;
    };

    struct LinkEntry
    {
        SwitchEntry link;
        qx::CaredSlidersLinker linker;
    };

    struct SpriteEntry
    {
        std::unique_ptr<qx::box::SpriteComponent> sprite;
        std::unique_ptr<qx::ParameterSpriteCarer> carer;
    };

    struct ModeEntry
    {
        SpriteEntry display;
        std::unique_ptr<qx::RichTextButton> button;
        std::unique_ptr<qx::ParameterSpinnerCarer> carer;
    };

    struct DivisionEntry
    {
        SpriteEntry display;
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<qx::ParameterValueMenuCarer> carer;
    };

    Core& core;

    std::unique_ptr<FensToolbar> toolbar;
    qx::HiDpiImage backgroundImage;
    qx::PaintableComponent background { "background" };

    std::vector<std::unique_ptr<KnobEntry>> knobs;
    qx::CaredSlidersLinker levelLinker;
    std::vector<std::unique_ptr<SwitchEntry>> switches;
    std::vector<std::unique_ptr<TapPowerLetterCarer>> letterCarers;
    LinkEntry dryLink, wetLink;
    std::vector<std::unique_ptr<CaredSwitchesLinker>> switchLinkers;
    std::vector<std::unique_ptr<SpriteEntry>> leds;
    std::vector<std::unique_ptr<qx::box::SpriteComponent>> meterLeds;
    ModeEntry delayMode, stereoMode;
    DivisionEntry division;
    std::vector<std::unique_ptr<RoundedLabel>> tapTimeLabels;
    qx::MouseRegion delayTimeRegion { "delayTime" };
    bool tapTimesShown = false;

    juce::Component preferencesPanel { "preferencesPanel" };
    std::vector<std::unique_ptr<juce::ToggleButton>> preferenceToggles;
    std::vector<std::unique_ptr<qx::PreferencesSet::SwitchCarer>> preferenceCarers;
    juce::Label zoomLabel { "Zoom percentage", "Zoom:" };
    juce::ComboBox zoomBox { "Choose scale percent" };
    std::unique_ptr<qx::PreferencesSet::ComboBoxCarer> zoomCarer;
    std::unique_ptr<FensEditor::PreferencesWindow> preferencesWindow;
    juce::ComponentBoundsConstrainer preferencesConstrainer;

    void buildKnobs();
    /** A switch on the background at `bounds`, with its carer brought up to date. */
    void buildSwitch (SwitchEntry& entry, const juce::String& name, juce::Rectangle<int> bounds, juce::LookAndFeel& laf);
    void buildSwitches();
    void buildLinks();
    void buildSprites();
    void buildTapTimes();
    void buildPreferences();

    SwitchEntry& findSwitch (const juce::String& name);
    KnobEntry& findKnob (const juce::String& name);

    JUCE_DECLARE_NON_COPYABLE (Editor)
};
