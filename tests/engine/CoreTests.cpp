/*
 * Tests the product's core over an installed product: the host's parameters, bus layouts, latency,
 * state chunks and editor content, and then loads and saves that run beside other threads. The
 * later part rests on LoadsOfEveryKind, which prepares two states, A and B, and a table of loads
 * with the state each must leave. The tests run that table in order while a second thread
 * processes audio, holds the callback lock or saves. What the other threads find is kept in
 * atomics or containers and judged on the test's thread once they have ended.
 */
#include "tests/product/InstalledProduct.h"
#include "tests/engine/AppliedDesigns.h"
#include "tests/engine/HostAudioThread.h"
#include "tests/framework/Latch.h"

#include "framework/core/PluginAutomation.h"
#include "framework/core/PluginResources.h"
#include "framework/core/PluginSetup.h"
#include "presets/database/PresetCoreFunctions.h"
#include "presets/database/PresetManager.h"
#include "product/engine/Core.h"
#include "product/engine/FensCoreAutomation.h"
#include "product/engine/Setup.h"

#include <cmath>
#include <functional>
#include <limits>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// JUCE's entry point for plug-ins, which returns a new processor for the caller to own. Tests cast
// it to Core and print the last load error if the cast gives null.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    using rxb2test::InstalledProduct;

    // Where v lies between lo and hi, as 0 to 1. For example, 6 dB between -28 and 18 gives 34 /
    // 46, about 0.739.
    float linear (float v, float lo, float hi) { return (v - lo) / (hi - lo); }
    // The same on a logarithmic scale, so v, lo and hi must be above zero. 2000 between 900 and
    // 10000 gives about 0.332, well below the middle.
    float exponential (float v, float lo, float hi) { return std::log (v / lo) / std::log (hi / lo); }

    struct HostParameter
    {
        const char* name;
        const char* displayName;
        // On the host's scale of 0 to 1. A choice out of n sits at its index divided by n - 1.
        float defaultNormalised;
    };

    // The host's parameters in the host's order, with the normalised defaults worked out from the
    // catalog's plain defaults on the model's curves.
    const HostParameter hostParameters[] = {
        { "power", "Power", 1.0f },
        { "in_level", "In Level", linear (0.0f, -28.0f, 18.0f) },
        { "input_mode", "Input Mode", 1.0f },
        { "dry_left", "Dry Left", 1.0f },
        { "dry_right", "Dry Right", 1.0f },
        { "wet_left", "Wet Left", 0.25f },
        { "wet_right", "Wet Right", 0.25f },
        { "out_level", "Output Level", linear (0.0f, -28.0f, 18.0f) },
        { "age", "Age", 0.5f },
        { "quantize", "Quantize", 0.0f },
        { "regen_power", "Regen Power", 0.0f },
        { "regen_level", "Regen Level", 0.2f },
        { "regen_hicut", "Regen Hi Cut", exponential (5000.0f, 900.0f, 10000.0f) },
        { "regen_tap", "Regen Tap", 1.0f }, // index 3 of 4
        { "regen_stereo_mode", "Regen Stereo Mode", 0.0f },
        { "delay_mode", "Delay Mode", 0.0f },
        { "delay_fixed", "Delay Fixed", 0.0f },
        { "delay_mix", "Delay Mix", 0.0f },
        { "delay_sweep", "Delay Sweep", exponential (1.0f, 0.04f, 10.0f) },
        { "delay_sweep_mode", "Delay Sweep Mode", 0.0f },
        { "tap_assign_1L", "Tap 1L Assign", 0.0f },
        { "tap_power_1L", "Tap 1L ON", 1.0f },
        { "tap_assign_1R", "Tap 1R Assign", 0.0f },
        { "tap_power_1R", "Tap 1R ON", 1.0f },
        { "tap_assign_2L", "Tap 2L Assign", 1.0f },
        { "tap_power_2L", "Tap 2L ON", 1.0f },
        { "tap_assign_2R", "Tap 2R Assign", 1.0f },
        { "tap_power_2R", "Tap 2R ON", 1.0f },
        { "tap_assign_3L", "Tap 3L Assign", 0.0f },
        { "tap_power_3L", "Tap 3L ON", 1.0f },
        { "tap_assign_3R", "Tap 3R Assign", 0.0f },
        { "tap_power_3R", "Tap 3R ON", 1.0f },
        { "tap_assign_4L", "Tap 4L Assign", 1.0f },
        { "tap_power_4L", "Tap 4L ON", 1.0f },
        { "tap_assign_4R", "Tap 4R Assign", 1.0f },
        { "tap_power_4R", "Tap 4R ON", 1.0f },
        { "tap_assign_5L", "Tap 5L Assign", 0.0f },
        { "tap_power_5L", "Tap 5L ON", 1.0f },
        { "tap_assign_5R", "Tap 5R Assign", 0.0f },
        { "tap_power_5R", "Tap 5R ON", 1.0f },
        { "tap_assign_6L", "Tap 6L Assign", 1.0f },
        { "tap_power_6L", "Tap 6L ON", 1.0f },
        { "tap_assign_6R", "Tap 6R Assign", 1.0f },
        { "tap_power_6R", "Tap 6R ON", 1.0f },
        { "delay_synced", "Delay Division", 0.0f },
    };

    // The number is part of a key's identity: the first test below checks that the same name with
    // 1 in front is not the same parameter.
    qx::ParameterKey key (const char* name) { return qx::ParameterKey (0, name); }

    class ProductCore : public ::testing::Test
    {
    protected:
        // Installed before a test body makes its core and removed after the body's locals are
        // gone.
        InstalledProduct product;
    };
}

//==============================================================================
TEST_F (ProductCore, HostSeesTheFortyFiveParametersInOrder)
{
    Core core;
    const auto& parameters = core.getParameters();
    // Both counts are asserted first because the loop indexes the host's list and the table
    // together.
    ASSERT_EQ (parameters.size(), 45);
    ASSERT_EQ ((int) std::size (hostParameters), 45);

    for (int i = 0; i < 45; ++i)
    {
        const auto& expected = hostParameters[i];
        SCOPED_TRACE (expected.name);
        auto* automation = dynamic_cast<FensCore::Automation*> (parameters[i]);
        ASSERT_NE (automation, nullptr);

        EXPECT_EQ (automation->getParameterIndex(), i);
        // The id is the name with "fa" in front, such as "fain_level". The link switches would
        // therefore show up as "falink...", which the last loop looks for.
        EXPECT_EQ (automation->getParameterID(), juce::String ("fa") + expected.name);
        EXPECT_EQ (automation->getName (100), expected.displayName);
        EXPECT_NEAR (automation->getDefaultValue(), expected.defaultNormalised, 1.0e-5f);
        EXPECT_NEAR (automation->getValue(), expected.defaultNormalised, 1.0e-5f);
        EXPECT_TRUE (automation->refersTo (key (expected.name)));
        EXPECT_FALSE (automation->refersTo (qx::ParameterKey (1, expected.name)));
    }

    // The panel-only link switches are no host parameters.
    for (auto* p : parameters)
        EXPECT_FALSE (dynamic_cast<FensCore::Automation*> (p)->getParameterID().startsWith ("falink"));
}

TEST_F (ProductCore, EachHostParameterStartsAtTheValueInitialBinCarried)
{
    // A first instance stores an initial state away from the defaults ...
    {
        // The block ends this core before the next is made, so the values can reach the second one
        // through the file and not through a live object.
        Core first;
        first.setParameterPlainValue (key ("in_level"), 6.0f, false);
        // The second of four choices, which the host sees as 1 / 3.
        first.setParameterIndexValue (key ("regen_tap"), 1);
        first.setParameterBoolValue (key ("regen_power"), true, false);
        first.setParameterPlainValue (key ("regen_hicut"), 2000.0f, false);
        ASSERT_EQ (first.writeStateToFile (first.getInitialStateFile(), {}), juce::String());
    }

    // ... the next one starts there, and the host sees it at once.
    Core core;
    auto* setup = core.currentSetup();
    ASSERT_NE (setup, nullptr);
    EXPECT_NEAR (setup->getParameterPlainValue (key ("in_level")), 6.0f, 1.0e-4f);
    EXPECT_EQ (setup->getParameterIndexValue (key ("regen_tap")), 1);

    const auto& parameters = core.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        SCOPED_TRACE (hostParameters[i].name);
        // Compared for every host parameter, so those that the first instance left at their
        // defaults have to agree as well.
        EXPECT_FLOAT_EQ (parameters[i]->getValue(), setup->getParameterNormalisedValue (key (hostParameters[i].name)));
    }

    // The positions are those of the table above: 1 is "in_level", 10 "regen_power", 12
    // "regen_hicut" and 13 "regen_tap".
    EXPECT_NEAR (parameters[1]->getValue(), linear (6.0f, -28.0f, 18.0f), 1.0e-5f);
    EXPECT_NEAR (parameters[10]->getValue(), 1.0f, 1.0e-6f);
    EXPECT_NEAR (parameters[12]->getValue(), exponential (2000.0f, 900.0f, 10000.0f), 1.0e-4f);
    EXPECT_NEAR (parameters[13]->getValue(), 1.0f / 3.0f, 1.0e-5f);

    // Registration told the host nothing: the defaults stay the catalog's.
    EXPECT_NEAR (parameters[1]->getDefaultValue(), linear (0.0f, -28.0f, 18.0f), 1.0e-5f);
}

TEST_F (ProductCore, AHostValueReachesTheSetup)
{
    Core core;
    auto* inLevel = core.getParameters()[1];
    // -10 dB is (-10 + 28) / 46, about 0.391 on the host's scale.
    inLevel->setValue (linear (-10.0f, -28.0f, 18.0f));
    // The value gets from the host's parameter to the setup through the message loop, so the test
    // runs messages until it arrives; a read straight after setValue() could still give the old
    // one.
    rxb2test::pumpUntil ("in_level at -10 dB in the setup", [&]
                         { return std::abs (core.currentSetup()->getParameterPlainValue (key ("in_level")) + 10.0f) < 1.0e-3f; });
    EXPECT_NEAR (core.currentSetup()->getParameterPlainValue (key ("in_level")), -10.0f, 1.0e-3f);
}

TEST_F (ProductCore, OnlyMonoToMonoMonoToStereoAndStereoToStereoAreAccepted)
{
    struct LayoutCase
    {
        // Zero and -1 are different cases: zero adds a bus without channels, while -1 leaves the
        // list of buses empty.
        int inputs, outputs; // -1: no bus at all
        bool accepted;
    };

    const LayoutCase cases[] = {
        { 1, 1, true },
        { 1, 2, true },
        { 2, 2, true },
        { 2, 1, false },
        { 0, 2, false },
        { -1, 2, false },
        { 2, -1, false },
        { 0, 0, false },
        { 3, 3, false },
        { 2, 3, false },
        { 3, 2, false },
        { 1, 0, false },
        { 6, 6, false },
    };

    Core core;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " in, " + juce::String (c.outputs) + " out");
        juce::AudioProcessor::BusesLayout layout;
        // Discrete sets are not equal to JUCE's mono and stereo sets, so the accepted rows also
        // show that the channel count decides and not the speaker names.
        if (c.inputs >= 0)
            layout.inputBuses.add (juce::AudioChannelSet::discreteChannels (c.inputs));
        if (c.outputs >= 0)
            layout.outputBuses.add (juce::AudioChannelSet::discreteChannels (c.outputs));
        EXPECT_EQ (core.isBusesLayoutSupported (layout), c.accepted);
    }

    // A side bus wider than stereo is refused even beside an accepted main layout.
    juce::AudioProcessor::BusesLayout wide;
    wide.inputBuses.add (juce::AudioChannelSet::stereo());
    wide.inputBuses.add (juce::AudioChannelSet::create5point1());
    wide.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (core.isBusesLayoutSupported (wide));
}

TEST_F (ProductCore, SettingsBusesAndIdentification)
{
    const auto settings = Core::createSettings();
    EXPECT_FALSE (settings.followTransport);
    EXPECT_FALSE (settings.undoAtGestureEnd);
    EXPECT_TRUE (settings.reportLatency);
    EXPECT_EQ (settings.numSpilloverSlots, 4);

    Core core;
    // getBus() gives null for a bus that is not there, so the counts must hold before the lines
    // below use the pointers.
    ASSERT_EQ (core.getBusCount (true), 1);
    ASSERT_EQ (core.getBusCount (false), 1);
    EXPECT_EQ (core.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (core.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (core.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (core.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (core.getBus (true, 0)->isEnabledByDefault());
    EXPECT_EQ (core.getBuildNumber(), 2403);
    EXPECT_EQ (core.getBuildRevision(), "20b43f960*");

    struct AaxCase
    {
        juce::AudioChannelSet in, out;
        bool audioSuite;
        // The second letter tells the real-time form ("c") from AudioSuite ("y"), and the last one
        // tells the layout: "a" mono, "b" mono to stereo, "c" stereo.
        const char* code;
    };
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    const AaxCase cases[] = {
        { mono, mono, false, "jcaa" },
        { mono, stereo, false, "jcab" },
        { stereo, stereo, false, "jcac" },
        { mono, mono, true, "jyaa" },
        { mono, stereo, true, "jyab" },
        { stereo, stereo, true, "jyac" },
    };
    for (const auto& c : cases)
    {
        // Unsigned, so that the shifts below do not depend on a sign bit.
        const auto id = (juce::uint32) core.getAAXPluginIDForMainBusConfig (c.in, c.out, c.audioSuite);
        // Takes the id apart from its highest byte down: 0x6A636161 gives "jcaa". The final zero
        // ends the string for the comparison.
        const char text[] = { (char) (id >> 24), (char) (id >> 16), (char) (id >> 8), (char) id, 0 };
        EXPECT_STREQ (text, c.code);
    }

    // Any other layout gets JUCE's own answer.
    EXPECT_EQ (core.getAAXPluginIDForMainBusConfig (stereo, mono, false),
               core.juce::AudioProcessor::getAAXPluginIDForMainBusConfig (stereo, mono, false));
}

TEST_F (ProductCore, LatencyIsZeroUntilAHostBlockIsNotAMultipleOf32)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr) << qx::getLastLoadError();

    // Rate and block size are set before prepareToPlay(), the order in which JUCE's wrappers
    // prepare a processor.
    core->setRateAndBufferSizeDetails (44100.0, 512);
    core->prepareToPlay (44100.0, 512);
    EXPECT_EQ (core->getLatencySamples(), 0);

    juce::MidiBuffer midi;
    // Each size is a multiple of 32, so no samples are left over and nothing has to be held back.
    for (const int blockSize : { 64, 512, 32 })
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        core->processBlock (buffer, midi);
    }
    rxb2test::drainMessages(); // a report of these blocks would have run by now
    EXPECT_EQ (core->getLatencySamples(), 0);

    // 100 is 3 * 32 + 4. The four samples that do not fill a unit of 32 are what makes the core
    // report a latency.
    juce::AudioBuffer<float> odd (2, 100);
    odd.clear();
    core->processBlock (odd, midi);
    // The new latency is reported through the message loop, not inside processBlock(), so messages
    // have to run before it can be read.
    rxb2test::pumpUntil ("core->getLatencySamples() == 32", [&]
                         { return core->getLatencySamples() == 32; });
    EXPECT_EQ (core->getLatencySamples(), 32);
    core->releaseResources();
}

TEST_F (ProductCore, AllFortyEightValuesAndTheScribblesSurviveTheHostChunk)
{
    // Values away from the defaults for every parameter the effect has.
    std::unique_ptr<juce::AudioProcessor> first (createPluginFilter());
    auto* core = dynamic_cast<Core*> (first.get());
    ASSERT_NE (core, nullptr) << qx::getLastLoadError();

    // The leading colons are needed: inside a test body, plain Setup would find a member function
    // of that name in GoogleTest's own base class.
    auto* setup = dynamic_cast<::Setup*> (core->currentSetup());
    ASSERT_NE (setup, nullptr);
    const juce::StringArray links { "link_dry", "link_wet", "link_tap" };
    juce::StringArray allNames (Core::getHostParameterNames());
    // The links are not host parameters, so they are added to the 45 host names by hand. They go
    // at the end, which keeps the first 45 in the host's order for the last loop.
    allNames.addArray (links);
    ASSERT_EQ (allNames.size(), 48);

    for (int i = 0; i < allNames.size(); ++i)
    {
        // Parameters with states move on by one and wrap, so "regen_tap" goes from 3 to (3 + 1) %
        // 4 = 0. The others move by 0.37 and wrap at 1, so 1.0 becomes 0.37 and 0.25 becomes 0.62.
        // Neither step can land on the value it started from.
        const auto k = qx::ParameterKey (0, allNames[i]);
        const auto numStates = setup->getParameterNumStates (k);
        if (numStates > 1)
            core->setParameterIndexValue (k, (setup->getParameterIndexValue (k) + 1) % numStates);
        else
            core->setParameterNormalisedValue (k, std::fmod (setup->getParameterNormalisedValue (k) + 0.37f, 1.0f), false);
    }
    core->addScribble ("first", { 10, 20 }, 25.5f);
    // The text has characters that XML must escape and the position is negative, two things a
    // careless writer or reader would lose.
    core->addScribble ("second & <third>", { -3, 400 }, 17.0f);
    core->setSetupBpm (97.5f, true);

    // The texts are kept for the comparison after the load, since a text is the form in which a
    // user sees a difference.
    juce::StringArray written;
    for (const auto& name : allNames)
        written.add (setup->getParameterTextValue (qx::ParameterKey (0, name)));

    juce::MemoryBlock chunk;
    core->getStateInformation (chunk);
    ASSERT_GT (chunk.getSize(), 0u);
    // Taken from the first core for a comparison of whole documents at the end, which also covers
    // anything the single checks do not name.
    const auto documentBefore = core->getStateXml (1)->toString();

    std::unique_ptr<juce::AudioProcessor> second (createPluginFilter());
    auto* other = dynamic_cast<Core*> (second.get());
    ASSERT_NE (other, nullptr);
    other->setStateInformation (chunk.getData(), (int) chunk.getSize());

    auto* otherSetup = dynamic_cast<::Setup*> (other->currentSetup());
    for (int i = 0; i < allNames.size(); ++i)
        EXPECT_EQ (otherSetup->getParameterTextValue (qx::ParameterKey (0, allNames[i])), written[i]) << allNames[i];

    ASSERT_EQ (otherSetup->getScribbleIds().size(), 2u);
    const auto* scribble = otherSetup->getScribble (otherSetup->getScribbleIds()[1]);
    // Ids come in the order in which the scribbles were added, so index 1 is the second one.
    ASSERT_NE (scribble, nullptr);
    EXPECT_EQ (scribble->text, "second & <third>");
    EXPECT_EQ (scribble->x, -3);
    EXPECT_EQ (scribble->y, 400);
    EXPECT_EQ (scribble->height, 17.0f);
    EXPECT_EQ (otherSetup->getTempo(), setup->getTempo());
    EXPECT_EQ (other->getStateXml (1)->toString(), documentBefore);

    // The host parameters followed the load.
    for (int i = 0; i < 45; ++i)
        EXPECT_FLOAT_EQ (other->getParameters()[i]->getValue(),
                         setup->getParameterNormalisedValue (qx::ParameterKey (0, allNames[i])))
            << allNames[i];
}

TEST_F (ProductCore, EditorContentIsThePanelWhenEveryContainerIsPresent)
{
    Core core;
    std::unique_ptr<juce::Component> content (core.createEditorContent());
    ASSERT_NE (content, nullptr);
    // The name belongs to the label that takes the panel's place when the graphics cannot be
    // loaded.
    EXPECT_NE (content->getName(), "error message");
}

TEST (ProductEditorContent, IsTheErrorLabelWhenAContainerIsMissingOrDamaged)
{
    struct DamageCase
    {
        const char* label;
        // Gets one container file and spoils it in the way the label says.
        std::function<void (const juce::File&)> damage;
    };

    const DamageCase cases[] = {
        { "missing", [] (const juce::File& f)
          { f.deleteFile(); } },
        { "one byte flipped",
          [] (const juce::File& f)
          {
              juce::MemoryBlock bytes;
              f.loadFileAsData (bytes);
              // Flipping one bit changes the byte whatever it was and keeps the file's length, so
              // a check of the size alone would not notice.
              static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x20;
              f.replaceWithData (bytes.getData(), bytes.getSize());
          } },
        { "one byte added", [] (const juce::File& f)
          { f.appendText (" "); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // A fresh installation for each case: the answers are kept per file.
        InstalledProduct product;
        juce::Array<juce::File> containers;
        product.installed ("assets_box").findChildFiles (containers, juce::File::findFiles, true, "*.box");
        ASSERT_GE (containers.size(), 74);
        // The order of a directory search depends on the file system. Sorting makes the middle
        // container the same file on each run.
        containers.sort();
        // Done before the core is made, so that the first look at the file already finds the
        // damage.
        c.damage (containers[containers.size() / 2]);

        Core core;
        std::unique_ptr<juce::Component> content (core.createEditorContent());
        auto* label = dynamic_cast<juce::Label*> (content.get());
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getName(), "error message");
        EXPECT_EQ (label->getText(), "Error loading graphic resources.\n\nTo fix the issue, please re-install\nFen RXB-2 ver. 1.0.5");

        // Sized to fit its four lines with 40 pixels of border on each side.
        const juce::Font font (20.0f, juce::Font::bold);
        // The text has four lines, counting the empty one after the first sentence, and 80 is the
        // border of 40 above and below.
        EXPECT_EQ (label->getHeight(), (int) std::ceil (4.0f * font.getHeight()) + 80);
        // The second sentence is the widest line, so it sets the width.
        EXPECT_EQ (label->getWidth(), (int) std::ceil (font.getStringWidthFloat ("To fix the issue, please re-install")) + 80);
        EXPECT_EQ (label->getBorderSize(), juce::BorderSize<int> (40));
    }
}

TEST_F (ProductCore, AbSwitchesAndStateLoadsWhileTheAudioThreadRuns)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr) << qx::getLastLoadError();
    core->setRateAndBufferSizeDetails (48000.0, 96);
    core->prepareToPlay (48000.0, 96);

    core->setParameterPlainValue (key ("wet_left"), 90.0f, true);
    core->setParameterBoolValue (key ("regen_power"), true, true);
    juce::MemoryBlock chunk;
    // Saved after both edits, so each load of this chunk brings back "wet_left" at 90.
    core->getStateInformation (chunk);

    // Written by the audio thread and read here, hence atomic. It can only go from true to false,
    // so one bad sample in any block is remembered.
    std::atomic<bool> allFinite { true };
    auto audio = std::make_unique<rxb2test::HostAudioThread> (*core, 7, [&] (const juce::AudioBuffer<float>& buffer)
                                                              {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 96; ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    allFinite = false; });
    // Makes sure that blocks are really running before the first switch or load.
    audio->waitForBlocks (10);

    for (int round = 0; round < 40; ++round)
    {
        // Slots alternate 0, 1, 0, 1 with the round.
        core->selectAbSlot ((juce::uint8) (round & 1));
        // Runs from -10 dB in round 0 to 9 dB in round 19 and then starts again. The load on the
        // next line replaces it, so the edit is there to collide with the audio thread and not to
        // last.
        core->setParameterPlainValue (key ("in_level"), (float) (round % 20) - 10.0f, true);
        core->setStateInformation (chunk.getData(), (int) chunk.getSize());
        core->addScribble ("x", { round, round }, 20.0f);
    }

    audio->waitForBlocks (10);
    // Ends the audio thread before the core is read and released below.
    audio.reset();

    EXPECT_TRUE (allFinite.load());
    // The last load of the chunk decides this value.
    EXPECT_FLOAT_EQ (core->currentSetup()->getParameterPlainValue (key ("wet_left")), 90.0f);
    core->releaseResources();
}

//==============================================================================
namespace
{
    using rxb2test::AppliedDesigns;

    /** A product core and two states it can reach by every kind of load, each with twelve
        scribbles, its own preset and bank names and its own tempo: A, with the default
        parameters, and B, with "age" and "regen_hicut" moved and "power" off. Both are stored
        wherever a kind of load reads from ("default.bin" holds A, "initial.bin" B, bank
        "Bank A" preset A, bank "Bank B" preset B). Setup-only loads leave the power switch as it
        is, as they leave every quiet parameter. */
    class LoadsOfEveryKind : public ::testing::Test
    {
    protected:
        /** One load and the state it leaves ('A' or 'B') when the loads run in table order. */
        struct Load
        {
            const char* name;
            // Holds only for table order, as some loads depend on what the rows before them left.
            char result;
            std::function<void()> run;
        };

        // Builds state A, stores it in each form, then edits it into B and does the same. The
        // order matters: each block of calls stores whatever is live at that moment.
        LoadsOfEveryKind()
        {
            processor.reset (createPluginFilter());
            core = dynamic_cast<Core*> (processor.get());
            // GoogleTest's fatal assertions cannot be used in a constructor, so it stops here with
            // a null core and each test asserts the pointer first.
            if (core == nullptr)
                return;

            core->setRateAndBufferSizeDetails (48000.0, 96);
            core->prepareToPlay (48000.0, 96);

            writeScribbles ("A");
            core->setSetupBpm (100.0f, true);
            EXPECT_TRUE (core->writeStateToFile (core->getDefaultStateFile(), {}).isEmpty());
            // Set after the file is written and before the chunk is taken, so the chunk names this
            // bank and preset as its source.
            core->setPresetSource ("Bank A", "A", {});
            core->getStateInformation (chunkA);
            // Mode 1 is the setup-only form, the one that the "setup-only document" row loads
            // back.
            core->writeStateToMemory (documentA, 1);
            // Must run while A is live, before the edits below, because the designs come from the
            // block that is processed here.
            designsA = designsAfterABlock();

            writeScribbles ("B");
            core->setSetupBpm (140.0f, true);
            core->setParameterPlainValue (key ("age"), 100.0f, true);
            core->setParameterPlainValue (key ("regen_hicut"), 900.0f, true);
            // Off in B, while A has it on. currentState() does not look at it because setup-only
            // loads leave it alone.
            core->setParameterBoolValue (key ("power"), false, true);
            EXPECT_TRUE (core->writeStateToFile (core->getInitialStateFile(), {}).isEmpty());
            core->setPresetSource ("Bank B", "B", {});
            core->getStateInformation (chunkB);
            core->writeStateToMemory (documentB, 1);
            designsB = designsAfterABlock();

            presets = qx::PluginResources::getInstance()->getUserPresetManager();
            // Bank 0 holds A and bank 1 holds B; the preset rows of the table rely on these
            // positions.
            EXPECT_TRUE (presets->insertBank (0, "Bank A", {}));
            EXPECT_TRUE (presets->insertBank (1, "Bank B", {}));
            EXPECT_TRUE (presets->insertPreset (0, 0, "A", 0, &documentA, false));
            EXPECT_TRUE (presets->insertPreset (1, 0, "B", 0, &documentB, false));

            // The hidden A/B slot holds A, the live state is B.
            core->setStateInformation (chunkA.getData(), (int) chunkA.getSize());
            // Copies the live state to the other slot, so A has to be loaded before this line and
            // B after it.
            core->copyStateToOtherSlot();
            core->setStateInformation (chunkB.getData(), (int) chunkB.getSize());

            // The rows build on each other. The first switch finds A in the hidden slot and leaves
            // B behind it, and the second switch brings that B back. Undo returns to the B which
            // was live before the setup-only load. The table can be run again from its end,
            // because its second row puts B into the live slot before the first switch.
            loads = {
                { "host chunk", 'A', [this]
                  { core->setStateInformation (chunkA.getData(), (int) chunkA.getSize()); } },
                { "host chunk", 'B', [this]
                  { core->setStateInformation (chunkB.getData(), (int) chunkB.getSize()); } },
                { "A/B switch", 'A', [this]
                  { core->selectAbSlot (0); } },
                { "preset", 'B', [this]
                  { EXPECT_TRUE (qx::loadPresetIntoCore (*core, *presets, 1, 0).isEmpty()); } },
                { "preset", 'A', [this]
                  { EXPECT_TRUE (qx::loadPresetIntoCore (*core, *presets, 0, 0).isEmpty()); } },
                { "initial state", 'B', [this]
                  { EXPECT_TRUE (core->loadStateFromFile (core->getInitialStateFile(), {}).wasOk()); } },
                { "default state", 'A', [this]
                  { EXPECT_TRUE (core->loadStateFromFile (core->getDefaultStateFile(), {}).wasOk()); } },
                { "A/B switch", 'B', [this]
                  { core->selectAbSlot (1); } },
                { "setup-only document", 'A', [this]
                  {
                      load (documentA, 1);
                      core->pushUndoSnapshot ("Edit", true); // the snapshot an edit leaves
                  } },
                { "undo", 'B', [this]
                  { core->undo(); } },
                { "redo", 'A', [this]
                  { core->redo(); } },
            };
        }

        ~LoadsOfEveryKind() override
        {
            // The core is null when the constructor gave up early.
            if (core != nullptr)
                core->releaseResources();
        }

        /** Replaces the scribbles with twelve named after the state ("A 1" ... "A 12"). */
        void writeScribbles (const juce::String& state)
        {
            // Loops over a copy of the ids, since removing a scribble changes the list they come
            // from.
            for (const auto id : std::vector<int> (core->getCurrentSetup()->getScribbleIds()))
                core->removeScribble (id);
            // Each scribble gets its own text, position and height, from 19 for the first to 30
            // for the twelfth, so two of them cannot be mistaken for each other.
            for (int i = 1; i <= 12; ++i)
                core->addScribble (state + " " + juce::String (i), { 10 * i, 20 * i }, 18.0f + (float) i);
        }

        void load (const juce::MemoryBlock& document, int mode)
        {
            EXPECT_TRUE (core->loadStateFromMemory (document.getData(), (int) document.getSize(), mode).isEmpty());
        }

        // Processes one silent block so that the model applies the live parameters, then reads
        // what it applied. Both happen on the calling thread, so this must not be called while an
        // audio thread is running.
        AppliedDesigns designsAfterABlock()
        {
            juce::AudioBuffer<float> buffer (2, 96);
            buffer.clear();
            juce::MidiBuffer midi;
            core->processBlock (buffer, midi);
            return AppliedDesigns::of (*core->getCurrentSetup());
        }

        /** Which of the two states the current setup holds ('A', 'B' or '?'). */
        char currentState() const
        {
            const auto age = core->currentSetup()->getParameterPlainValue (key ("age"));
            const auto hiCut = core->currentSetup()->getParameterPlainValue (key ("regen_hicut"));
            // 50 and 5000 are the defaults that A keeps. Both values must fit, so a half-loaded
            // state, such as age 100 with 5000 Hz, gives '?'.
            if (std::abs (age - 50.0f) < 1.0e-3f && std::abs (hiCut - 5000.0f) < 0.5f)
                return 'A';
            if (std::abs (age - 100.0f) < 1.0e-3f && std::abs (hiCut - 900.0f) < 0.5f)
                return 'B';
            return '?';
        }

        InstalledProduct product;
        // Owns the object that the core pointer below refers to. It comes after the installation,
        // so it is destroyed before it.
        std::unique_ptr<juce::AudioProcessor> processor;
        Core* core = nullptr;
        qx::PresetManager* presets = nullptr;
        juce::MemoryBlock chunkA, chunkB, documentA, documentB;
        // What a block applies under each state, for comparison with blocks processed during the
        // loads.
        AppliedDesigns designsA, designsB;
        std::vector<Load> loads;
    };
}

TEST_F (LoadsOfEveryKind, EachCompletesWhileAnotherThreadHoldsTheCallbackLock)
{
    ASSERT_NE (core, nullptr) << qx::getLastLoadError();

    // Another thread holds the lock the plug-in wrappers take around every block: a load that
    // took it would not return while it is held.
    rxb2test::Latch held (1), release (1);
    std::thread holder ([&]
                        {
        const juce::ScopedLock sl (core->getCallbackLock());
        held.countDown();
        release.wait(); });
    held.wait();

    // The loads run on a thread that stands in for the message thread, so that this one can
    // give up on them: a load that waits for the lock fails the test by name, and releasing the
    // lock then lets it finish.
    std::vector<char> reached;
    // Set after the last load. The list of reached states is not protected itself, so this thread
    // reads it only after joining the loader.
    std::atomic<bool> finished { false };
    auto* messageManager = juce::MessageManager::getInstance();
    std::thread loader ([&]
                        {
        // JUCE ties its message-thread checks to one thread at a time, so the role moves here for
        // the loads and back to the test's thread after the join.
        messageManager->setCurrentThreadAsMessageThread();
        for (const auto& l : loads)
        {
            l.run();
            // Recorded at once, before the next row replaces the state.
            reached.push_back (currentState());
        }
        finished = true; });

    rxb2test::waitUntil ("every load to complete while another thread holds the callback lock", [&]
                         { return finished.load(); });

    // Let go before either join, or a load stuck on the lock would keep this thread waiting too.
    release.countDown();
    holder.join();
    loader.join();
    messageManager->setCurrentThreadAsMessageThread();

    // The sizes must match before the loop below indexes both lists.
    ASSERT_EQ (reached.size(), loads.size());
    for (size_t i = 0; i < loads.size(); ++i)
        EXPECT_EQ (reached[i], loads[i].result) << loads[i].name;
}

TEST_F (LoadsOfEveryKind, BlocksProcessedMeanwhileRunTheOldOrTheNewStateNeverAMix)
{
    ASSERT_NE (core, nullptr) << qx::getLastLoadError();
    // If both states gave equal designs, a block that mixed them could not be told from a proper
    // one.
    ASSERT_FALSE (designsA == designsB);

    std::atomic<bool> mixed { false };
    auto audio = std::make_unique<rxb2test::HostAudioThread> (*core, 11, [&] (const juce::AudioBuffer<float>&)
                                                              {
        // What the model took at this block's start: all of A or all of B.
        const auto designs = AppliedDesigns::of (*core->getCurrentSetup());
        // A mix would be, for example, the pre low-pass of B beside the regeneration filter of A,
        // which equals neither pair. The callback runs on the thread that processes, as reading
        // the applied designs requires.
        if (! (designs == designsA) && ! (designs == designsB))
            mixed = true; });
    audio->waitForBlocks (4);

    // Fifteen passes over the eleven loads give 165 chances for a block to start in the middle of
    // one.
    for (int round = 0; round < 15; ++round)
    {
        for (const auto& l : loads)
        {
            SCOPED_TRACE (l.name);
            l.run();
            EXPECT_EQ (currentState(), l.result);
        }
    }

    audio->waitForBlocks (4);
    // The audio thread has to end before the flag is final.
    audio.reset();

    EXPECT_FALSE (mixed.load());
}

namespace
{
    /** A state chunk in words, for a failure message: tempo, preset source, power, age, the
        regeneration high cut and the scribbles. */
    juce::String describeChunk (const juce::MemoryBlock& chunk)
    {
        // Unwraps JUCE's binary form of a state. It gives null for data that is not such a state,
        // which still has to produce a readable message.
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (xml == nullptr)
            return "(no state document)";

        juce::String text;
        text << "tempo " << xml->getStringAttribute ("setup_bpm") << ", \"" << xml->getStringAttribute ("source_bank_name")
             << "\" / \"" << xml->getStringAttribute ("source_preset_name") << "\"";

        // An absent element leaves its part out of the text, so an incomplete document can still
        // be described.
        if (auto* effect = xml->getChildByName ("effect"))
            if (auto* list = effect->getChildByName ("parameters"))
                for (auto* p : list->getChildWithTagNameIterator ("parameter"))
                    if (juce::StringArray { "power", "age", "regen_hicut" }.contains (p->getStringAttribute ("name")))
                        text << ", " << p->getStringAttribute ("name") << " " << p->getStringAttribute ("user_value");

        juce::StringArray scribbles;
        if (auto* list = xml->getChildByName ("scribbles"))
            for (auto* s : list->getChildWithTagNameIterator ("scribble"))
                scribbles.add (s->getStringAttribute ("text"));
        return text + ", scribbles " + scribbles.joinIntoString ("|");
    }
}

TEST_F (LoadsOfEveryKind, EverySaveOnAHostThreadIsTheStateBeforeOrAfterAnOperationOfTheMessageThread)
{
    ASSERT_NE (core, nullptr) << qx::getLastLoadError();

    // The message thread's operations: every kind of load, then a scribble typed into key by
    // key, moved, resized, added and removed, as the panel does.
    struct Operation
    {
        juce::String name;
        std::function<void()> run;
    };

    // Eleven loads and eight scribble edits, nineteen operations in all. They run in this order in
    // each round, so the edits start from the A that the last load leaves.
    std::vector<Operation> operations;
    for (const auto& l : loads)
        operations.push_back ({ juce::String (l.name) + " to " + juce::String::charToString (l.result), l.run });

    // Looks the id up when the operation runs and not when the list is built, because each load
    // brings its own scribbles.
    auto firstScribble = [this]
    { return core->getCurrentSetup()->getScribbleIds().front(); };
    auto lastScribble = [this]
    { return core->getCurrentSetup()->getScribbleIds().back(); };

    for (const auto& typed : { "A 1 n", "A 1 no", "A 1 not", "A 1 note" })
        operations.push_back ({ "typing", [=]
                                { core->setScribbleText (firstScribble(), typed); } });
    operations.push_back ({ "moving a scribble", [=]
                            { core->setScribblePosition (firstScribble(), { 300, 40 }); } });
    operations.push_back ({ "resizing a scribble", [=]
                            { core->setScribbleHeight (firstScribble(), 31.0f); } });
    operations.push_back ({ "adding a scribble", [this]
                            { core->addScribble ("added", { 5, 5 }, 20.0f); } });
    operations.push_back ({ "removing a scribble", [=]
                            { core->removeScribble (lastScribble()); } });

    // What a save on the message thread gives after each operation (index 0: before the first).
    constexpr int rounds = 8;
    // 8 * 19 = 152 operations, which gives 153 reference states with the one before the first.
    const auto numOperations = rounds * (int) operations.size();
    // Given its full size up front, so that writing one entry never moves the others while the
    // host thread reads them.
    std::vector<juce::MemoryBlock> stateAfter ((size_t) numOperations + 1);
    core->getStateInformation (stateAfter[0]);

    // Operation n is running while started is n and done is still n - 1. The two are equal between
    // operations.
    std::atomic<int> started { 0 }, done { 0 };
    std::atomic<bool> stop { false }, saverFinished { false };
    // Filled by the host thread alone and read after the join, so it needs no lock. The same holds
    // for the counter below.
    std::vector<std::string> mixed; // the host thread's findings, checked here afterwards
    int numSaves = 0;

    // The host thread saves in a loop. A save that began after operation `from` completed and
    // ended before operation `to` + 1 began must be the state after one of `from` ... `to`.
    std::thread host ([&]
                      {
        struct Save
        {
            int from, to;
            juce::MemoryBlock chunk;
        };
        // Saves whose last possible state has not been recorded yet wait here.
        std::vector<Save> unjudged;

        // Compares the waiting saves with the states they may hold. Unless told to take all, it
        // passes over those that reach beyond the operations completed so far.
        auto judge = [&] (bool all)
        {
            // Entries up to this number are complete, since the counter is raised after the entry
            // has been written.
            const auto known = done.load();

            for (auto it = unjudged.begin(); it != unjudged.end();)
            {
                // If a save began with done at 4 and ended with started at 5, it may be state 4 or
                // 5. While done is still 4, entry 5 may be half written and must not be read.
                if (! all && it->to > known)
                {
                    ++it;
                    continue;
                }

                bool matched = false;
                for (int j = it->from; j <= it->to && ! matched; ++j)
                    matched = it->chunk == stateAfter[(size_t) j];

                // Five findings are enough to explain a failure, and describing more would flood
                // the output.
                if (! matched && mixed.size() < 5)
                    mixed.push_back (("a save between operations " + juce::String (it->from) + " and " + juce::String (it->to)
                                      + " is neither state: " + describeChunk (it->chunk))
                                         .toStdString());

                it = unjudged.erase (it);
            }
        };

        while (! stop.load())
        {
            Save save;
            // Read before the save, with the other counter read after it. In the opposite order
            // the range could miss an operation that ran during the save, and a correct chunk
            // would be called mixed.
            save.from = done.load();
            core->getStateInformation (save.chunk);
            save.to = started.load();
            ++numSaves;
            unjudged.push_back (std::move (save));
            judge (false);
        }

        // The stop flag is set after the last operation is done, so every reference state exists
        // by now and nothing needs to wait.
        judge (true);
        saverFinished = true; });

    for (int n = 1; n <= numOperations; ++n)
    {
        // Raised before the operation starts, so a save that overlaps even its first step counts
        // the new state as possible.
        started = n;
        operations[(size_t) ((n - 1) % (int) operations.size())].run();
        // The reference for this operation: a save on the thread that made the change, when no
        // operation is in progress.
        core->getStateInformation (stateAfter[(size_t) n]);
        done = n;
    }

    stop = true;
    // Messages keep running while the host thread finishes, so a save that needed this thread
    // could still return.
    ASSERT_TRUE (rxb2test::pumpUntil ("the host thread's last save to return", [&]
                                      { return saverFinished.load(); }));
    host.join();

    for (const auto& m : mixed)
        ADD_FAILURE() << m;
    EXPECT_TRUE (mixed.empty());
    // Without at least one save the check above would pass on an empty list.
    EXPECT_GT (numSaves, 0);
    RecordProperty ("saves", numSaves);
}

TEST_F (ProductCore, AHostValueIsInEverySaveOnAHostThreadBeforeAndAfterTheMessageThreadAppliesIt)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    auto* core = dynamic_cast<Core*> (processor.get());
    ASSERT_NE (core, nullptr) << qx::getLastLoadError();
    auto* inLevel = core->getParameters()[1];
    // 18 / 46, about 0.391.
    const auto minus10 = linear (-10.0f, -28.0f, 18.0f);
    core->setDirty (true, true); // so that the host's value changes nothing else

    // In Level's value in a state chunk, in dB.
    auto inLevelOf = [] (const juce::MemoryBlock& chunk)
    {
        // Reads the saved document and not the setup, as the test is about what a host would
        // store.
        auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (xml != nullptr)
            if (auto* effect = xml->getChildByName ("effect"))
                if (auto* list = effect->getChildByName ("parameters"))
                    for (auto* p : list->getChildWithTagNameIterator ("parameter"))
                        if (p->getStringAttribute ("name") == "in_level")
                            return (float) p->getDoubleAttribute ("user_value");
        // Not-a-number fails any EXPECT_NEAR, so a chunk without the parameter cannot pass as a
        // match.
        return std::numeric_limits<float>::quiet_NaN();
    };

    auto saveOnAHostThread = [&]
    {
        juce::MemoryBlock chunk;
        std::thread host ([&]
                          { core->getStateInformation (chunk); });
        // This thread blocks here and runs no messages, so the save has to finish, and has to hold
        // the right value, without the message thread's help.
        host.join();
        return inLevelOf (chunk);
    };

    // Set on the host's thread, still waiting for the message thread ...
    std::thread host ([&]
                      { inLevel->setValue (minus10); });
    // The host's thread has ended but no message has run since, so the setup has not been given
    // the value yet. The save below must find it where it is waiting.
    host.join();
    EXPECT_NEAR (saveOnAHostThread(), -10.0f, 1.0e-3f) << "waiting for the message thread";

    // ... applied there (which publishes nothing new) ...
    ASSERT_TRUE (rxb2test::pumpUntil ("in_level at -10 dB in the setup", [&]
                                      { return std::abs (core->currentSetup()->getParameterPlainValue (key ("in_level")) + 10.0f) < 1.0e-3f; }));
    EXPECT_NEAR (saveOnAHostThread(), -10.0f, 1.0e-3f) << "applied";

    // ... and while the panel holds a gesture on it, when a save leaves the host's value out.
    core->beginParameterGesture (key ("in_level"), true);
    // The setup itself holds -10 dB by now, so the save gives the same value without help from the
    // host's side.
    EXPECT_NEAR (saveOnAHostThread(), -10.0f, 1.0e-3f) << "under an editor gesture";
    // Closes the gesture opened above with the same key, so that it is not left open when the core
    // is destroyed.
    core->endParameterGesture (key ("in_level"), true);
}
