/*
 * Ties one host parameter to one key of a plug-in core, for tests that watch what passes between
 * the two. Values go from the core to the host in refreshFromCore() and from the host to the core
 * in applyHostValue(), both under the same key. A separate processor listener logs gestures and
 * value changes as strings, so a test can compare their order.
 */
#pragma once

// A host parameter of the test core bound to one key, recording what the core asks of it.
#include "CoreTestSupport.h"

#include "framework/core/PluginAutomation.h"

namespace coretest
{
    class TestAutomation : public qx::PluginAutomation
    {
    public:
        TestAutomation (qx::PluginCore& c, const juce::String& parameterName)
            : qx::PluginAutomation (c, "fa" + parameterName, parameterName, 0.0f), key (0, parameterName) {}

        bool refersTo (const qx::ParameterKey& k) const override { return k == key; }

        void refreshFromCore() override
        {
            ++refreshes;
            // Without a current setup the host value stays as it was, though the refresh is still
            // counted.
            if (auto* s = getCore().currentSetup())
                setValueNotifyingHost (s->getParameterNormalisedValue (key));
        }

        void coreValueChanged (const qx::ParameterKey& k, const qx::ParameterChange& change) override
        {
            ++coreChanges;
            qx::PluginAutomation::coreValueChanged (k, change);
        }

        void applyHostValue (bool) override
        {
            getCore().setParameterNormalisedValue (key, getValue(), true);
        }

        bool readStateValue (const qx::PluginSetup::StateReader& reader, float& normalised) const override
        {
            return reader.getNormalisedValue (key, normalised);
        }

        // Made with effect index 0, the only index TestSetup::getParameter() answers for.
        qx::ParameterKey key;
        int refreshes = 0, coreChanges = 0;
    };

    /** Records the host-side gesture and value calls of a processor, in order. */
    struct HostRecorder : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { events.add ("value"); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { events.add ("begin"); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { events.add ("end"); }
        juce::StringArray events;
    };
}
