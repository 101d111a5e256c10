// Sync mode as a host plays it: the host's play head reports a tempo, and the delay follows it
// through the module in both formats.
#include "ModuleTestSupport.h"

#include <atomic>
#include <cmath>

using rxb2test::PluginTestHost;

namespace
{
    /** A play head that plays at a tempo the test sets (read on the thread that processes). */
    class TempoPlayHead : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm.load());
            info.setTimeSignature (TimeSignature {});
            info.setIsPlaying (true);
            return info;
        }

        std::atomic<double> bpm { 120.0 };
    };

    class HostTempoModuleTest : public rxb2test::HostedModuleTest
    {
    protected:
        /** The host parameter with this display name (null when there is none). */
        static juce::AudioProcessorParameter* find (juce::AudioPluginInstance& instance, const juce::String& name)
        {
            for (auto* p : instance.getParameters())
                if (p->getName (100) == name)
                    return p;
            return nullptr;
        }

        static void set (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
        {
            auto* p = find (instance, name);
            ASSERT_NE (p, nullptr) << name;
            p->setValueNotifyingHost (normalised);
        }

        /** Host values reach the plug-in's sound in the order the host set them: sets "Dry
            Right" to `level` last and plays a steady right input (no tap of the right line is on)
            until the right output carries it at that level, so every value set before it has
            reached the engine. */
        static bool land (juce::AudioPluginInstance& instance, float level)
        {
            set (instance, "Dry Right", level);
            juce::AudioBuffer<float> steady (2, 512);
            steady.clear();
            for (int i = 0; i < steady.getNumSamples(); ++i)
                steady.setSample (1, i, 0.5f);

            return PluginTestHost::waitFor ("the right dry level the test set last", [&]
                                            {
                const auto out = PluginTestHost::process (instance, steady, { 512 });
                return std::abs (out.getSample (1, 511) - 0.5f * level) < 1.0e-4f; });
        }
    };
}

TEST_P (HostTempoModuleTest, SyncedTapsFollowTheHostTempoAndItsChanges)
{
    constexpr double rate = 48000.0;
    constexpr int hostBlock = 512;
    juce::String error;
    auto instance = host.load (GetParam(), rate, hostBlock, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (PluginTestHost::prepare (*instance, 2, 2, rate, hostBlock));

    TempoPlayHead playHead;
    instance->setPlayHead (&playHead);

    // Only the wet path, no sweep, Sync mode.
    set (*instance, "Dry Left", 0.0f);
    set (*instance, "Wet Left", 1.0f);
    set (*instance, "Wet Right", 1.0f);
    set (*instance, "Delay Mix", 0.0f);
    set (*instance, "Delay Sweep Mode", 0.0f);
    set (*instance, "Delay Mode", 1.0f); // Sync, last of three

    // Each row is played after the one before, so a row whose tempo differs is a tempo change
    // during playback. With "Delay Mix" at 0 the regeneration tap (6, or 4 when it is the
    // regeneration tap) lies exactly one division after its input.
    struct Case
    {
        double bpm;
        int division; // index of "Delay Division": 1/16 ... 1/2 dotted
        int regenTap; // index of "Regen Tap": taps 1, 3, 4, 6
        int tap;
        double seconds;
    };
    const Case cases[] = {
        { 120.0, 6, 3, 6, 0.5 },                  // 1/4
        { 120.0, 2, 3, 6, 0.0833333 * 240 / 120 }, // 1/8 triplet
        { 150.0, 2, 3, 6, 0.0833333 * 240 / 150 }, // the tempo alone changes
        { 90.0, 9, 3, 6, 0.5 * 240 / 90 },          // 1/2
        { 90.0, 4, 3, 6, 0.1875 * 240 / 90 },       // 1/8 dotted
        { 90.0, 6, 2, 4, 0.25 * 240 / 90 },         // 1/4 on tap 4
    };

    float marker = 1.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bpm) + " BPM, division " + juce::String (c.division) + ", tap " + juce::String (c.tap));
        playHead.bpm.store (c.bpm);
        set (*instance, "Delay Division", (float) c.division / 10.0f);
        set (*instance, "Regen Tap", (float) c.regenTap / 3.0f);

        for (int n = 1; n <= 6; ++n)
            for (const char* side : { "L", "R" })
            {
                const auto tap = "Tap " + juce::String (n) + side;
                set (*instance, tap + " Assign", juce::String (side) == "R" ? 1.0f : 0.0f);
                set (*instance, tap + " ON", n == c.tap && juce::String (side) == "L" ? 1.0f : 0.0f);
            }

        marker = marker == 1.0f ? 0.5f : 1.0f;
        ASSERT_TRUE (land (*instance, marker));

        // Silence while the base cross-fades (500 blocks of 32) and for longer than the new
        // delay (the line still holds the earlier rows' impulses), then an impulse on the left.
        const auto expected = c.seconds * rate;
        const int settle = ((int) expected / hostBlock + 40) * hostBlock;
        const int length = settle + (int) expected + 4 * hostBlock;
        juce::AudioBuffer<float> input (2, length);
        input.clear();
        input.setSample (0, settle, 0.5f);
        const auto output = PluginTestHost::process (*instance, input, std::vector<int> ((size_t) (length / hostBlock), hostBlock));

        int peak = settle;
        for (int i = settle; i < output.getNumSamples(); ++i)
            if (std::abs (output.getSample (0, i)) > std::abs (output.getSample (0, peak)))
                peak = i;

        ASSERT_GT (std::abs (output.getSample (0, peak)), 0.01f) << "no echo";
        // The wet colour's filters add a few samples.
        EXPECT_GE (peak - settle, expected);
        EXPECT_LE (peak - settle, expected + 8.0);
    }

    instance->setPlayHead (nullptr);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BothFormats, HostTempoModuleTest,
                          ::testing::Values (PluginTestHost::Format::vst3, PluginTestHost::Format::vst2),
                          rxb2test::formatLabel);
