/*
 * Checks how a core writes its state as a document and loads it back, from memory, XML, a file or
 * the host. The document mode decides what is carried: 0 is the full state, 1 the setup alone, and
 * 2 an undo snapshot, which has the tempo but neither the dirty flag nor the preset source. Most
 * cases give one core distinct values, take its document and load that into a core, then look at
 * the setup, dirty flag, tempo and undo history. Loads from memory or XML return an error text
 * that is empty on success, and a refused load must leave the core as it was.
 */
#include "tests/framework/CoreTestAutomation.h"

#include "framework/state/UndoHistory.h"
#include "tests/common/TestSupport.h"

#include "framework/core/SetupRunner.h"

#include <random>
#include <thread>

using namespace coretest;
using qx::ParameterKey;

namespace
{
    const ParameterKey gain (names::gain), mode (names::mode), local (names::local), label (names::label), syncKey (names::sync);

    /** A core whose state differs from the defaults in every respect the document carries. */
    void makeDistinct (qx::PluginCore& core)
    {
        // The flag is set last, so it ends up true whatever the calls before it do to it. Because
        // the values differ from the defaults, a load that restores only part of them shows up in
        // a fresh core.
        core.setParameterNormalisedValue (gain, 0.3f, true);
        core.setParameterIndexValue (mode, 2);
        core.setParameterPlainValue (local, -6.5f, true);
        core.setParameterTextValue (label, "hello");
        core.setParameterSynced (syncKey, true);
        core.setPresetSource ("Bank", "Preset", "42");
        core.setInternalBpm (99.0f, true);
        core.setBpmSource (1, true);
        core.setDirty (true, true);
    }

    juce::MemoryBlock chunkOf (qx::PluginCore& core, int documentMode)
    {
        juce::MemoryBlock b;
        core.getStateData (b, documentMode);
        return b;
    }

    /** Everything the core's state consists of, for "nothing changed" checks. */
    juce::String fingerprint (qx::PluginCore& core)
    {
        // Mode 0 carries the most, so a change to the parameters, source, dirty flag or tempo
        // alters the text. The snapshot count is added to show whether a refused load touched the
        // undo history.
        auto xml = core.getStateXml (0);
        return xml->toString() + "|" + juce::String (core.getUndoHistory().getNumSnapshots());
    }
}

TEST (StateDocument, AFullChunkRestoresEveryValueInAnotherInstance)
{
    TestCore a;
    makeDistinct (a);
    juce::MemoryBlock chunk;
    a.getStateInformation (chunk);

    TestCore b;
    b.setStateInformation (chunk.getData(), (int) chunk.getSize()); // applied at once on the message thread

    auto* s = b.currentSetup();
    EXPECT_FLOAT_EQ (s->getParameterNormalisedValue (gain), 0.3f);
    EXPECT_EQ (s->getParameterIndexValue (mode), 2);
    EXPECT_FLOAT_EQ (s->getParameterPlainValue (local), -6.5f);
    EXPECT_EQ (s->getParameterTextValue (label), "hello");
    EXPECT_TRUE (s->isParameterSynced (syncKey));
    EXPECT_EQ (s->getSourceBankName(), "Bank");
    EXPECT_EQ (s->getSourcePresetName(), "Preset");
    EXPECT_EQ (s->getSourcePresetId(), "42");
    EXPECT_TRUE (b.isDirty());
    EXPECT_EQ (b.getInternalBpm(), 99.0f);
    EXPECT_EQ (b.getBpmSource(), 1);
    // The host's entry point takes no mode, and the load it starts uses the full one.
    EXPECT_EQ (b.lastStateLoadedMode, 0);
    // A load from the host leaves exactly one snapshot, the loaded state. The assertion stops the
    // test before getDescription could be asked for an entry that is not there.
    ASSERT_EQ (b.getUndoHistory().getNumSnapshots(), 1);
    EXPECT_EQ (b.getUndoHistory().getDescription (0), "State loaded from host");
    // Comparing the whole documents also covers values that have no expectation of their own
    // above.
    EXPECT_EQ (b.getStateXml (0)->toString(), a.getStateXml (0)->toString());

    // The engine got the loaded values too.
    EXPECT_FLOAT_EQ (dynamic_cast<TestSetup*> (s)->engine.gain, 0.3f);
}

TEST (StateDocument, EachModeWritesItsOwnAttributes)
{
    TestCore core;
    makeDistinct (core);

    struct Case
    {
        int mode;
        bool source;
        bool tempo;
    };
    // The dirty flag goes with the preset source, not with the tempo: mode 2 writes the tempo but
    // no setup_dirty.
    const Case cases[] = { { 0, true, true }, { 1, false, false }, { 2, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        auto xml = core.getStateXml (c.mode);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("setup"));
        EXPECT_NE (xml->getChildByName ("effect"), nullptr);

        for (auto* name : { "setup_dirty", "source_bank_name", "source_preset_name", "source_preset_id" })
            EXPECT_EQ (xml->hasAttribute (name), c.source) << name;

        EXPECT_EQ (xml->hasAttribute ("core_bpm"), c.tempo);
        EXPECT_EQ (xml->hasAttribute ("bpm_source"), c.tempo);

        if (c.tempo)
        {
            EXPECT_EQ (xml->getDoubleAttribute ("core_bpm"), 99.0);
            EXPECT_EQ (xml->getIntAttribute ("bpm_source"), 1);
        }

        // The binary form reads back to the same document.
        const auto chunk = chunkOf (core, c.mode);
        // JUCE's own reader is used here, so the chunk has to keep JUCE's standard binary XML
        // layout. Passing false to isEquivalentTo makes the order of the attributes count too.
        auto back = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        ASSERT_NE (back, nullptr);
        EXPECT_TRUE (back->isEquivalentTo (xml.get(), false));
    }
}

TEST (StateDocument, ASetupOnlyLoadLeavesDirtyFlagSourceAndTempoAlone)
{
    TestCore source;
    source.setParameterNormalisedValue (gain, 0.7f, true);
    const auto chunk = chunkOf (source, 1);

    TestCore core;
    makeDistinct (core);
    // Unlike a load from the host, a setup-only load must not reset the history, so the count is
    // taken first and compared afterwards.
    const auto undoCount = core.getUndoHistory().getNumSnapshots();

    EXPECT_TRUE (core.loadStateFromMemory (chunk.getData(), (int) chunk.getSize(), 1).isEmpty());
    // The gain moves from 0.3 to 0.7, which proves that the load took effect. Without it, the
    // unchanged values below would also fit a load that did nothing.
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (gain), 0.7f);
    EXPECT_TRUE (core.isDirty());
    EXPECT_EQ (core.currentSetup()->getSourcePresetName(), "Preset");
    EXPECT_EQ (core.getInternalBpm(), 99.0f);
    EXPECT_EQ (core.getBpmSource(), 1);
    EXPECT_EQ (core.getUndoHistory().getNumSnapshots(), undoCount);
    EXPECT_EQ (core.lastStateLoadedMode, 1);
}

TEST (StateDocument, AnUndoSnapshotLoadMarksTheStateDirtyAndRestoresTheTempo)
{
    TestCore core;
    makeDistinct (core);
    auto snapshot = core.getStateXml (2);
    // Flag and tempo are moved away from the snapshot's state, so the expectations below can only
    // be met by the load. As mode 2 stores no dirty flag, the flag must be raised by the load
    // itself and not read from the document.
    core.setDirty (false, true);
    core.setInternalBpm (130.0f, true);

    EXPECT_TRUE (core.loadStateXml (*snapshot, 2).isEmpty());
    EXPECT_TRUE (core.isDirty());
    EXPECT_EQ (core.getInternalBpm(), 99.0f);
}

TEST (StateDocument, AnInPlaceLoadHoldsTheCallbackLockUnlessTheCoreLetsGoOfIt)
{
    // A setup that asks another thread, during its load, whether the callback lock is free.
    struct LockProbingSetup : public TestSetup
    {
        // Probes the lock before handing over to the normal load, so the answer describes the
        // moment at which the core enters the setup's load.
        void loadXml (juce::String& error, const juce::XmlElement& xml, int documentMode) override
        {
            // A juce::CriticalSection can be entered again by the thread that holds it, so
            // tryEnter on the loading thread would succeed even with the lock held. Only another
            // thread gets a true answer.
            std::thread probe ([this]
                               {
                heldDuringLoad = ! lock->tryEnter();
                // A lock that was obtained must be released on this same thread. Otherwise it
                // would stay locked after the thread ends, and the next load that takes it would
                // wait forever.
                if (! heldDuringLoad)
                    lock->exit(); });
            // Joining makes the probe's write to heldDuringLoad visible here and ends the thread
            // before the load goes on.
            probe.join();
            TestSetup::loadXml (error, xml, documentMode);
        }

        const juce::CriticalSection* lock = nullptr;
        bool heldDuringLoad = false;
    };

    for (const bool lockDisabled : { false, true })
    {
        SCOPED_TRACE (lockDisabled ? "state-load lock disabled" : "the framework's default");
        TestCore core;
        if (lockDisabled)
            core.disableStateLoadLock();

        auto* setup = new LockProbingSetup();
        // The probe uses this pointer without a null check, so it is set before the setup is
        // installed and can be loaded.
        setup->lock = &core.getCallbackLock();
        // Making the setup pending and then installing it replaces the one the core started with,
        // so the loads below reach the probing loadXml. All three modes load into this same
        // object, which is why the raw pointer can be read after each of them.
        core.getRunner()->setPendingSetup (setup, 1);
        core.getRunner()->installPendingSetup (nullptr);

        for (const int documentMode : { 0, 1, 2 })
        {
            SCOPED_TRACE (documentMode);
            const auto document = chunkOf (core, documentMode);
            // If the load never reached loadXml, the flag would keep this value and the
            // expectation would fail.
            setup->heldDuringLoad = lockDisabled; // the opposite of what the load must find
            EXPECT_TRUE (core.loadStateFromMemory (document.getData(), (int) document.getSize(), documentMode).isEmpty());
            EXPECT_EQ (setup->heldDuringLoad, ! lockDisabled);
        }
    }
}

TEST (StateDocument, OlderAttributeNamesLoadAndOddTempoValuesAreMended)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        bool dirty;
        const char* preset;
        const char* id;
        float bpm;
        int source;
    };
    // Each row edits a document that starts without dirty flag, source or tempo. Older names are
    // read when the current ones are missing, and a current name wins even when its value is 0, as
    // setup_dirty does over _statedirty. A tempo source of 5 becomes 0 while 2 is kept, and the
    // tempo stored beside the bad source still loads. A tempo of nan or -5 ends at 120, the same
    // as in the rows that have no core_bpm.
    const Case cases[] = {
        { "older names", [] (juce::XmlElement& x)
          { x.setAttribute ("_statedirty", 1); x.setAttribute ("_statename", "A"); x.setAttribute ("_stateId", "7"); },
          true, "A", "7", 120.0f, 0 },
        { "current names win", [] (juce::XmlElement& x)
          { x.setAttribute ("_statename", "A"); x.setAttribute ("source_preset_name", "B");
                                                           x.setAttribute ("setup_dirty", 0); x.setAttribute ("_statedirty", 1); },
          false, "B", "", 120.0f, 0 },
        { "unknown tempo source", [] (juce::XmlElement& x)
          { x.setAttribute ("bpm_source", 5); x.setAttribute ("core_bpm", 90.0); },
          false, "", "", 90.0f, 0 },
        { "setup tempo source", [] (juce::XmlElement& x)
          { x.setAttribute ("bpm_source", 2); },
          false, "", "", 120.0f, 2 },
        { "tempo not a number", [] (juce::XmlElement& x)
          { x.setAttribute ("core_bpm", "nan"); },
          false, "", "", 120.0f, 0 },
        { "negative tempo", [] (juce::XmlElement& x)
          { x.setAttribute ("core_bpm", -5.0); },
          false, "", "", 120.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestCore core;
        auto xml = core.getStateXml (1); // no current names unless the case adds them
        c.edit (*xml);

        // Loading a mode 1 document as mode 0 makes the core look for the attributes that the case
        // added.
        EXPECT_TRUE (core.loadStateXml (*xml, 0).isEmpty());
        EXPECT_EQ (core.isDirty(), c.dirty);
        EXPECT_EQ (core.currentSetup()->getSourcePresetName(), c.preset);
        EXPECT_EQ (core.currentSetup()->getSourcePresetId(), c.id);
        EXPECT_EQ (core.getInternalBpm(), c.bpm);
        EXPECT_EQ (core.getBpmSource(), c.source);
    }
}

TEST (StateDocument, HostileChunksAreRefusedAndChangeNothing)
{
    TestCore donor;
    makeDistinct (donor);
    const auto valid = chunkOf (donor, 0);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> cases;

    // Every length up to 64 is tried, then every seventh: 64, 71, 78. The loop starts at 1 because
    // an empty chunk is not an error, and it stops two bytes short of the full size because a
    // chunk that lacks only its closing zero still holds the complete text.
    for (size_t n = 1; n + 1 < valid.getSize(); n += (n < 64 ? 1 : 7))
        cases.push_back ({ "truncated to " + juce::String ((int) n), juce::MemoryBlock (valid.getData(), n) });

    // The fixed seed gives the same junk on every run, so a failing case can be repeated.
    std::mt19937 random (99);
    for (int i = 0; i < 20; ++i)
    {
        juce::MemoryBlock junk;
        const auto size = 1 + random() % 400;
        for (size_t k = 0; k < size; ++k)
        {
            const auto byte = (char) (random() & 0xff);
            junk.append (&byte, 1);
        }
        cases.push_back ({ "random bytes " + juce::String (i), junk });
    }

    {
        auto b = valid;
        // The XOR flips four bits, so the byte is sure to differ from the right one whatever that
        // is.
        static_cast<char*> (b.getData())[0] ^= 0x55;
        cases.push_back ({ "wrong magic", b });
    }
    {
        auto b = valid;
        juce::ByteOrder::littleEndianInt (b.getData()); // layout: magic, length, text, zero
        // As a signed 32-bit number this is still positive, but adding 16 to it would overflow. It
        // also claims about 2 GB of text in a small chunk, so the reader has to hold the length
        // against the real size.
        const juce::uint32 huge = 0x7ffffff0;
        memcpy (static_cast<char*> (b.getData()) + 4, &huge, 4);
        cases.push_back ({ "huge declared length", b });
    }

    // Wraps a text in the binary layout by hand, so documents that the core would never write can
    // be tried. The length counts UTF-8 bytes without the closing zero.
    auto binaryOf = [] (const juce::String& text)
    {
        juce::MemoryBlock b;
        const juce::uint32 magic = 0x21324356, length = (juce::uint32) text.getNumBytesAsUTF8();
        b.append (&magic, 4);
        b.append (&length, 4);
        b.append (text.toRawUTF8(), length);
        b.append ("", 1);
        return b;
    };

    // A reader that calls itself for each level would go 20,000 calls deep here, so the chunk must
    // be refused before the stack runs out.
    cases.push_back ({ "deep nesting", binaryOf (juce::String::repeatedString ("<a>", 20000) + juce::String::repeatedString ("</a>", 20000)) });
    cases.push_back ({ "entity expansion", binaryOf ("<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\">]><setup a=\"&x;\"/>") });
    // The attributes in this case and the next would change the dirty flag and preset name. They
    // expose a load that applies them before it has checked the tag and found the effect.
    cases.push_back ({ "wrong tag", binaryOf ("<notasetup setup_dirty=\"1\" source_preset_name=\"evil\"/>") });
    cases.push_back ({ "no effect", binaryOf ("<setup setup_dirty=\"1\" source_preset_name=\"evil\"/>") });
    {
        // Only the effect id is wrong here and the rest is a full set of distinct values, so
        // applying anything before the id is compared would change the fingerprint.
        auto xml = donor.getStateXml (0);
        xml->getChildByName ("effect")->setAttribute ("id", "SOMETHING_ELSE");
        xml->setAttribute ("source_preset_name", "evil");
        cases.push_back ({ "wrong effect id", binaryOf (xml->toString (juce::XmlElement::TextFormat().withoutHeader())) });
    }

    for (const auto& [name, chunk] : cases)
    {
        SCOPED_TRACE (name);
        TestCore core;
        // A new core for each chunk keeps one case from hiding or causing a change in another.
        const auto before = fingerprint (core);
        const auto error = core.loadStateFromMemory (chunk.getData(), (int) chunk.getSize(), 0);

        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_EQ (fingerprint (core), before);
        EXPECT_FALSE (core.isDirty());
    }

    // An empty chunk is no load at all.
    TestCore core;
    EXPECT_TRUE (core.loadStateFromMemory (nullptr, 0, 0).isEmpty());
}

TEST (StateDocument, ValuesOutsideTheirRangeLoadAsFiniteValues)
{
    struct Case
    {
        const char* name;
        const char* value;
    };
    const Case cases[] = { { "not a number", "nan" }, { "infinite", "inf" }, { "far too large", "1e30" }, { "negative", "-5" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestCore core;
        auto xml = core.getStateXml (0);
        // The iterator hands out pointers into the document, so setting the attribute edits xml
        // itself. Only the gain is changed.
        for (auto* p : xml->getChildByName ("effect")->getChildByName ("parameters")->getChildIterator())
            if (p->getStringAttribute ("name") == names::gain)
                p->setAttribute ("user_value", c.value);

        (void) core.loadStateXml (*xml, 0);
        // Whether the load is accepted is left open. The value only has to be finite, in the setup
        // and in the engine's own copy, and nothing here demands that it lies between 0 and 1.
        const auto n = core.currentSetup()->getParameterNormalisedValue (gain);
        EXPECT_TRUE (std::isfinite (n));
        EXPECT_TRUE (std::isfinite (dynamic_cast<TestSetup*> (core.currentSetup())->engine.gain));
    }
}

TEST (StateDocument, StateFilesReportEveryFailureAndChangeNothing)
{
    rxb2test::TempFolder folder;
    const auto empty = folder / "empty.bin";
    empty.create();
    const auto damaged = folder / "damaged.bin";
    damaged.replaceWithText ("not a state");

    struct Case
    {
        const char* name;
        juce::File file;
        juce::String expected;
    };
    const Case cases[] = {
        { "folder", folder.get(), "Cannot load from \"" + folder.get().getFullPathName() + "\" because it is a directory" },
        { "missing", folder / "missing.bin", "Cannot load from \"" + (folder / "missing.bin").getFullPathName() + "\" because it does not exist" },
        { "empty", empty, "Cannot load from \"" + empty.getFullPathName() + "\" because it is empty" },
        { "damaged", damaged, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestCore core;
        // A successful file load clears the dirty flag, so starting with it set shows whether a
        // failed one cleared it too early.
        core.setDirty (true, true);
        const auto before = fingerprint (core);

        const auto result = core.loadStateFromFile (c.file, "id-1");
        EXPECT_TRUE (result.failed());
        if (c.expected.isNotEmpty())
            EXPECT_EQ (result.getErrorMessage(), c.expected);
        else
            EXPECT_TRUE (result.getErrorMessage().startsWith ("Cannot load from \"" + c.file.getFullPathName() + "\": "));

        EXPECT_EQ (fingerprint (core), before);
        EXPECT_TRUE (core.isDirty());
    }
}

TEST (StateDocument, AStateFileBecomesTheCleanInitialPreset)
{
    rxb2test::TempFolder folder;
    TestCore source;
    source.setParameterNormalisedValue (gain, 0.2f, true);
    const auto file = folder / "initial.bin";
    // The data comes from one chunk and the size from another, so this relies on both being
    // equally long. The two temporaries live until replaceWithData has returned.
    file.replaceWithData (chunkOf (source, 1).getData(), chunkOf (source, 1).getSize());

    TestCore core;
    // The flag, source and snapshot set here are leftovers that the load has to replace. The file
    // is a mode 1 document without source or dirty flag, so the name "Initial Preset", the empty
    // bank and the clean state come from loadStateFromFile, and the id from its second argument.
    core.setDirty (true, true);
    core.setPresetSource ("Bank", "Old", "1");
    core.pushUndoSnapshot ("edit", true);

    ASSERT_TRUE (core.loadStateFromFile (file, "id-9").wasOk());
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (gain), 0.2f);
    EXPECT_FALSE (core.isDirty());
    EXPECT_EQ (core.currentSetup()->getSourceBankName(), "");
    EXPECT_EQ (core.currentSetup()->getSourcePresetName(), "Initial Preset");
    EXPECT_EQ (core.currentSetup()->getSourcePresetId(), "id-9");
    // The history starts afresh: the "edit" snapshot is gone and the loaded state is the only
    // entry.
    ASSERT_EQ (core.getUndoHistory().getNumSnapshots(), 1);
    EXPECT_EQ (core.getUndoHistory().getDescription (0), "Initial Preset");
}

TEST (StateDocument, EveryLoadRefreshesTheHostParametersInsideCountedGestures)
{
    TestCore core;
    auto* automation = new TestAutomation (core, names::gain);
    core.addAutomation (automation);
    HostRecorder host;
    core.addListener (&host);

    // The core gets its own current state back, so no value differs, yet the host parameter must
    // still be refreshed once and inside a complete gesture.
    auto same = core.getStateXml (1);
    core.loadStateXml (*same, 1);
    EXPECT_EQ (automation->refreshes, 1);
    EXPECT_EQ (host.events.joinIntoString (","), "begin,value,end");

    // With an editor gesture open, a load does not close the host's gesture under the user.
    host.events.clear();
    // Gestures are counted, so the load's begin and end nest inside this one: the depth is back at
    // 1 after the load, and the host sees no end until the editor's gesture closes and the depth
    // reaches 0.
    core.beginParameterGesture (gain, true);
    core.loadStateXml (*same, 1);
    EXPECT_EQ (automation->getGestureDepth(), 1);
    EXPECT_FALSE (host.events.contains ("end"));
    core.endParameterGesture (gain, true);
    EXPECT_EQ (host.events[host.events.size() - 1], "end");
    EXPECT_EQ (automation->getGestureDepth(), 0);

    // host is declared after core and so is destroyed first, which would leave the core with a
    // dangling listener.
    core.removeListener (&host);
}
