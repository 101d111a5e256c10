/*
 * Drives a setup through its public setters and reads back what its engine recorded: the prepared
 * rate and channels, the list of parameter calls and the number of tempo calls. The tests build
 * their own setups, so nothing carries over between them. Because the engine's call list keeps
 * growing, it is cleared before an edit whose calls are counted, and prepare counts are compared
 * with a value taken just before the repeated call.
 */
#include "tests/framework/CoreTestSupport.h"

#include "framework/parameters/ParameterKinds.h"

using namespace coretest;
using qx::ParameterKey;

TEST (PluginSetup, SampleRatesReachTheEngineClampedAndOnlyWhenTheyChange)
{
    struct Case
    {
        const char* name;
        float rate;
        float expected;
    };
    // Rates end up between 11025 and 192000: 8000 is raised to 11025 and 384000 lowered to 192000.
    // Zero and NaN hold no usable rate, and both give 44100.
    const Case cases[] = { { "none given", 0.0f, 44100.0f }, { "too low", 8000.0f, 11025.0f }, { "too high", 384000.0f, 192000.0f }, { "in range", 48000.0f, 48000.0f }, { "not a number", std::numeric_limits<float>::quiet_NaN(), 44100.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestSetup s;
        s.setSampleRate (c.rate == 0.0f ? 1.0f : c.rate); // make sure the call below is a change
        s.setSampleRate (c.rate);
        EXPECT_EQ (s.engine.preparedRate, c.expected);

        const auto before = s.engine.prepareCount;
        s.setSampleRate (c.rate);
        // NaN is unequal even to itself, so a plain comparison cannot tell that it was sent twice;
        // the prepare count is left unchecked for that row.
        if (! std::isnan (c.rate))
        {
            EXPECT_EQ (s.engine.prepareCount, before);
        }
    }
}

TEST (PluginSetup, ALayoutPreparesTheEngineOnceWithItsMainBusChannels)
{
    TestSetup s;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());

    s.setBusesLayout (layout);
    EXPECT_EQ (s.engine.preparedIn, 1);
    EXPECT_EQ (s.engine.preparedOut, 2);
    EXPECT_EQ (s.engine.sideChains, 0);

    const auto count = s.engine.prepareCount;
    s.setBusesLayout (layout);
    EXPECT_EQ (s.engine.prepareCount, count);
}

TEST (PluginSetup, SideChainRequestsAreAppliedBeforeTheNextBlockWithinTheSecondBus)
{
    TestSetup s;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    // This second input bus is the side chain, one channel wide.
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    s.setBusesLayout (layout);

    s.requestSideChainChannels (2);
    EXPECT_EQ (s.engine.sideChains, 0);

    float l[4] {}, r[4] {};
    float* outs[] = { l, r };
    const float* ins[] = { l, r };
    s.process (outs, ins, 4);
    // Two channels were asked for but the second bus has one, so the engine gets 1. The request
    // took effect inside process, not when it was made.
    EXPECT_EQ (s.engine.sideChains, 1);
    EXPECT_EQ (s.getSamplesProcessed(), 4);
}

TEST (PluginSetup, EachKindPushesWhatItsTableSays)
{
    TestSetup s;

    // An event sends its value once and falls back to 0; a value of 0 sends nothing.
    s.engine.calls.clear();
    s.setParameterPlainValue (ParameterKey (names::tap), 0.0f);
    EXPECT_TRUE (s.engine.calls.empty());
    s.setParameterPlainValue (ParameterKey (names::tap), 1.0f);
    // ASSERT ends the test here if the list is empty, since indexing it below would be undefined.
    ASSERT_EQ (s.engine.calls.size(), 1u);
    EXPECT_EQ (s.engine.calls[0].engineIndex, 3);
    EXPECT_EQ (s.engine.calls[0].value, 1.0f);
    EXPECT_EQ (s.getParameterPlainValue (ParameterKey (names::tap)), 0.0f);

    // A plain float lives in the setup only.
    s.engine.calls.clear();
    // The result still reports a change, so a caller learns of the edit even though the engine
    // hears nothing.
    const auto local = s.setParameterPlainValue (ParameterKey (names::local), -6.0f);
    EXPECT_TRUE (local.changed);
    EXPECT_TRUE (local.stateChanged);
    EXPECT_TRUE (s.engine.calls.empty());

    // An engine bool sends 1 or 0.
    s.engine.calls.clear();
    s.setParameterBoolValue (ParameterKey (names::power), false);
    ASSERT_EQ (s.engine.calls.size(), 1u);
    EXPECT_EQ (s.engine.calls[0].engineIndex, 10000);
    EXPECT_EQ (s.engine.calls[0].value, 0.0f);

    // An engine list sends its plain value.
    s.engine.calls.clear();
    s.setParameterIndexValue (ParameterKey (names::mode), 2);
    ASSERT_EQ (s.engine.calls.size(), 1u);
    EXPECT_EQ (s.engine.calls[0].engineIndex, 1);
    EXPECT_EQ (s.engine.calls[0].value, 2.0f);

    // A syncable sends the switch, the free value and the synced state index, in that order.
    s.engine.calls.clear();
    s.setParameterSynced (ParameterKey (names::sync), true);
    // The order is checked along with the values, and it does not follow the engine indexes: 6,
    // then 4, then 5.
    ASSERT_EQ (s.engine.calls.size(), 3u);
    EXPECT_EQ (s.engine.calls[0].engineIndex, 6);
    EXPECT_EQ (s.engine.calls[0].value, 1.0f);
    EXPECT_EQ (s.engine.calls[1].engineIndex, 4);
    EXPECT_FLOAT_EQ (s.engine.calls[1].value, 0.25f);
    EXPECT_EQ (s.engine.calls[2].engineIndex, 5);
    EXPECT_EQ (s.engine.calls[2].value, 1.0f);
}

TEST (PluginSetup, AnUnknownKeyGivesNeutralAnswersAndChangesNothing)
{
    TestSetup s;
    const ParameterKey unknown (0, "no_such_parameter");
    // A key can miss in two ways: by a name that does not exist, or, as here, by a known name
    // under another first number.
    const ParameterKey otherEffect (3, names::gain);

    for (const auto& key : { unknown, otherEffect })
    {
        EXPECT_FALSE (s.hasParameter (key));
        EXPECT_EQ (s.getParameterKind (key), 0);
        EXPECT_FALSE (s.getParameterBoolValue (key));
        EXPECT_EQ (s.getParameterNormalisedValue (key), 0.0f);
        EXPECT_EQ (s.getParameterPlainValue (key), 0.0f);
        EXPECT_EQ (s.getParameterIndexValue (key), 0);
        EXPECT_EQ (s.getParameterNumStates (key), 0);
        EXPECT_FALSE (s.isParameterSynced (key));
        EXPECT_EQ (s.getParameterDefaultPlainValue (key), 0.0f);
        EXPECT_TRUE (s.getParameterValueText (key, true).isEmpty());
        EXPECT_TRUE (s.getParameterDisplayName (key).isEmpty());
        EXPECT_TRUE (s.getParameterProperties (key).getValue ("anything").isEmpty());
        EXPECT_FALSE (s.isParameterPersistent (key));

        s.engine.calls.clear();
        EXPECT_FALSE (s.setParameterPlainValue (key, 1.0f).changed);
        EXPECT_FALSE (s.setParameterTextValue (key, "x").changed);
        EXPECT_TRUE (s.engine.calls.empty());
    }
}

TEST (PluginSetup, TheSameTempoIsNoChangeAndTempoNeverReachesTheEngineByItself)
{
    TestSetup s;
    // A new setup already stands at 120, so setting 120 is no change.
    EXPECT_FALSE (s.setTempo (120.0f));
    EXPECT_TRUE (s.setTempo (90.0f));
    EXPECT_EQ (s.engine.tempoCalls.load(), 0);
    s.sendTempoToEngine (90.0f);
    // Sending does not compare with the last tempo: the same 90 twice makes two engine calls.
    s.sendTempoToEngine (90.0f);
    EXPECT_EQ (s.engine.tempoCalls.load(), 2);
}
