#pragma once

// Fixtures of the editor tests: a core over the framework tests' setup, and a listener that
// records the host gestures and the undo snapshots of every edit.
#include "CoreTestSupport.h"
#include "framework/core/PluginCore.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace editortest
{
    namespace names = coretest::names;

    /** A core whose editor content comes from a function the test sets (the framework's label
        when none). */
    class ContentCore : public coretest::TestCore
    {
    public:
        ContentCore() { setReady(); }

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

    /** Skips a GUI test when there is no display. */
#define EDITORTEST_NEEDS_DISPLAY()                  \
    if (! rxb2test::installNonFatalXErrorHandler()) \
    GTEST_SKIP() << "no display"
}
