/*
 * Fits the family core to this product: it supplies the settings, publishes the host parameters,
 * picks the editor content and answers the host about channel layouts and AAX ids. The plug-in's
 * entry point at the end builds a Core, marks it ready and returns its processor, in that order.
 * The accepted channel pairs appear twice, in the layout check and in the AAX id, and the two have
 * to agree.
 */
#include "product/engine/Core.h"

#include "framework/core/PluginAutomation.h"
#include "framework/core/PluginResources.h"
#include "product/engine/FensCoreAutomation.h"
#include "product/engine/ProductEditorHooks.h"
#include "rxb2/ProductIdentity.h"

namespace
{
    // Used by both error paths of createEditorContent, so the user reads the same text whichever
    // one shows it.
    const juce::String editorErrorText = juce::String ("Error loading graphic resources.\n\nTo fix the issue, please re-install\n")
                                         + rxb2::identity::productName + " ver. " + rxb2::identity::versionText;
}

qx::PluginCore::Settings Core::createSettings()
{
    // Stereo is just the layout the buses start with; isBusesLayoutSupported also lets the host
    // choose mono.
    return qx::PluginCore::Settings()
        .withoutTransportFollowing()
        .withoutUndoAtGestureEnd()
        .withLatencyReporting()
        .withBuses (juce::AudioProcessor::BusesProperties()
                        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                        .withOutput ("Output", juce::AudioChannelSet::stereo(), true));
}

const juce::StringArray& Core::getHostParameterNames()
{
    // The position is the host's index, so inserting or moving a name renumbers those after it and
    // can misdirect saved automation. The order differs from the engine's: tap_power_3R is at 31
    // here but has engine index 25. The link switches are left out, so the host doesn't see them.
    static const juce::StringArray names {
        "power", "in_level", "input_mode", "dry_left", "dry_right", "wet_left", "wet_right", "out_level",
        "age", "quantize", "regen_power", "regen_level", "regen_hicut", "regen_tap", "regen_stereo_mode",
        "delay_mode", "delay_fixed", "delay_mix", "delay_sweep", "delay_sweep_mode",
        "tap_assign_1L", "tap_power_1L", "tap_assign_1R", "tap_power_1R",
        "tap_assign_2L", "tap_power_2L", "tap_assign_2R", "tap_power_2R",
        "tap_assign_3L", "tap_power_3L", "tap_assign_3R", "tap_power_3R",
        "tap_assign_4L", "tap_power_4L", "tap_assign_4R", "tap_power_4R",
        "tap_assign_5L", "tap_power_5L", "tap_assign_5R", "tap_power_5R",
        "tap_assign_6L", "tap_power_6L", "tap_assign_6R", "tap_power_6R",
        "delay_synced"
    };
    return names;
}

Core::Core()
    : FensCore (createSettings())
{
    // Without the resources the base constructor has returned early too, so no host parameters are
    // registered.
    if (! qx::PluginResources::isReady())
        return;

    for (const auto& name : getHostParameterNames())
        addAutomation (new FensCore::Automation (*this, qx::ParameterKey (0, name)));
}

Core::~Core() = default;

juce::Component* Core::createEditorContent()
{
    const auto& editor = getProductEditor();

    // The hooks are optional: a missing check counts as passed, and a missing editor factory falls
    // back to the framework's own content.
    if (editor.checkGraphicResources == nullptr || editor.checkGraphicResources())
        return editor.createEditorContent != nullptr ? editor.createEditorContent (*this)
                                                     : qx::PluginCore::createEditorContent();

    if (editor.createErrorMessage != nullptr)
        return editor.createErrorMessage (editorErrorText);

    auto* label = new juce::Label ({}, editorErrorText);
    label->setJustificationType (juce::Justification::centred);
    // A new component has no size, so without this the message would not be visible.
    label->setSize (300, 150);
    return label;
}

int Core::getBuildNumber() { return rxb2::identity::buildNumber; }
juce::String Core::getBuildRevision() { return rxb2::identity::buildRevision; }

bool Core::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The limit holds for every bus, not just the main one: a single bus wider than stereo rejects
    // the layout.
    for (const auto& bus : layouts.inputBuses)
        if (bus.size() > 2)
            return false;
    for (const auto& bus : layouts.outputBuses)
        if (bus.size() > 2)
            return false;

    const auto in = layouts.inputBuses.isEmpty() ? 0 : layouts.getMainInputChannels();
    const auto out = layouts.outputBuses.isEmpty() ? 0 : layouts.getMainOutputChannels();
    // Mono to mono, mono to stereo and stereo to stereo pass. Stereo to mono is refused, and so is
    // a layout without an input or output bus, which counts as 0 channels.
    return (in == 1 && out == 1) || (in == 1 && out == 2) || (in == 2 && out == 2);
}

juce::int32 Core::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainIn,
                                                  const juce::AudioChannelSet& mainOut,
                                                  bool audioSuite) const
{
    const auto i = mainIn.size(), o = mainOut.size();
    const char last = (i == 1 && o == 1) ? 'a' : (i == 1 && o == 2) ? 'b'
                                             : (i == 2 && o == 2)   ? 'c'
                                                                    : 0;
    // Any other channel pair has no letter here and gets its id from the base class.
    if (last == 0)
        return FensCore::getAAXPluginIDForMainBusConfig (mainIn, mainOut, audioSuite);

    // Four characters packed with the first in the top byte: stereo to stereo gives "jcac",
    // 0x6A636163, and its AudioSuite form "jyac". Hosts find the plug-in in saved sessions by this
    // id, so it must stay the same between releases.
    return (juce::int32) ((juce::uint32) 'j' << 24 | (juce::uint32) (audioSuite ? 'y' : 'c') << 16
                          | (juce::uint32) 'a' << 8 | (juce::uint32) last);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* core = new Core();
    // Must come before getProcessor: asking for the processor of a core that isn't ready could
    // wrap it in the fallback processor.
    core->setReady();
    return core->getProcessor();
}
