#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>

namespace qx
{
    /** Developer check of qx::compareVersionStrings, as a JUCE unit test ("Compare version
        strings"). */
    class CompareVersionStringsTest : public juce::UnitTest
    {
    public:
        CompareVersionStringsTest();
        void runTest() override;
    };

    /** Developer check of qx::TapDetector ("TapDetector", section "Tap detector"). The taps carry
        their own time stamps, so the check takes no real time. */
    class TapDetectorTest : public juce::UnitTest
    {
    public:
        TapDetectorTest();
        void runTest() override;
    };

    /** Developer check of a plug-in processor ("Plugin AudioProcessor behaviour"): every
        automatable host parameter starts at its default, both lie in 0..1, and no single value is
        shared by too many parameters (see getSameValueLimit). A processor that cannot be created,
        or that has no automatable parameter (the fallback processor of a failed start), fails the
        check. Message thread: the processor is created and deleted by the check. */
    class PluginProcessorBehaviourTest : public juce::UnitTest
    {
    public:
        using ProcessorFactory = std::function<juce::AudioProcessor*()>;

        /** The factory returns a new processor the check owns (the product's createPluginFilter
            for the registered check). */
        explicit PluginProcessorBehaviourTest (ProcessorFactory factoryToUse);
        void runTest() override;

        /** How many of n parameters may share one value: n * 8 / 10 up to 10 parameters, else
            n * 7 / 10 (integer division); a count must stay below it, except that a value held by
            a single parameter always passes. */
        static int getSameValueLimit (int numParameters) noexcept;

    private:
        void checkShares (const std::map<float, int>& counts, int numParameters, const char* what);

        ProcessorFactory factory;
    };

    /** A base for checks that record whether they ran (hasRun, set when the runner shuts them
        down). */
    class MandatoryDebugUnitTest : public juce::UnitTest
    {
    public:
        explicit MandatoryDebugUnitTest (const juce::String& testName);
        void shutdown() override;

        bool hasRun = false;
    };

    /** The three checks this framework registers for its product (static instances, registered
        with JUCE's global test list when the binary loads): "Compare version strings",
        "TapDetector" and "Plugin AudioProcessor behaviour" over createPluginFilter. Linking a
        call to this links the registrations in. */
    juce::Array<juce::UnitTest*> getRegisteredSelfChecks();
}
