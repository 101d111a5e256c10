/*
 * Builds the plug-in's editor panel and keeps its widgets in step with the parameters in Core.
 * Static tables pair a parameter name with bounds and artwork; the build methods turn each entry
 * into a widget on the background component plus a carer that ties the widget to its parameter.
 * The parameter name doubles as the widget's name, and findKnob and findSwitch rely on that, so
 * knobs and switches must be built before the links that look them up. Linked switches pass
 * through CaredSwitchesLinker, which copies a click to the partner switch inside its own parameter
 * gestures. Two timers drive what no carer covers: the input meter, and the tap times shown while
 * the mouse rests on one knob.
 */
#include "product/editor/Editor.h"

#include "framework/core/PluginResources.h"
#include "framework/ui/ComponentUtilities.h"
#include "framework/util/PlatformFolders.h"
#include "gui/lookandfeel/FrameworkLookAndFeels.h"
#include "gui/network/NewVersionCheck.h"
#include "gui/skin/StuffRepository.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/editor/PanelLookAndFeels.h"
#include "product/editor/SkinRegistry.h"
#include "product/engine/Core.h"
#include "product/engine/Resources.h"
#include "product/engine/Setup.h"
#include "rxb2/ProductIdentity.h"

namespace
{
    qx::ParameterKey key (const juce::String& name) { return qx::ParameterKey (0, name); }

    using KnobGetter = qx::box::KnobLaF& (*) ();
    using SwitchGetter = qx::box::SwitchLaF& (*) ();
    using ArchiveGetter = qx::box::BoxArchive& (*) ();

    // The look-and-feel is held as a getter, so filling the table constructs none; buildKnobs
    // calls the getter when it makes the slider.
    struct KnobSpec
    {
        const char* parameter;
        juce::Rectangle<int> bounds;
        KnobGetter lookAndFeel;
    };

    // Bounds are relative to the background component, which itself sits 40 pixels down the
    // editor. The names are also lookup keys: in_level, out_level, the dry and wet pairs and
    // delay_fixed are fetched by name while the editor is being built, so renaming one here means
    // changing those calls too.
    const KnobSpec knobSpecs[] = {
        { "in_level", { 101, 34, 61, 61 }, panelLaF::input_level },
        { "dry_left", { 169, 34, 61, 61 }, panelLaF::output_dry_l },
        { "dry_right", { 301, 34, 61, 61 }, panelLaF::output_dry_r },
        { "wet_left", { 169, 155, 61, 61 }, panelLaF::output_wet_l },
        { "wet_right", { 301, 155, 61, 61 }, panelLaF::output_wet_r },
        { "out_level", { 363, 34, 61, 61 }, panelLaF::output_level },
        { "age", { 363, 155, 61, 61 }, panelLaF::output_age },
        { "quantize", { 506, 155, 61, 61 }, panelLaF::tap_quantize },
        { "regen_level", { 716, 34, 61, 61 }, panelLaF::regen_level },
        { "regen_hicut", { 778, 34, 61, 61 }, panelLaF::regen_hi_cut },
        { "regen_tap", { 840, 34, 61, 61 }, panelLaF::regen_tap },
        { "delay_fixed", { 716, 155, 61, 61 }, panelLaF::delay_fixed },
        { "delay_mix", { 778, 155, 61, 61 }, panelLaF::delay_mix },
        { "delay_sweep", { 840, 155, 61, 61 }, panelLaF::delay_sweep },
        { "delay_sweep_mode", { 902, 155, 61, 61 }, panelLaF::delay_sweep_mod },
    };

    // The look-and-feels of the tap rows, row by row: left assign, right assign, left powerL,
    // left powerR, right powerL, right powerR.
    struct TapRowLookAndFeels
    {
        // RXB2_TAP_ROW fills these by position, so their order must match the order in the macro.
        SwitchGetter leftAssign, rightAssign, leftPowerL, leftPowerR, rightPowerL, rightPowerR;
    };

// Pastes the row number into the six getter names, so RXB2_TAP_ROW (3) begins with
// panelLaF::tap_row3_left_assign. The argument has to be a literal digit, because pasting happens
// before any variable has a value.
#define RXB2_TAP_ROW(n)                                                                                                  \
    TapRowLookAndFeels                                                                                                   \
    {                                                                                                                    \
        panelLaF::tap_row##n##_left_assign, panelLaF::tap_row##n##_right_assign, panelLaF::tap_row##n##_left_powerL,     \
            panelLaF::tap_row##n##_left_powerR, panelLaF::tap_row##n##_right_powerL, panelLaF::tap_row##n##_right_powerR \
    }
    // Indexed from 0, while the parameter names and loops count rows from 1; hence the tapRows[row
    // - 1] in buildSwitches.
    const TapRowLookAndFeels tapRows[6] = { RXB2_TAP_ROW (1), RXB2_TAP_ROW (2), RXB2_TAP_ROW (3),
                                            RXB2_TAP_ROW (4), RXB2_TAP_ROW (5), RXB2_TAP_ROW (6) };
#undef RXB2_TAP_ROW

    // Gives the parameter name of one tap switch: "tap_assign_", 3 and 'L' make "tap_assign_3L".
    juce::String tapName (const char* kind, int row, char side)
    {
        return juce::String (kind) + juce::String (row) + juce::String::charToString ((juce::juce_wchar) side);
    }

    // Rows count from 1 and lie edge to edge: row 1 starts at y 35, row 2 at 65, and row 6 at 185,
    // ending at 215. The tap time labels derive their place from the same formula, so they follow
    // when it changes.
    juce::Rectangle<int> tapSwitchBounds (int x, int width, int row)
    {
        return { x, 35 + 30 * (row - 1), width, 30 };
    }

    struct SpriteSpec
    {
        const char* parameter;
        juce::Rectangle<int> bounds;
        ArchiveGetter archive;
    };

    // Each of these parameters also has a switch on the panel. LED and switch do not know each
    // other: both follow the parameter through their own carers.
    const SpriteSpec ledSpecs[] = {
        { "regen_power", { 670, 31, 18, 17 }, skin::regen_power_led::getArchive },
        { "link_dry", { 256, 31, 18, 17 }, skin::output_link_dry_led::getArchive },
        { "link_wet", { 256, 152, 18, 17 }, skin::output_link_wet_led::getArchive },
        { "link_tap", { 528, 31, 18, 17 }, skin::tap_link_led::getArchive },
    };

    // Listed from the top of the meter down. showInputLevel uses one index for both the LED and
    // its entry in ledThresholds, so the two lists must keep the same order.
    const ArchiveGetter meterLedArchives[8] = {
        skin::input_meter_led00::getArchive,
        skin::input_meter_led03::getArchive,
        skin::input_meter_led06::getArchive,
        skin::input_meter_led10::getArchive,
        skin::input_meter_led16::getArchive,
        skin::input_meter_led23::getArchive,
        skin::input_meter_led30::getArchive,
        skin::input_meter_led36::getArchive,
    };

    // Asks the running resources object first and works the folder out from the maker and product
    // names when there is none, so it can be called at any time.
    juce::File installationFolder()
    {
        if (const auto* resources = qx::PluginResources::getInstance())
            return resources->getSharedDataFolder();

        return qx::PlatformFolders::getSharedDataFolder (rxb2::identity::makerName, rxb2::identity::productName);
    }

    // A free function because its result is handed to the base class constructor, before any
    // member of Editor exists.
    FensEditor::Options panelOptions()
    {
        FensEditor::Options options;
        options.presetNameWidth = 320;
        options.manualFile = installationFolder().getChildFile ("Tarnwick Fens - User Manual.pdf").getFullPathName();
        options.multiBank = false;
        options.showPresetFileCommands = true;
        options.undoRedoAtRight = false;
        return options;
    }
}

//==============================================================================
TapPowerLetterCarer::TapPowerLetterCarer (qx::PluginCore& c, const juce::String& parameterName, juce::Component& target,
                                          juce::LookAndFeel& off, juce::LookAndFeel& on)
    : qx::SingleParameterWidgetCarer (c, qx::ParameterKey (0, parameterName)),
      component (target),
      offLookAndFeel (off),
      onLookAndFeel (on)
{
}

// The key is that of the tap assign parameter, while the component is the power switch of the same
// row and side: only the look changes here, never the power value. Without a bound setup the last
// look stays.
void TapPowerLetterCarer::updateWidget()
{
    if (auto* setup = boundSetup())
        component.setLookAndFeel (setup->getParameterBoolValue (key) ? &onLookAndFeel : &offLookAndFeel);
}

//==============================================================================
CaredSwitchesLinker::~CaredSwitchesLinker()
{
    // Touches every button still in the list, so those buttons must be alive at this point.
    // ~Editor empties the lists beforehand, which leaves this loop nothing to do there.
    for (auto* carer : carers)
    {
        carer->getButton().removeListener (this);
        carer->getButton().removeMouseListener (this);
    }
}

// Until this has been called core is null and isActive returns false, so the switches work
// unlinked. Only the pointer is kept, so the core has to outlive the linker's use.
void CaredSwitchesLinker::setLinkingParameter (qx::PluginCore& c, const qx::ParameterKey& k)
{
    core = &c;
    linkingKey = k;
}

// The linker listens twice to each button: as a mouse listener to learn when a press starts and
// ends, and as a button listener for the click itself. A carer already in the list is ignored,
// since a second entry would get its gestures and writes twice. The carers are not owned.
void CaredSwitchesLinker::addSwitch (qx::ParameterButtonCarerBase* carer)
{
    if (carer == nullptr || std::find (carers.begin(), carers.end(), carer) != carers.end())
        return;

    carer->getButton().addListener (this);
    carer->getButton().addMouseListener (this, false);
    carers.push_back (carer);
}

void CaredSwitchesLinker::removeSwitch (qx::ParameterButtonCarerBase* carer)
{
    const auto found = std::find (carers.begin(), carers.end(), carer);
    if (found == carers.end())
        return;

    carer->getButton().removeListener (this);
    carer->getButton().removeMouseListener (this);
    const auto index = (int) std::distance (carers.begin(), found);
    carers.erase (found);

    // grabbedIndex is a position in the list, so it has to follow the erase: with 2 grabbed,
    // removing entry 0 makes it 1, and removing entry 2 itself clears the grab.
    if (grabbedIndex == index)
        grabbedIndex = -1;
    else if (grabbedIndex > index)
        --grabbedIndex;
}

// Evaluated afresh at each press or keyboard click rather than stored, so switching the link
// parameter takes effect from the next one. A missing core, key name, setup or parameter counts as
// unlinked.
bool CaredSwitchesLinker::isActive() const
{
    if (core == nullptr || linkingKey.getParameterName().isEmpty())
        return false;

    auto* setup = core->currentSetup();
    return setup != nullptr && setup->hasParameter (linkingKey) && setup->getParameterBoolValue (linkingKey);
}

// Matches by address, since the listener callbacks deliver only the button. A result of -1 means
// the button belongs to no carer in this list, and callers must test for it before indexing.
int CaredSwitchesLinker::indexOf (const juce::Button* button) const
{
    for (int i = (int) carers.size(); --i >= 0;)
        if (&carers[(size_t) i]->getButton() == button)
            return i;

    return -1;
}

// Opens a gesture for each carer whose parameter differs from the clicked one's. The source is
// left out, as are other carers on the same parameter. Needs a valid index and a core, which
// isActive has confirmed for its callers; each call must be matched by endPartnerGestures with the
// same carer.
void CaredSwitchesLinker::beginPartnerGestures (int index)
{
    const auto& key = carers[(size_t) index]->getKey();
    for (auto* other : carers)
        if (other->getKey() != key)
            core->beginParameterGesture (other->getKey(), true);
}

// Type 0 gives the partners the same state as the source and type 1 the opposite, so a source just
// switched on writes true or false respectively. With other types nothing is written, though the
// gestures around the call still open and close.
void CaredSwitchesLinker::writePartners (int index)
{
    if (linkType != 0 && linkType != 1)
        return;

    auto* source = carers[(size_t) index];
    // Read from the button, which has already toggled when the click is reported, so the result
    // does not depend on whether the source's own carer has written its parameter yet.
    const bool state = source->getButton().getToggleState();

    for (auto* other : carers)
        if (other->getKey() != source->getKey())
            core->setParameterBoolValue (other->getKey(), linkType == 0 ? state : ! state, true);
}

void CaredSwitchesLinker::endPartnerGestures (int index)
{
    const auto key = carers[(size_t) index]->getKey();
    for (auto* other : carers)
        if (other->getKey() != key)
            core->endParameterGesture (other->getKey(), true);
}

// First step of a mouse click: the press opens the partners' gestures, buttonClicked writes their
// values, and mouseUp closes the gestures. This way the partners' writes are enclosed just as a
// hand-made change would be.
void CaredSwitchesLinker::mouseDown (const juce::MouseEvent& e)
{
    auto* button = dynamic_cast<juce::Button*> (e.eventComponent);
    if (button == nullptr)
        return;

    // Set before the link is tested, so that a press made while unlinked is still known as a mouse
    // press; buttonClicked would otherwise take its click for one from the keyboard.
    pressed = true;

    // A grab already in progress is kept, so a second press before the release does not open the
    // gestures again.
    if (! isActive() || grabbedIndex >= 0)
        return;

    const auto index = indexOf (button);
    if (index < 0)
        return;

    beginPartnerGestures (index);
    grabbedIndex = index;
}

// While a switch is grabbed, only the values are written, because mouseDown has opened the
// gestures and mouseUp will close them. Whether the link applies is thus settled at the press, not
// at the click.
void CaredSwitchesLinker::buttonClicked (juce::Button* button)
{
    if (grabbedIndex >= 0)
    {
        writePartners (grabbedIndex);
        return;
    }

    // A click without a press (the keyboard's) gets the partners' gestures around its write.
    const auto index = pressed || ! isActive() ? -1 : indexOf (button);
    // Also the way out for a mouse click that began unlinked: pressed is true, the index becomes
    // -1 and the partners stay as they are.
    if (index < 0)
        return;

    beginPartnerGestures (index);
    writePartners (index);
    endPartnerGestures (index);
}

// The button's own mouse handling runs before its mouse listeners hear of the release, so the
// click has normally been dealt with by now. If the mouse was let go outside the button there was
// no click, and the gestures close without a write.
void CaredSwitchesLinker::mouseUp (const juce::MouseEvent&)
{
    pressed = false;

    if (grabbedIndex < 0)
        return;

    const auto index = grabbedIndex;
    // Cleared before the gestures end, so anything called back from there finds no grab in
    // progress.
    grabbedIndex = -1;
    endPartnerGestures (index);
}

//==============================================================================
PanelSwitch::PanelSwitch (const juce::String& name, juce::LookAndFeel& laf)
    : qx::RichTextButton (name, [&laf]
                          {
                              qx::ButtonSettings settings;
                              // The toggle state has to change with the click, because
                              // CaredSwitchesLinker::writePartners reads it to decide what the
                              // partner gets.
                              settings.clickingTogglesState = true;
                              settings.lookAndFeel = &laf;
                              settings.wantsKeyboardFocus = true;
                              return settings;
                          }())
{
}

// Adds the space bar as a way to click. isKeyCode compares the key only, so modifiers held down
// make no difference. triggerClick delivers the click later through the message queue, with no
// mouse press before it, which is the case buttonClicked handles by opening and closing the
// partners' gestures itself.
bool PanelSwitch::keyPressed (const juce::KeyPress& key)
{
    // The button itself answers the return key.
    if (isEnabled() && key.isKeyCode (juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }

    return qx::RichTextButton::keyPressed (key);
}

//==============================================================================
void RoundedLabel::setCornerSize (float size)
{
    cornerSize = size;
    repaint();
}

void RoundedLabel::paint (juce::Graphics& g)
{
    // The inset leaves room for the 2 pixel outline, which is drawn centred on the edge of the
    // box. A 64 x 24 label gets a 60 x 20 box; capping the inset at half the size stops a very
    // small label from ending up with a negative one.
    const auto box = getLocalBounds().reduced (juce::jmin (2, getWidth() / 2), juce::jmin (2, getHeight() / 2)).toFloat();

    g.setColour (findColour (juce::Label::backgroundColourId));
    g.fillRoundedRectangle (box, cornerSize);

    // While the label is being edited its text editor shows the text, so drawing it here as well
    // would double it.
    if (! isBeingEdited())
    {
        auto textArea = getLocalBounds();
        // Eight pixels are kept free on either side. At a width of 17 that leaves one pixel for
        // text; anything narrower gets an empty area instead of a negative width.
        textArea = getWidth() < 17 ? textArea.withWidth (0) : textArea.reduced (8, 0);
        g.setColour (findColour (juce::Label::textColourId));
        g.setFont (getFont());
        g.drawText (getText(), textArea, getJustificationType(), true);
    }

    g.setColour (findColour (juce::Label::outlineColourId));
    g.drawRoundedRectangle (box, cornerSize, 2.0f);
}

//==============================================================================
bool Editor::checkGraphicResources()
{
    // Sets the artwork folder as a side effect, whatever the result, so the later archive lookups
    // depend on it as much as the check does.
    qx::box::setFolder (installationFolder().getChildFile ("assets_box").getFullPathName());

    const auto& registry = qx::box::getResourceRegistry();
    // An empty registry must fail explicitly, since the loop below would have nothing to reject
    // and report success.
    if (registry.empty())
        return false;

    for (auto* entry : registry)
        if (! qx::box::isResourceFilePresent (entry))
            return false;

    return true;
}

Editor::Editor (Core& c)
    : FensEditor (c, panelOptions()),
      core (c)
{
    // The panel art, then the toolbar across its top.
    backgroundImage = skin::root::getArchive().getImage ("background");
    // The editor paints this component through the paint overload that takes a component. The
    // bounds come from the image at first and are then shifted down by the toolbar's 40 pixels, so
    // the image's size decides the editor's size.
    background.setDelegate (this);
    background.setBounds (backgroundImage.getBounds());
    addAndMakeVisible (background);

    const auto width = backgroundImage.getWidth();
    toolbar = std::make_unique<FensToolbar> (*this);
    toolbar->setBounds (0, 0, width, 40);
    addAndMakeVisible (*toolbar);
    background.setTopLeftPosition (0, 40);
    setSize (width, 40 + backgroundImage.getHeight());

    // The order matters: buildLinks looks up knobs and switches by name, and so does the region
    // set up below. The tap time labels come after the switches so that they lie on top of them.
    buildKnobs();
    buildSwitches();
    buildLinks();
    buildSprites();

    // The delay-time knob shows the tap times while the mouse rests on it.
    delayTimeRegion.addRegion (*findKnob ("delay_fixed").slider, qx::MouseRegionOptions { true, true, true });
    delayTimeRegion.addListener (this);
    delayTimeRegion.setLongHoverDelay (400);
    delayTimeRegion.setShortHoverDelay (200);

    buildTapTimes();
    buildPreferences();

    setWantsKeyboardFocus (true);
    refreshContent (std::nullopt);
    // Started last, when the meter LEDs it updates exist; every 20 ms is about 50 updates a
    // second.
    startTimer (meterTimer, 20);
}

Editor::~Editor()
{
    // Done first, while all buttons and carers are alive, so the linkers' destructors have no
    // button left to touch, whatever order the members go in. Each linker holds only two of these
    // switches; removeSwitch ignores the others.
    for (auto& linker : switchLinkers)
        for (auto& entry : switches)
            linker->removeSwitch (entry->carer.get());

    stopTimer (meterTimer);
    stopTimer (tapTimesTimer);
    delayTimeRegion.removeListener (this);

    // Widgets leave the process-wide look-and-feels before anything is destroyed.
    for (auto& entry : switches)
        entry->button->setLookAndFeel (nullptr);
    for (auto& knob : knobs)
        knob->slider->setLookAndFeel (nullptr);
}

// Creates slider, then carer, since the carer needs the slider; refresh then brings the slider to
// the parameter's present value. The slider's name is the parameter name, which is what findKnob
// compares.
void Editor::buildKnobs()
{
    for (const auto& spec : knobSpecs)
    {
        auto entry = std::make_unique<KnobEntry>();
        qx::ProSlider::Settings settings;
        settings.lookAndFeel = &spec.lookAndFeel();
        settings.putMouseBackAfterDrag = true;
        entry->slider = std::make_unique<qx::ProSlider> (spec.parameter, settings);
        entry->slider->setBounds (spec.bounds);
        background.addAndMakeVisible (*entry->slider);
        entry->carer = std::make_unique<qx::ParameterSliderCarer> (core, key (spec.parameter), *entry->slider);
        entry->carer->refresh();
        knobs.push_back (std::move (entry));
    }

    for (const auto* name : { "in_level", "out_level" })
        findKnob (name).slider->addSnapZone (0.6087, 0.5837, false, 0.6337, false);

    // ctrl+alt moves the input and output levels against each other.
    levelLinker.setLinkType (3);
    levelLinker.setModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);
    levelLinker.addSlider (findKnob ("in_level").carer.get());
    levelLinker.addSlider (findKnob ("out_level").carer.get());
}

// Fills an entry owned by the caller, either one in the switches list or the one inside a
// LinkEntry. The name is both the button's name and the parameter's.
void Editor::buildSwitch (SwitchEntry& entry, const juce::String& name, juce::Rectangle<int> bounds, juce::LookAndFeel& laf)
{
    entry.button = std::make_unique<PanelSwitch> (name, laf);
    entry.button->setBounds (bounds);
    background.addAndMakeVisible (*entry.button);
    entry.carer = std::make_unique<qx::ParameterSwitchCarer> (core, key (name), *entry.button);
    entry.carer->refresh();
}

void Editor::buildSwitches()
{
    const auto addSwitch = [this] (const juce::String& name, juce::Rectangle<int> bounds, juce::LookAndFeel& laf) -> SwitchEntry&
    {
        // The entry lives on the heap, so the returned reference stays good when later additions
        // make the list reallocate.
        auto& entry = *switches.emplace_back (std::make_unique<SwitchEntry>());
        buildSwitch (entry, name, bounds, laf);
        return entry;
    };

    addSwitch ("input_mode", { 118, 163, 28, 41 }, panelLaF::input_mode_sw());
    addSwitch ("regen_power", { 666, 42, 28, 41 }, panelLaF::regen_power_sw());

    for (int row = 1; row <= 6; ++row)
        addSwitch (tapName ("tap_assign_", row, 'L'), tapSwitchBounds (442, 40, row), tapRows[row - 1].leftAssign());
    for (int row = 1; row <= 6; ++row)
        addSwitch (tapName ("tap_assign_", row, 'R'), tapSwitchBounds (591, 40, row), tapRows[row - 1].rightAssign());

    // The power switches show by their look-and-feel which side their row's assign switch feeds.
    for (const auto side : { 'L', 'R' })
    {
        for (int row = 1; row <= 6; ++row)
        {
            const auto& laf = tapRows[row - 1];
            // The look-and-feel given here is only a starting one. The refresh of the letter
            // carers at the end replaces it according to the assign value: with tap_assign_2L on,
            // the tap_power_2L switch takes leftPowerR, and with it off leftPowerL.
            auto& entry = side == 'L' ? addSwitch (tapName ("tap_power_", row, side), tapSwitchBounds (482, 28, row), laf.leftPowerL())
                                      : addSwitch (tapName ("tap_power_", row, side), tapSwitchBounds (563, 28, row), laf.rightPowerR());
            juce::LookAndFeel& off = side == 'L' ? (juce::LookAndFeel&) laf.leftPowerL() : (juce::LookAndFeel&) laf.rightPowerL();
            juce::LookAndFeel& on = side == 'L' ? (juce::LookAndFeel&) laf.leftPowerR() : (juce::LookAndFeel&) laf.rightPowerR();
            letterCarers.push_back (std::make_unique<TapPowerLetterCarer> (core, tapName ("tap_assign_", row, side), *entry.button, off, on));
        }
    }

    // Gives each power switch the right letter before the panel is first shown, rather than at the
    // next change of an assign parameter.
    for (auto& carer : letterCarers)
        carer->refresh();
}

void Editor::buildLinks()
{
    // One name serves the switch's own parameter and the linker's condition, so pressing the
    // switch is what turns the link on. These switches are kept in their LinkEntry and not in the
    // switches list, so findSwitch does not find them.
    const auto buildLink = [this] (LinkEntry& link, const char* name, juce::Rectangle<int> bounds, juce::LookAndFeel& laf,
                                   const char* left, const char* right)
    {
        buildSwitch (link.link, name, bounds, laf);
        link.linker.setLinkingParameter (core, key (name));
        link.linker.setLinkType (0);
        link.linker.addSlider (findKnob (left).carer.get());
        link.linker.addSlider (findKnob (right).carer.get());
    };

    buildLink (dryLink, "link_dry", { 250, 42, 28, 41 }, panelLaF::output_link_dry_sw(), "dry_left", "dry_right");
    buildLink (wetLink, "link_wet", { 250, 163, 28, 41 }, panelLaF::output_link_wet_sw(), "wet_left", "wet_right");

    // The tap link: a switch, then one linker per row for the assign pair and for the power pair.
    buildSwitch (*switches.emplace_back (std::make_unique<SwitchEntry>()), "link_tap", { 523, 42, 28, 41 }, panelLaF::tap_link_sw());

    // Two kinds by six rows make twelve linkers, each holding one left and right pair and all
    // governed by link_tap. A click therefore reaches only the other side of its own row and kind:
    // tap_assign_4L writes tap_assign_4R and leaves tap_power_4R alone.
    for (const auto* kind : { "tap_assign_", "tap_power_" })
    {
        for (int row = 1; row <= 6; ++row)
        {
            auto linker = std::make_unique<CaredSwitchesLinker>();
            linker->setLinkingParameter (core, key ("link_tap"));
            linker->addSwitch (findSwitch (tapName (kind, row, 'L')).carer.get());
            linker->addSwitch (findSwitch (tapName (kind, row, 'R')).carer.get());
            switchLinkers.push_back (std::move (linker));
        }
    }
}

void Editor::buildSprites()
{
    for (const auto& spec : ledSpecs)
    {
        auto entry = std::make_unique<SpriteEntry>();
        entry->sprite = std::make_unique<qx::box::SpriteComponent> (spec.archive());
        entry->sprite->setName (spec.parameter);
        entry->sprite->setBounds (spec.bounds);
        background.addAndMakeVisible (*entry->sprite);
        entry->carer = std::make_unique<qx::ParameterSpriteCarer> (core, key (spec.parameter), *entry->sprite);
        entry->carer->refresh();
        leds.push_back (std::move (entry));
    }

    // These LEDs have no carer, since they show a measured level and not a parameter;
    // showInputLevel sets their frames. They run from y 62 for the first to 167 for the eighth,
    // and their names count from 1.
    for (int k = 0; k < 8; ++k)
    {
        auto led = std::make_unique<qx::box::SpriteComponent> (meterLedArchives[k]());
        led->setName ("input_meter_led_0" + juce::String (k + 1));
        led->setBounds (58, 62 + 15 * k, 18, 17);
        background.addAndMakeVisible (*led);
        meterLeds.push_back (std::move (led));
    }

    // The picture and the control are separate: a sprite shows the current mode and an invisible
    // button with the same bounds takes the clicks. The button is added second so that it lies on
    // top. Both carers use the same parameter, so the sprite follows whatever the button changes.
    const auto buildMode = [this] (ModeEntry& mode, const char* name, juce::Rectangle<int> bounds, qx::box::BoxArchive& archive)
    {
        mode.display.sprite = std::make_unique<qx::box::SpriteComponent> (archive);
        mode.display.sprite->setName (name);
        mode.display.sprite->setBounds (bounds);
        background.addAndMakeVisible (*mode.display.sprite);
        mode.display.carer = std::make_unique<qx::ParameterSpriteCarer> (core, key (name), *mode.display.sprite);
        mode.display.carer->refresh();

        qx::ButtonSettings settings;
        settings.lookAndFeel = &qx::TransparentLookAndFeel::getInstance();
        mode.button = std::make_unique<qx::RichTextButton> (name, settings);
        mode.button->setBounds (bounds);
        background.addAndMakeVisible (*mode.button);
        mode.carer = std::make_unique<qx::ParameterSpinnerCarer> (core, key (name), *mode.button);
        mode.carer->setStep (1);
    };

    buildMode (delayMode, "delay_mode", { 666, 163, 28, 41 }, skin::delay_mode::getArchive());
    buildMode (stereoMode, "regen_stereo_mode", { 924, 42, 28, 41 }, skin::regen_stereo_mode::getArchive());

    // The tempo division: its display, and over it a button that opens the division menu.
    const juce::Rectangle<int> divisionBounds (659, 210, 44, 17);
    division.display.sprite = std::make_unique<qx::box::SpriteComponent> (skin::delay_sync_labels::getArchive());
    division.display.sprite->setName ("delay_synced");
    division.display.sprite->setBounds (divisionBounds);
    background.addAndMakeVisible (*division.display.sprite);
    division.display.carer = std::make_unique<qx::ParameterSpriteCarer> (core, key ("delay_synced"), *division.display.sprite);
    division.display.carer->refresh();

    // Added after the sprite for the same reason as the mode buttons: it must lie on top to
    // receive the click.
    division.button = std::make_unique<juce::TextButton> ("timeSyncedButton");
    division.button->setLookAndFeel (&qx::TransparentLookAndFeel::getInstance());
    division.button->setBounds (divisionBounds);
    background.addAndMakeVisible (*division.button);
    division.carer = std::make_unique<qx::ParameterValueMenuCarer> (core, key ("delay_synced"), *division.button);
    division.carer->setMenuLookAndFeel (&FensPopupMenuLookAndFeel::getInstance());
    division.carer->setTarget (division.button.get());
    division.carer->refresh();
}

void Editor::buildTapTimes()
{
    // The repository may be absent; the labels then use the default font at the same height of 16.
    const auto* repository = qx::PluginResources::findStuffRepository();
    const auto font = repository != nullptr ? repository->getFont ("Myriad Pro Regular", 16.0f) : juce::Font (16.0f);

    for (int row = 1; row <= 6; ++row)
    {
        // Centred between the row's left and right assign switches.
        const auto left = tapSwitchBounds (442, 40, row), right = tapSwitchBounds (591, 40, row);
        // The gap between the assign switches: for row 1 it runs from x 482 to 591 and from y 35
        // to 65. Its centre is (536, 50), which puts the 64 x 24 label at (504, 38).
        const auto span = juce::Rectangle<int>::leftTopRightBottom (left.getRight(), left.getY(), right.getX(), right.getBottom());

        auto label = std::make_unique<RoundedLabel> ("tapTime" + juce::String (row), juce::String());
        label->setBounds (juce::Rectangle<int> (64, 24).withCentre (span.getCentre()));
        label->setFont (font);
        label->setColour (juce::Label::backgroundColourId, juce::Colour (0xFF141414));
        label->setColour (juce::Label::textColourId, juce::Colour (0xFFF0EBDB));
        label->setColour (juce::Label::outlineColourId, juce::Colour (0xFFF0EBDB));
        label->setCornerSize (5.0f);
        label->setJustificationType (juce::Justification::centredRight);
        label->setAlpha (0.9f);
        // The label reaches a few pixels over the power switches at either end of the gap, 504 to
        // 510 on the left and 563 to 568 on the right, so clicks have to pass through it.
        label->setInterceptsMouseClicks (false, false);
        // Added without being made visible; showTapTimes shows and hides the labels.
        background.addChildComponent (*label);
        tapTimeLabels.push_back (std::move (label));
    }
}

// Without a preferences object the controls are still built and laid out, but get no carers and so
// are tied to no stored value.
void Editor::buildPreferences()
{
    auto* preferences = qx::PluginResources::findPreferences();

    struct Toggle
    {
        const char* text;
        int preference;
    };
    const Toggle toggles[] = {
        { "Ask confirmation when losing unsaved changes", qx::PreferenceIds::confirmLosingChanges },
        { "Ask confirmation when overwriting another preset", qx::PreferenceIds::confirmOverwritingPreset },
        { "Show scribbles", qx::PreferenceIds::showScribbles },
    };

    // The three toggles take y 30, 60 and 90. The zoom row below is fixed at 120, exactly where a
    // fourth toggle would land, so adding one means moving that row.
    int y = 30;
    for (const auto& t : toggles)
    {
        auto toggle = std::make_unique<juce::ToggleButton> (t.text);
        toggle->setBounds (30, y, 340, 20);
        toggle->setLookAndFeel (&FensCheckBoxLookAndFeel::getInstance());
        preferencesPanel.addAndMakeVisible (*toggle);
        if (preferences != nullptr)
        {
            preferenceCarers.push_back (std::make_unique<qx::PreferencesSet::SwitchCarer> (*preferences, t.preference, *toggle));
            preferenceCarers.back()->refresh();
        }
        preferenceToggles.push_back (std::move (toggle));
        y += 30;
    }

    zoomBox.setLookAndFeel (&FensComboBoxLookAndFeel::getInstance());
    zoomLabel.setBounds (30, 120, 142, 26);
    zoomLabel.setColour (juce::Label::textColourId, juce::Colour (0xFFBCBBB5));
    zoomLabel.setFont (FensComboBoxLookAndFeel::getInstance().getComboBoxFont (zoomBox));
    zoomLabel.setJustificationType (juce::Justification::centredLeft);
    preferencesPanel.addAndMakeVisible (zoomLabel);

    zoomBox.setBounds (182, 120, 100, 26);
    // The percentage itself is the item's id, 75 for "75%", and useItemIds makes the carer work
    // with those ids. Sizes can thus be added or reordered without changing what a stored value
    // means.
    for (const auto percent : { 50, 75, 100, 125, 150, 175, 200 })
        zoomBox.addItem (juce::String (percent) + "%", percent);
    preferencesPanel.addAndMakeVisible (zoomBox);
    if (preferences != nullptr)
    {
        zoomCarer = std::make_unique<qx::PreferencesSet::ComboBoxCarer> (*preferences, qx::PreferenceIds::userScalePercent, zoomBox);
        zoomCarer->useItemIds (true);
        zoomCarer->refresh();
    }

    // The panel needs its final size before the window takes it as content, because the window
    // fits itself to it.
    qx::sizeToFitChildren (preferencesPanel);

    preferencesWindow = std::make_unique<FensEditor::PreferencesWindow>();
    // Amounts larger than the window ask for the whole of it to stay within its limits, so it
    // cannot be dragged partly out of view.
    preferencesConstrainer.setMinimumOnscreenAmounts (10000, 10000, 10000, 10000);
    preferencesWindow->setConstrainer (&preferencesConstrainer);
    // The panel is a member of the editor, so the window must not delete it.
    preferencesWindow->setContentNonOwned (&preferencesPanel, true);
    addChildComponent (*preferencesWindow);
}

//==============================================================================
Editor::SwitchEntry& Editor::findSwitch (const juce::String& name)
{
    for (auto& entry : switches)
        if (entry->button->getName() == name)
            return *entry;

    // Reached only for a name that was never built, which is a programming error: debug builds
    // stop here, others go on with the first switch. The list must not be empty, as front() would
    // then be undefined.
    jassertfalse;
    return *switches.front();
}

// Looks up by slider name, with the same fallback as findSwitch, so it may be called only after
// buildKnobs.
Editor::KnobEntry& Editor::findKnob (const juce::String& name)
{
    for (auto& entry : knobs)
        if (entry->slider->getName() == name)
            return *entry;

    jassertfalse;
    return *knobs.front();
}

void Editor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF000000));
}

// The area below the toolbar, or the whole editor as long as there is no toolbar. The height is
// held at 0 or more for an editor shorter than the toolbar.
juce::Rectangle<int> Editor::getContentArea()
{
    const auto top = toolbar != nullptr ? toolbar->getBottom() : 0;
    return { 0, top, getWidth(), juce::jmax (0, getHeight() - top) };
}

juce::DocumentWindow* Editor::getPreferencesWindow()
{
    return preferencesWindow.get();
}

qx::box::BoxArchive& Editor::getScribbleArchive()
{
    return skin::scribble::getArchive();
}

void Editor::contentOpened()
{
    FensEditor::contentOpened();

    // Once per process (the check itself keeps count), and only when an update server is set.
    qx::NewVersionCheckRequest request;
    request.productNumber = 3010;
    request.owner = this;
    // The cast also yields null when there is no resources object, and no check is started then.
    if (auto* resources = dynamic_cast<FensResources*> (qx::PluginResources::getInstance()))
    {
        request.versionCheckFile = resources->getUserDataFolder().getChildFile ("versioncheck.xml");
        request.launcher = &resources->getThreadLauncher();
        qx::launchNewVersionCheck (request);
    }
}

// Called on behalf of the background component, so the origin here is that component's corner and
// not the editor's.
void Editor::paint (juce::Component& component, juce::Graphics& g)
{
    if (&component == &background)
        backgroundImage.drawAt (g, 0.0f, 0.0f);
}

void Editor::timerCallback (int timerId)
{
    if (timerId == meterTimer)
    {
        auto* setup = dynamic_cast<Setup*> (core.currentSetup());
        // Without a Setup the level becomes -10000 dB, far below any real signal, so the meter
        // reads as silent instead of holding its last value.
        showInputLevel (setup != nullptr ? setup->getInputLevel() : -10000.0f);
    }
    else if (timerId == tapTimesTimer)
    {
        updateTapTimes();
    }
}

// Each LED is compared with its own threshold, a level equal to it included, so a rising level
// switches on more of them. ledThresholds needs at least as many entries as there are LEDs.
void Editor::showInputLevel (float levelDb)
{
    for (size_t k = 0; k < meterLeds.size(); ++k)
        meterLeds[k]->setFrame (levelDb >= ledThresholds[k] ? 1 : 0);
}

void Editor::mouseEnteredRegion (qx::MouseRegion&)
{
    showTapTimes (true);
}

void Editor::mouseExitedRegion (qx::MouseRegion&)
{
    showTapTimes (false);
}

// Showing can be refused, when there is no setup or the mode rounds to 2; hiding always goes
// through and does no harm if nothing was shown.
void Editor::showTapTimes (bool show)
{
    if (show)
    {
        // In Sync mode the taps follow the tempo: their times are not shown.
        auto* setup = core.currentSetup();
        if (setup == nullptr || juce::roundToInt (setup->getParameterPlainValue (key ("delay_mode"))) == 2)
            return;

        // The texts are brought up to date before the labels appear, so no old times flash up; the
        // timer then renews them every 100 ms until the mouse leaves.
        updateTapTimes();
        for (auto& label : tapTimeLabels)
            label->setVisible (true);
        tapTimesShown = true;
        startTimer (tapTimesTimer, 100);
    }
    else
    {
        for (auto& label : tapTimeLabels)
            label->setVisible (false);
        tapTimesShown = false;
        stopTimer (tapTimesTimer);
    }
}

// Label i, counted from 0, shows the tap of row i + 1. Without a Setup every label reads "0 ms".
void Editor::updateTapTimes()
{
    auto* setup = dynamic_cast<Setup*> (core.currentSetup());
    for (int i = 0; i < (int) tapTimeLabels.size(); ++i)
    {
        const auto seconds = setup != nullptr ? setup->getTapDelayTime (i) : 0.0f;
        tapTimeLabels[(size_t) i]->setText (formatTapTime (seconds), juce::dontSendNotification);
    }
}

// Rounds to whole milliseconds: 0.3456 seconds becomes 345.6 and then "346 ms".
juce::String Editor::formatTapTime (float seconds)
{
    return juce::String (juce::roundToInt (seconds * 1000.0f)) + " ms";
}
