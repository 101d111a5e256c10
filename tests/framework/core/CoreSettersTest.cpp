/*
 * Checks what the core's setters do to the state, the listeners, the host parameter and the undo
 * history. Each test gets a fresh core with one automation for gain and one listener. The test
 * calls the core, and the callbacks append short strings to a log, whose joined text shows both
 * which ones came and in what order. Listeners are registered by address, so a test that adds its
 * own also removes them before they go out of scope.
 */
#include "tests/framework/CoreTestAutomation.h"

#include "tests/common/TestSupport.h"

using namespace coretest;
using qx::ParameterKey;

namespace
{
    // A key made from a name alone stands for effect 0, since TestSetup finds no parameter under
    // another index.
    const ParameterKey gain (names::gain), power (names::power), mode (names::mode), syncKey (names::sync);

    struct Recorder : public qx::PluginCore::Listener
    {
        // Keeps a reference to the log, so recorders that share one show their order among each
        // other; the log has to outlive them.
        explicit Recorder (juce::StringArray& l, const juce::String& n) : log (l), name (n) {}

        void dirtyChanged (qx::PluginCore& core) override
        {
            // Logged before onDirty runs, so the entry stands even if the callback removes this
            // listener.
            log.add (name + ":dirty");
            if (onDirty)
                onDirty (core);
        }

        void presetSourceChanged (qx::PluginCore&) override { log.add (name + ":source"); }
        void bpmChanged (qx::PluginCore&) override { log.add (name + ":bpm"); }
        void undoHistoryChanged (qx::PluginCore&) override { log.add (name + ":undo"); }
        void parameterValueChanged (qx::PluginCore&, const ParameterKey& k) override { log.add (name + ":value:" + k.getParameterName()); }
        void parameterSyncChanged (qx::PluginCore&, const ParameterKey& k) override { log.add (name + ":sync:" + k.getParameterName()); }
        void parameterGestureBegan (qx::PluginCore&, const ParameterKey&) override { log.add (name + ":began"); }
        void parameterGestureEnded (qx::PluginCore&, const ParameterKey&) override { log.add (name + ":ended"); }
        void stateChangeActivityChanged (qx::PluginCore&, bool idle) override { log.add (name + (idle ? ":idle" : ":busy")); }

        juce::StringArray& log;
        juce::String name;
        std::function<void (qx::PluginCore&)> onDirty;
    };

    struct SettersFixture : public ::testing::Test
    {
        SettersFixture()
        {
            automation = new TestAutomation (core, names::gain);
            core.addAutomation (automation);
            core.addListener (&listener);
        }

        // listener is declared after core and so is destroyed first. It has to leave here, or the
        // core would be left holding a dead listener.
        ~SettersFixture() override { core.removeListener (&listener); }

        TestCore core;
        TestAutomation* automation = nullptr;
        // Declared before listener, which binds a reference to it.
        juce::StringArray log;
        Recorder listener { log, "L" };
    };
}

TEST_F (SettersFixture, SettingTheCurrentValueTellsNobody)
{
    const auto current = core.currentSetup()->getParameterNormalisedValue (gain);
    // With false the gesture itself is not announced, so the log can be expected to stay
    // completely empty.
    core.beginParameterGesture (gain, false);
    const auto result = core.setParameterNormalisedValue (gain, current, true);
    core.endParameterGesture (gain, false);

    EXPECT_FALSE (result.changed);
    EXPECT_FALSE (core.isDirty());
    EXPECT_TRUE (log.isEmpty());
    EXPECT_EQ (automation->coreChanges, 0); // refreshes only for changes by default
}

TEST_F (SettersFixture, AChangeDirtiesTheStateAndTellsListenersButNoAutomationOutsideAGesture)
{
    const auto result = core.setParameterNormalisedValue (gain, 0.5f, true);
    EXPECT_TRUE (result.changed);
    EXPECT_TRUE (result.stateChanged);
    EXPECT_TRUE (core.isDirty());
    // The dirty mark is announced before the value, so a listener that hears of the value has
    // already heard that the state is dirty.
    EXPECT_EQ (log.joinIntoString (","), "L:dirty,L:value:gain");
    EXPECT_EQ (automation->coreChanges, 0);

    core.beginParameterGesture (gain, true);
    core.setParameterNormalisedValue (gain, 0.6f, true);
    // The count is 0 after 0.5 outside a gesture, 1 after 0.6 inside one, and still 1 after 0.7
    // once the gesture has ended.
    EXPECT_EQ (automation->coreChanges, 1);
    EXPECT_FLOAT_EQ (automation->getValue(), 0.6f);
    core.endParameterGesture (gain, true);

    core.setParameterNormalisedValue (gain, 0.7f, true);
    EXPECT_EQ (automation->coreChanges, 1);
}

TEST_F (SettersFixture, TheQuietPowerSwitchNeverDirtiesTheState)
{
    core.setParameterBoolValue (power, false, true);
    EXPECT_FALSE (core.isDirty());
    // Quiet holds back the dirty mark, not the value callback.
    EXPECT_EQ (log.joinIntoString (","), "L:value:power");
}

TEST_F (SettersFixture, WithoutNotificationTheStateIsDirtiedSilently)
{
    // The last argument silences the callbacks only; the state still becomes dirty, so an empty
    // log does not mean that nothing changed.
    core.setParameterPlainValue (ParameterKey (names::local), 3.0f, false);
    EXPECT_TRUE (core.isDirty());
    EXPECT_TRUE (log.isEmpty());
}

TEST_F (SettersFixture, HostileValuesAreClampedOrIgnored)
{
    // Values that are not finite are ignored, while finite ones out of range are clamped: 7
    // becomes 1, and -3 on the list becomes 0, which is its first state.
    EXPECT_FALSE (core.setParameterNormalisedValue (gain, std::numeric_limits<float>::quiet_NaN(), true).changed);
    EXPECT_FALSE (core.setParameterPlainValue (gain, std::numeric_limits<float>::infinity(), true).changed);
    core.setParameterNormalisedValue (gain, 7.0f, true);
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (gain), 1.0f);
    core.setParameterNormalisedValue (mode, -3.0f, true);
    EXPECT_EQ (core.currentSetup()->getParameterIndexValue (mode), 0);
    // An unknown key gives an unchanged result rather than a failure.
    EXPECT_FALSE (core.setParameterPlainValue (ParameterKey (0, "missing"), 1.0f, true).changed);
}

TEST_F (SettersFixture, SyncChangesReachTheSyncListeners)
{
    core.setParameterSynced (syncKey, true);
    // Looks for one entry instead of comparing the whole log, so other callbacks may come along
    // with it.
    EXPECT_TRUE (log.contains ("L:sync:sync"));
}

TEST_F (SettersFixture, ListenersAreCalledLastAddedFirstAndMayLeaveDuringACall)
{
    Recorder first (log, "A"), second (log, "B"), third (log, "C");
    // The fixture's own listener steps aside so that the log holds A, B and C alone.
    core.removeListener (&listener);
    core.addListener (&first);
    core.addListener (&second);
    core.addListener (&third);
    core.addListener (&third);                                           // no duplicates
    core.addListener (static_cast<qx::PluginCore::Listener*> (nullptr)); // ignored

    // C leaves and takes B (not yet called) with it.
    third.onDirty = [&] (qx::PluginCore& c)
    { c.removeListener (&third); c.removeListener (&second); };
    core.setDirty (true, true);
    // Calls run from C back to A. C logs and then removes itself and B, so the running round has
    // to leave out B and still reach A.
    EXPECT_EQ (log.joinIntoString (","), "C:dirty,A:dirty");

    log.clear();
    core.setDirty (false, true);
    EXPECT_EQ (log.joinIntoString (","), "A:dirty");
    core.removeListener (&first);
    // Puts back the registration that the fixture's destructor removes.
    core.addListener (&listener);
}

TEST_F (SettersFixture, GesturesTellTheListenersAndAnUnmatchedEndStillPushesUndo)
{
    auto settings = TestCore::defaultSettings();
    settings.undoAtGestureEnd = true;
    // A second core is needed because the fixture's one is built from defaultSettings(), where
    // undo at gesture end is off.
    TestCore undoing (settings);
    juce::StringArray undoLog;
    Recorder r (undoLog, "U");
    undoing.addListener (&r);

    const auto before = undoing.getUndoHistory().getNumSnapshots();
    // No gesture was begun, yet the end takes a snapshot. It is described by the display name
    // "Gain", not the key "gain", and the undo callback comes before the one for the ended
    // gesture.
    undoing.endParameterGesture (gain, true);
    EXPECT_EQ (undoing.getUndoHistory().getNumSnapshots(), before + 1);
    // Snapshots are indexed from 0, so the old count is the index of the new one: with 1 before,
    // the new one sits at index 1.
    EXPECT_EQ (undoing.getUndoHistory().getDescription (before), "Gain");
    EXPECT_EQ (undoLog.joinIntoString (","), "U:undo,U:ended");
    undoing.removeListener (&r);

    core.beginParameterGesture (gain, true);
    EXPECT_TRUE (core.isGestureOpen (gain));
    EXPECT_EQ (automation->getGestureDepth(), 1);
    core.endParameterGesture (gain, true);
    EXPECT_FALSE (core.isGestureOpen (gain));
    EXPECT_EQ (automation->getGestureDepth(), 0);
    // No undo entry between the two, as this core takes no snapshot when a gesture ends.
    EXPECT_EQ (log.joinIntoString (","), "L:began,L:ended");
}

TEST_F (SettersFixture, UnchangedPresetSourceTellsNobody)
{
    core.setPresetSource ("B", "P", "1");
    EXPECT_EQ (log.joinIntoString (","), "L:source");
    log.clear();
    core.setPresetSource ("B", "P", "1");
    EXPECT_TRUE (log.isEmpty());
}

TEST_F (SettersFixture, TheInternalTempoIsNoPartOfThePresetButTheSetupTempoIs)
{
    // The internal tempo leaves the state clean. The setup's tempo, set further down, dirties it,
    // as it is what saveXml() writes out.
    core.setInternalBpm (100.0f, true);
    EXPECT_FALSE (core.isDirty());
    EXPECT_EQ (log.joinIntoString (","), "L:bpm");
    EXPECT_FALSE (core.setBpm (90.0f, true)); // the host owns the tempo

    core.setSetupBpm (80.0f, true);
    EXPECT_TRUE (core.isDirty());
    EXPECT_EQ (core.currentSetup()->getTempo(), 80.0f);

    auto& engine = core.setup()->engine;
    // Source 1 selects the internal tempo of 100 and source 2 the setup's tempo of 80. Both values
    // were stored earlier, while neither source was active.
    core.setBpmSource (1, true);
    EXPECT_EQ (engine.tempo.load(), 100.0f);
    EXPECT_EQ (core.getEffectiveBpm(), 100.0f);
    core.setBpmSource (2, true);
    EXPECT_EQ (core.getEffectiveBpm(), 80.0f);
    // Accepted now that the setup's tempo is the source, where the same call was refused before;
    // the new value reaches the engine at once.
    EXPECT_TRUE (core.setBpm (70.0f, true));
    EXPECT_EQ (engine.tempo.load(), 70.0f);
}

TEST_F (SettersFixture, UndoAndRedoLoadSnapshotsAndAPushAfterUndoDropsTheRest)
{
    // History starts over with A as its one snapshot, holding gain at its default of 1.0. B then
    // holds 0.2 and C holds 0.4.
    core.resetUndoHistory ("A");
    core.setParameterNormalisedValue (gain, 0.2f, true);
    core.pushUndoSnapshot ("B", true);
    core.setParameterNormalisedValue (gain, 0.4f, true);
    core.pushUndoSnapshot ("C", true);

    // Cleared so that the check after undo() proves that loading a snapshot dirties the state.
    core.setDirty (false, true);
    core.undo();
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (gain), 0.2f);
    EXPECT_TRUE (core.isDirty());
    core.undo();
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (gain), 1.0f);
    EXPECT_FALSE (core.canUndo());
    core.undo(); // nothing before A
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (gain), 1.0f);

    core.redo();
    EXPECT_FLOAT_EQ (core.currentSetup()->getParameterNormalisedValue (gain), 0.2f);
    core.undo();

    // The position is back at A with B and C ahead of it. Pushing D drops both, which leaves A and
    // D and nothing to redo.
    core.pushUndoSnapshot ("D", true);
    ASSERT_EQ (core.getUndoHistory().getNumSnapshots(), 2);
    EXPECT_EQ (core.getUndoHistory().getDescription (0), "A");
    EXPECT_EQ (core.getUndoHistory().getDescription (1), "D");
    EXPECT_FALSE (core.canRedo());
}

TEST_F (SettersFixture, AStepControlEventCyclesAListAndTapsSetAFreeTime)
{
    qx::PluginCore::ControlEvent step;
    step.step = true;

    core.dispatchControlEvent (mode, step, true);
    EXPECT_EQ (core.currentSetup()->getParameterIndexValue (mode), 1);
    core.dispatchControlEvent (mode, step, true);
    // The list has three states, so the steps go from 0 to 1, then to 2, and this one wraps round
    // to 0.
    core.dispatchControlEvent (mode, step, true);
    EXPECT_EQ (core.currentSetup()->getParameterIndexValue (mode), 0);

    qx::PluginCore::ControlEvent valued;
    valued.value = 1.0f;
    valued.position = 1.0f;
    // Without step, 1.0 acts on the scale from 0 to 1 and picks the last state, C at index 2.
    // Taken as a plain value it would be B at index 1.
    core.dispatchControlEvent (mode, valued, true);
    EXPECT_EQ (core.currentSetup()->getParameterIndexValue (mode), 2);
}
