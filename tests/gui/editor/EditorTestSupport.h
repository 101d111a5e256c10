#pragma once

// Fixtures of the editor tests: a core over the framework tests' setup, and a listener that
// records the host gestures and the undo snapshots of every edit.
#include "CoreTestSupport.h"
#include "framework/core/PluginCore.h"
#include "framework/parameters/ParameterFactories.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace editortest
{
    namespace names = coretest::names;

    /** The framework tests' setup with the parameters the widget tests need beside its own. */
    namespace extra
    {
        inline const char* const steps = "steps";   // discrete, 5 states
        inline const char* const four = "four";     // discrete, 4 states
        inline const char* const twoWay = "twoWay"; // discrete, 2 states
        inline const char* const flag = "flag";     // bool, off
        inline const char* const level = "level";   // plain float
        inline const char* const level2 = "level2"; // plain float
        inline const char* const mix = "mix";       // engine continuous, engine index 20
        inline const char* const time = "time";     // engine continuous in "s", engine index 21
        inline const char* const rate = "rate";     // engine continuous in "Hz", engine index 22
        inline const char* const amount = "amount"; // engine continuous in "%", engine index 23
    }

    struct EditorSetup : public coretest::TestSetup
    {
        EditorSetup()
        {
            effect.addParameter (qx::createDiscreteParameter (-1, extra::steps, "Steps", 0, { "1", "2", "3", "4", "5" }, {}));
            effect.addParameter (qx::createDiscreteParameter (-1, extra::four, "Four", 0, { "A", "B", "C", "D" }, {}));
            effect.addParameter (qx::createDiscreteParameter (-1, extra::twoWay, "Two way", 0, { "Left", "Right" }, {}));
            effect.addParameter (qx::createBoolParameter (extra::flag, "Flag", false, "Off", "On", {}));
            effect.addParameter (qx::createFloatParameter (-1, extra::level, "Level", "dB", 0.0f, {}));
            effect.addParameter (qx::createFloatParameter (-1, extra::level2, "Level 2", "dB", 0.0f, {}));
            effect.addParameter (qx::createEngineContinuousParameter (extra::mix, "Mix", 20, 0.5f, "", {}));
            effect.addParameter (qx::createEngineContinuousParameter (extra::time, "Time", 21, 0.1f, "s", {}));
            effect.addParameter (qx::createEngineContinuousParameter (extra::rate, "Rate", 22, 0.1f, "Hz", {}));
            effect.addParameter (qx::createEngineContinuousParameter (extra::amount, "Amount", 23, 0.1f, "%", {}));
        }
    };

    /** Makes every setup of the test binary an EditorSetup (before the core is built). */
    struct EditorSetupFactory
    {
        EditorSetupFactory()
        {
            coretest::Factories::makeSetup = []
            { return new EditorSetup(); };
        }
    };

    /** A core whose editor content comes from a function the test sets (the framework's label
        when none). */
    class ContentCore : private EditorSetupFactory,
                        public coretest::TestCore
    {
    public:
        ContentCore() { setReady(); }

        qx::PluginSetup& current() { return *currentSetup(); }

        juce::Component* createEditorContent() override
        {
            return makeContent ? makeContent (*this) : coretest::TestCore::createEditorContent();
        }

        std::function<juce::Component*(ContentCore&)> makeContent;
    };

    /** Records what the core tells its listeners about gestures and values. */
    struct GestureRecorder : public qx::PluginCore::Listener
    {
        explicit GestureRecorder (qx::PluginCore& c) : core (c) { core.addListener (this); }
        ~GestureRecorder() override { core.removeListener (this); }

        void parameterGestureBegan (qx::PluginCore&, const qx::ParameterKey& key) override { began.push_back (key.getParameterName()); }
        void parameterGestureEnded (qx::PluginCore&, const qx::ParameterKey& key) override { ended.push_back (key.getParameterName()); }
        void parameterValueChanged (qx::PluginCore&, const qx::ParameterKey& key) override { changed.push_back (key.getParameterName()); }

        qx::PluginCore& core;
        std::vector<juce::String> began, ended, changed;
    };

    /** The descriptions of the undo snapshots pushed after `from` snapshots. */
    inline juce::StringArray snapshotsSince (qx::PluginCore& core, int from)
    {
        juce::StringArray result;
        auto& history = core.getUndoHistory();

        for (int i = from; i < history.getNumSnapshots(); ++i)
            result.add (history.getDescription (i));

        return result;
    }

    /** A top-level window holding one widget, and mouse input sent through its peer as the
        windowing system would send it. */
    class TestWindow
    {
    public:
        explicit TestWindow (juce::Component& child, int width = 200, int height = 40)
        {
            top.setSize (width, height);
            child.setBounds (0, 0, width, height);
            top.addAndMakeVisible (child);
            top.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            top.setVisible (true);
        }

        ~TestWindow()
        {
            top.removeAllChildren();
            top.removeFromDesktop();
        }

        juce::ComponentPeer* peer() const { return top.getPeer(); }

        void move (juce::Point<float> p) { send (p, {}); }
        void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            time += 1000; // never a double click
            send (p, {});
            send (p, mods);
        }
        void drag (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) { send (p, mods); }
        void release (juce::Point<float> p) { send (p, {}); }
        void click (juce::Point<float> p)
        {
            press (p);
            release (p);
        }
        void wheel (juce::Point<float> p, float deltaY)
        {
            juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
            time += 20;
            peer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, time, details);
        }
        /** Leaves the window altogether. */
        void leave() { send ({ -50.0f, -50.0f }, {}); }

        juce::Component top;

    private:
        void send (juce::Point<float> p, juce::ModifierKeys mods)
        {
            time += 20;
            peer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, mods,
                                      juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        }

        juce::int64 time = juce::Time::currentTimeMillis();
    };

    /** Skips a GUI test when there is no display. */
#define EDITORTEST_NEEDS_DISPLAY()                  \
    if (! rxb2test::installNonFatalXErrorHandler()) \
    GTEST_SKIP() << "no display"
}
