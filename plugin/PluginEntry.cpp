// Module entry: JUCE's wrappers (VST 2 and VST 3) call createPluginFilter for every instance.
// Until the product's core is in place, the framework core runs over a pass-through setup.
#include "PassThroughSetup.h"

#include "framework/PluginCore.h"
#include "framework/PluginResources.h"

namespace
{
    /** The framework core with the product's settings and accepted layouts. */
    class StandInCore final : public qx::PluginCore
    {
    public:
        StandInCore()
            : qx::PluginCore (Settings().withoutTransportFollowing()
                                        .withoutUndoAtGestureEnd()
                                        .withLatencyReporting()
                                        .withBuses (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true)))
        {
        }

        /** Mono to mono, mono to stereo and stereo to stereo; nothing wider than two channels
            (VST 2 would otherwise report 64 inputs and outputs). */
        bool isBusesLayoutSupported (const BusesLayout& layouts) const override
        {
            for (const auto& set : layouts.inputBuses)
                if (set.size() > 2)
                    return false;

            for (const auto& set : layouts.outputBuses)
                if (set.size() > 2)
                    return false;

            const auto in = layouts.getMainInputChannels(), out = layouts.getMainOutputChannels();
            return (in == 1 && out == 1) || (in == 1 && out == 2) || (in == 2 && out == 2);
        }
    };

}

qx::PluginResources* createPluginResources()
{
    auto* resources = new qx::PluginResources (qx::PluginResources::Settings());

    if (! resources->initialise())
    {
        delete resources; // the failure text is kept as the last load error
        return nullptr;
    }

    return resources;
}

qx::PluginSetup* createPluginSetup()
{
    return new PassThroughSetup();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* core = new StandInCore();
    core->setReady();
    return core->getProcessor();
}
