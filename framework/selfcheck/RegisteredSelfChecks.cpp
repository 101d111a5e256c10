// The framework's registered developer checks. Kept apart from the check classes: this file refers
// to the product's createPluginFilter, so only binaries that carry the product link it.
#include "framework/selfcheck/SelfChecks.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace qx
{
    namespace
    {
        CompareVersionStringsTest compareVersionStringsTest;
        TapDetectorTest tapDetectorTest;
        PluginProcessorBehaviourTest pluginProcessorBehaviourTest ([]
                                                                   { return createPluginFilter(); });
    }

    juce::Array<juce::UnitTest*> getRegisteredSelfChecks()
    {
        return { &compareVersionStringsTest, &tapDetectorTest, &pluginProcessorBehaviourTest };
    }
}
