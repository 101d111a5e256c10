/*
 * Drives the plugin core from outside and checks what can be observed: the state files on disk,
 * the dirty flag, undo snapshot counts, listener calls and version text. The fixture's product
 * member exists before a test body builds its Core, so files placed through it beforehand decide
 * what the constructor finds. CountingListener turns callbacks into strings, which lets one joined
 * string prove kind, id and order at once. Two tests near the end put recording subclasses in
 * place of the setup and the model to follow advanceTime down from the caller.
 */
#include "tests/product/InstalledProduct.h"
#include "tests/common/ScopedFileSizeLimit.h"

#include "dsp/effect/TEffect.h"
#include "framework/core/PluginResources.h"
#include "framework/core/PluginSetup.h"
#include "framework/core/SetupRunner.h"
#include "framework/state/UndoHistory.h"
#include "product/engine/Core.h"
#include "product/engine/Setup.h"

#include <memory>
#include <vector>

// JUCE's plugin entry point, declared here so the version test can create the processor the way a
// wrapper does. The caller owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
    using rxb2test::InstalledProduct;

    // The first argument is fixed at 0, so the tests tell parameters apart by name alone.
    qx::ParameterKey key (const char* name) { return qx::ParameterKey (0, name); }

    // The error messages compared below carry the full path in double quotes.
    juce::String quoted (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; }

    class FamilyCore : public ::testing::Test
    {
    protected:
        // Googletest makes a new fixture for each test, and this member outlives the cores
        // declared in the test bodies.
        InstalledProduct product;
    };

    /** Counts what the family core tells its listeners; may remove a listener when called. */
    struct CountingListener : public FensCoreListener
    {
        // Records the call before removing anything, so a listener that removes itself still shows
        // up in order. The removal runs inside the core's own notification, which is the case the
        // core has to survive.
        void abSlotChanged (FensCore& core) override
        {
            ++abChanges;
            order.add (name);
            if (toRemove != nullptr)
                core.removeListener (toRemove);
        }
        // Each event is a word and an id, such as "added 7".
        void scribbleAdded (FensCore&, int id) override { events.add ("added " + juce::String (id)); }
        void scribbleRemoved (FensCore&, int id) override { events.add ("removed " + juce::String (id)); }
        void scribbleTextChanged (FensCore&, int id) override { events.add ("text " + juce::String (id)); }
        void scribbleHeightChanged (FensCore&, int id) override { events.add ("height " + juce::String (id)); }
        void scribbleMoved (FensCore&, int id) override { events.add ("moved " + juce::String (id)); }

        juce::String name;
        // A reference, because several listeners append to one array to reveal their relative
        // order; the array must outlive them. The events array, by contrast, belongs to each
        // listener.
        juce::StringArray& order;
        // Stays set after the call, so a later notification asks for the same removal again.
        CountingListener* toRemove = nullptr;
        int abChanges = 0;
        juce::StringArray events;

        CountingListener (const juce::String& n, juce::StringArray& o) : name (n), order (o) {}
    };
}

//==============================================================================
TEST_F (FamilyCore, AMissingInitialStateBecomesACopyOfTheDefaultState)
{
    Core core;
    const auto defaultFile = product.user ("default.bin");
    const auto initialFile = product.user ("initial.bin");
    EXPECT_EQ (core.getDefaultStateFile(), defaultFile);
    EXPECT_EQ (core.getInitialStateFile(), initialFile);

    ASSERT_TRUE (defaultFile.existsAsFile());
    // Rules out the case where two empty files would compare as identical below.
    ASSERT_GT (defaultFile.getSize(), 0);
    EXPECT_TRUE (initialFile.hasIdenticalContentTo (defaultFile));

    // The default state is a setup-only document that reads back.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (defaultFile.loadFileAsData (bytes));
    auto xml = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("setup")) << xml->toString();

    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterPlainValue (key ("in_level")), 0.0f);
    EXPECT_FALSE (core.isDirty());
    // This name shows that the initial file was really loaded; the next test expects an empty name
    // where no load took place.
    EXPECT_EQ (core.currentSetup()->getSourcePresetName(), "Initial Preset");
}

TEST_F (FamilyCore, AnEmptyInitialStateIsNeitherLoadedNorReplaced)
{
    product.userFolder().createDirectory();
    const auto initialFile = product.user ("initial.bin");
    // The empty file has to be there before the core is built, since the constructor is what must
    // leave it alone.
    ASSERT_TRUE (initialFile.create());

    Core core;
    EXPECT_TRUE (initialFile.existsAsFile());
    EXPECT_EQ (initialFile.getSize(), 0);
    EXPECT_GT (product.user ("default.bin").getSize(), 0);
    EXPECT_EQ (core.getParameters().size(), 45);
    // With no state loaded, this is the value the setup has from construction.
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterPlainValue (key ("wet_left")), 25.0f);
    // Never loaded: the source name stays the one the construction cleared.
    EXPECT_EQ (core.currentSetup()->getSourcePresetName(), juce::String());
}

TEST_F (FamilyCore, ADirectoryNamedDefaultBinIsReportedAndConstructionGoesOn)
{
    // A directory under this name keeps the constructor from writing the default state there.
    ASSERT_TRUE (product.user ("default.bin").createDirectory());

    Core core;
    EXPECT_EQ (core.getParameters().size(), 45);
    EXPECT_NE (core.currentSetup(), nullptr);
    // The constructor returns no error, so the same write is repeated directly to see the message.
    EXPECT_EQ (core.writeStateToFile (core.getDefaultStateFile(), {}),
               quoted (product.user ("default.bin")) + " already exists and is a directory");
    EXPECT_TRUE (product.user ("default.bin").isDirectory());
}

TEST_F (FamilyCore, WriteStateToFileReportsEachFailureAndChangesNothingThen)
{
    Core core;
    const auto blocker = product.user ("a file");
    // A plain file cannot be a parent folder, so state.bin below it can never be opened for
    // writing.
    blocker.replaceWithText ("x");

    struct WriteCase
    {
        juce::File file;
        juce::String expected;
    };

    const WriteCase cases[] = {
        { product.userFolder(), quoted (product.userFolder()) + " already exists and is a directory" },
        { blocker.getChildFile ("state.bin"), "Unable to write to " + quoted (blocker.getChildFile ("state.bin")) },
    };

    // A changed value and a set dirty flag give the failing writes something to disturb; a flag
    // cleared too early would show in the loop.
    core.setParameterPlainValue (key ("age"), 80.0f, true);
    core.setDirty (true, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        EXPECT_EQ (core.writeStateToFile (c.file, "id-1"), c.expected);
        EXPECT_TRUE (core.isDirty());
        EXPECT_NE (core.currentSetup()->getSourcePresetId(), "id-1");
    }

    // Success: clean, the source names the initial preset with the id, one undo snapshot.
    const auto target = product.user ("written.bin");
    EXPECT_EQ (core.writeStateToFile (target, "id-2"), juce::String());
    EXPECT_FALSE (core.isDirty());
    EXPECT_EQ (core.currentSetup()->getSourcePresetName(), "Initial Preset");
    EXPECT_EQ (core.currentSetup()->getSourcePresetId(), "id-2");
    EXPECT_EQ (core.currentSetup()->getSourceBankName(), juce::String());
    // The single snapshot is the current state, with nothing before it to go back to, hence
    // canUndo is false.
    EXPECT_EQ (core.getUndoHistory().getNumSnapshots(), 1);
    EXPECT_FALSE (core.canUndo());

    // No temporary file is left beside the target.
    juce::Array<juce::File> leftovers;
    // The wildcard also catches temporary names built around the target's name; the one match
    // allowed is the target itself.
    product.userFolder().findChildFiles (leftovers, juce::File::findFiles, false, "*written*");
    EXPECT_EQ (leftovers.size(), 1);
}

TEST_F (FamilyCore, AFailedWriteLeavesTheOldStateFileWhole)
{
    Core core;
    const auto initialFile = core.getInitialStateFile();
    core.setParameterPlainValue (key ("age"), 80.0f, true);
    // Saves age 80 first, so the old file differs from the state with age 10 that the failing
    // write tries to store.
    ASSERT_EQ (core.writeStateToFile (initialFile, {}), juce::String());

    juce::MemoryBlock before;
    ASSERT_TRUE (initialFile.loadFileAsData (before));
    // The file must be well over the 16 byte limit used below, otherwise the limited write could
    // succeed and prove nothing.
    ASSERT_GT (before.getSize(), 64u);

    core.setParameterPlainValue (key ("age"), 10.0f, true);
    core.setDirty (true, true);
    // Declared outside the block so the message survives it, while the size limit ends with the
    // block, before the files are read and another core is built.
    juce::String error;
    {
        // The disk fills up part way through the write.
        rxb2test::ScopedFileSizeLimit limit (16);
        error = core.writeStateToFile (initialFile, {});
    }

    // A different message from the "Unable to write to" case: here the failure comes during
    // writing, not on opening.
    EXPECT_EQ (error, "An error occurred when writing to " + quoted (initialFile));
    juce::MemoryBlock after;
    ASSERT_TRUE (initialFile.loadFileAsData (after));
    EXPECT_TRUE (after == before);
    EXPECT_TRUE (core.isDirty());

    juce::Array<juce::File> all;
    product.userFolder().findChildFiles (all, juce::File::findFiles, false, "*initial*");
    EXPECT_EQ (all.size(), 1) << "a temporary file was left behind";

    // The next instance starts from the old file.
    Core next;
    // Reading 80 and not 10 proves the old file was used; the tolerance allows for rounding on the
    // way through the file.
    EXPECT_NEAR (next.currentSetup()->getParameterPlainValue (key ("age")), 80.0f, 1.0e-3f);
}

TEST_F (FamilyCore, TwoAbSwitchesReturnToTheFirstStateExactly)
{
    Core core;
    juce::StringArray order;
    CountingListener listener ("one", order);
    core.addListener (&listener);

    // The whole state as text, so a later comparison covers parameters and scribbles together.
    const auto startState = core.getStateXml (0)->toString();
    core.setParameterPlainValue (key ("in_level"), -7.5f, true);
    core.setParameterIndexValue (key ("delay_mode"), 2);
    core.addScribble ("on A", { 5, 6 }, 30.0f);
    const auto editedState = core.getStateXml (0)->toString();
    // Without a real difference between the two states, the comparisons after each switch would
    // pass even if nothing were swapped.
    ASSERT_NE (editedState, startState);
    EXPECT_EQ (core.getAbSlot(), 1);

    core.selectAbSlot (0);
    EXPECT_EQ (core.getAbSlot(), 0);
    EXPECT_EQ (core.getStateXml (0)->toString(), startState); // B holds the start state
    // The processor's own parameter list must follow the switch too, not just the setup behind it.
    EXPECT_FLOAT_EQ (core.getParameters()[1]->getValue(), core.currentSetup()->getParameterNormalisedValue (key ("in_level")));

    core.selectAbSlot (1);
    EXPECT_EQ (core.getAbSlot(), 1);
    EXPECT_EQ (core.getStateXml (0)->toString(), editedState);
    EXPECT_EQ (listener.abChanges, 2);

    // Selecting the slot already shown changes nothing and tells nobody.
    core.selectAbSlot (1);
    EXPECT_EQ (listener.abChanges, 2);
    EXPECT_EQ (core.getStateXml (0)->toString(), editedState);

    // Copying makes both slots equal: a switch then changes no value.
    core.copyStateToOtherSlot();
    // Slot 0 held the start state until the copy, so without it in_level would go back to its
    // starting value instead of staying at -7.5.
    core.selectAbSlot (0);
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterPlainValue (key ("in_level")), -7.5f);
    // The core holds a plain pointer, and the listener is destroyed before the core because it was
    // declared later.
    core.removeListener (&listener);
}

TEST_F (FamilyCore, ListenersAreToldLastFirstAndMayLeaveDuringTheCall)
{
    Core core;
    juce::StringArray order;
    CountingListener a ("a", order), b ("b", order), c ("c", order);
    core.addListener (&a);
    core.addListener (&b);
    core.addListener (&b);                                       // already there: ignored
    // The cast settles the pointer type, as a bare nullptr would fit any addListener overload.
    core.addListener (static_cast<FensCoreListener*> (nullptr)); // ignored
    core.addListener (&c);

    // c removes b while being called: a is still told, b is not.
    c.toRemove = &b;
    // Registered as a, b, c and told from the end: c runs first and removes b, then a follows. A
    // second entry for b could survive one removal and would appear here.
    core.selectAbSlot (0);
    EXPECT_EQ (order.joinIntoString (","), "c,a");

    order.clear();
    c.toRemove = &c; // removes itself
    // Each selection in this test names the slot not shown, since selecting the current one would
    // notify nobody.
    core.selectAbSlot (1);
    EXPECT_EQ (order.joinIntoString (","), "c,a");

    order.clear();
    core.selectAbSlot (0);
    EXPECT_EQ (order.joinIntoString (","), "a");
    core.removeListener (&a);
}

TEST_F (FamilyCore, ScribbleOperationsMarkTheStateAndTellTheListenersOnlyOnAChange)
{
    Core core;
    juce::StringArray order;
    CountingListener listener ("l", order);
    core.addListener (&listener);
    auto* setup = core.getCurrentSetup();
    ASSERT_NE (setup, nullptr);
    ASSERT_FALSE (core.isDirty());
    // A baseline taken after construction, so the last check measures the scribble calls alone.
    const auto snapshots = core.getUndoHistory().getNumSnapshots();

    core.addScribble ("note", { 1, 2 }, 20.0f);
    // The newest scribble's id is at the end of the list.
    const int id = setup->getScribbleIds().back();
    EXPECT_TRUE (core.isDirty());

    // Adding the scribble set the flag; clearing it lets the calls that change nothing prove they
    // leave it clear.
    core.setDirty (false, false);
    core.setScribbleText (id, "note"); // unchanged
    core.setScribbleHeight (id, 20.0f);
    core.setScribblePosition (id, { 1, 2 });
    core.removeScribble (id + 100); // unknown
    EXPECT_FALSE (core.isDirty());

    core.setScribbleText (id, "changed");
    core.setScribbleHeight (id, 21.0f);
    // One changed coordinate, from { 1, 2 } to { 1, 3 }, is enough to count as a move.
    core.setScribblePosition (id, { 1, 3 });
    core.removeScribble (id);
    EXPECT_TRUE (core.isDirty());

    const auto n = juce::String (id);
    // Five events for five real changes. With id 3 the text is "added 3,text 3,height 3,moved
    // 3,removed 3"; a call without effect would add an extra entry.
    EXPECT_EQ (listener.events.joinIntoString (","),
               "added " + n + ",text " + n + ",height " + n + ",moved " + n + ",removed " + n);
    EXPECT_EQ (core.getUndoHistory().getNumSnapshots(), snapshots); // no undo snapshots
    core.removeListener (&listener);
}

TEST_F (FamilyCore, VersionTextNamesTheWrapperTheArchitectureAndTheBuild)
{
#if defined(__x86_64__)
    const juce::String architecture ("Intel 64-bit");
#elif defined(__i386__)
    const juce::String architecture ("Intel 32-bit");
#else
    // The variable is still needed for the code below to compile, although the skip on the next
    // line returns before that code runs.
    const juce::String architecture (juce::SystemStats::getCpuModel());
    GTEST_SKIP() << "architecture text not known for this build";
#endif

    {
        Core core; // not handed to a host: the core's own wrapper type
        EXPECT_EQ (core.getVersionText (false), "1.0.5 (Undefined, " + architecture + ", #2403)");
        // Passing true appends the revision after the build number and changes nothing else.
        EXPECT_EQ (core.getVersionText (true), "1.0.5 (Undefined, " + architecture + ", #2403, 20b43f960*)");
    }

    struct WrapperCase
    {
        juce::AudioProcessor::WrapperType type;
        const char* name;
    };
    // The text is not always the JUCE name: VST reads "VST2", Standalone reads "App", and Unity
    // falls to "Unknown".
    const WrapperCase wrappers[] = {
        { juce::AudioProcessor::wrapperType_VST3, "VST3" },
        { juce::AudioProcessor::wrapperType_VST, "VST2" },
        { juce::AudioProcessor::wrapperType_AudioUnit, "AU" },
        { juce::AudioProcessor::wrapperType_AAX, "AAX" },
        { juce::AudioProcessor::wrapperType_Standalone, "App" },
        { juce::AudioProcessor::wrapperType_Unity, "Unknown" },
    };

    for (const auto& w : wrappers)
    {
        // AudioProcessor picks up the wrapper type while it is being constructed, so this must
        // come before createPluginFilter. Setting it back to Undefined afterwards keeps later
        // processors from inheriting it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (w.type);
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        // The cast gives null for a missing processor as well as for one of another class; the
        // load error is printed to help tell why.
        auto* core = dynamic_cast<Core*> (processor.get());
        ASSERT_NE (core, nullptr) << qx::getLastLoadError();
        EXPECT_EQ (core->getVersionText (false), juce::String ("1.0.5 (") + w.name + ", " + architecture + ", #2403)");
        EXPECT_EQ (core->getVersionText (true), juce::String ("1.0.5 (") + w.name + ", " + architecture + ", #2403, 20b43f960*)");
    }
}

TEST_F (FamilyCore, TheEngineForwarderAdvancesTheCurrentSetupsEngine)
{
    // The product's setup is its own engine; this one notes what reaches it.
    struct TimedSetup : public ::Setup
    {
        // Notes the call, then passes it to the base class so normal behaviour is kept. The
        // leading :: is needed because testing::Test has a member named Setup that would otherwise
        // be found first.
        void advanceTime (int milliseconds) override
        {
            advanced.push_back (milliseconds);
            ::Setup::advanceTime (milliseconds);
        }
        std::vector<int> advanced;
    };

    Core core;
    auto* timed = new TimedSetup();
    // This makes the setup pending; it becomes the current one with the install call that follows.
    // The test keeps a raw pointer for reading and never deletes it.
    core.getRunner()->setPendingSetup (timed, 1);
    core.getRunner()->installPendingSetup (nullptr);
    ASSERT_EQ (core.currentSetup(), timed);

    core.advanceTime (250);
    // A step of zero must be forwarded as well, not dropped as having no effect.
    core.advanceTime (0);
    EXPECT_EQ (timed->advanced, (std::vector<int> { 250, 0 }));
}

TEST (FamilySetup, AdvancingItsTimeAdvancesTheModelItRuns)
{
    // A model that notes the time that reaches it, run by a family setup of its own.
    struct TimedModel : public tw::dsp::TEffect
    {
        // The audio overrides are empty, since time is the one thing this model observes.
        void reset() override {}
        float setParameterNormalised (int, float, bool) override { return 0.0f; }
        void process (tw::dsp::SampleBlock*, const tw::dsp::SampleBlock*, int) override {}
        void advanceTime (int milliseconds) override { advanced.push_back (milliseconds); }
        std::vector<int> advanced;
    };
    struct ModelSetup : public FensSetup
    {
        // Hands the model to the setup, which is how advanceTime on the setup can reach it.
        explicit ModelSetup (tw::dsp::TEffect* model) { adopt (nullptr, model); }
        qx::Parameter* getParameter (const qx::ParameterKey&) override { return nullptr; }
    };

    auto* model = new TimedModel();
    ModelSetup setup (model);
    setup.advanceTime (250);
    setup.advanceTime (0);
    // Read through the raw pointer while the setup is still alive.
    EXPECT_EQ (model->advanced, (std::vector<int> { 250, 0 }));
}

TEST_F (FamilyCore, TheFamilyCoreAloneShowsNoBuildNumber)
{
    // Built with the same settings as Core but as the base class, so any difference in the text
    // comes from what Core adds.
    FensCore core (Core::createSettings());
    EXPECT_EQ (core.getBuildNumber(), 0);
    EXPECT_TRUE (core.getBuildRevision().isEmpty());
    EXPECT_TRUE (core.getVersionText (true).startsWith ("1.0.5 (Undefined, "));
    // Ending in "bit)" means the architecture closes the text: even with true, no number or
    // revision follows it.
    EXPECT_TRUE (core.getVersionText (true).endsWith ("bit)"));
    EXPECT_FALSE (core.getVersionText (true).contains ("#"));
}
