#pragma once

// What the module tests share: the installation in temp folders and the pacing of synthetic input.
#include "PluginTestHost.h"
#include "tests/common/DisplayPointer.h"
#include "tests/common/TestSupport.h"

#include <functional>

#include <gtest/gtest.h>

namespace rxb2test
{
    /** Runs the message loop until `done` or until about `milliseconds` have passed. Synthetic
        pointer input reaches the plug-in's window, which its own copy of JUCE serves: the host
        has no event that says the plug-in has handled it, so the tests that drive the pointer
        pace their input by time. What they check is what the host is told. */
    inline bool waitWithin (const std::function<bool()>& done, int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        for (;;)
        {
            if (done())
                return true;
            if (juce::Time::getMillisecondCounterHiRes() >= end)
                return false;
            rxb2test::runMessageLoopFor (2);
        }
    }

    /** A message of the preset check may stand in front of a panel that has just opened (the
        plug-in places it from its own window's origin, at the screen's top left): Return
        answers it. */
    inline void answerPresetCheckMessage (Pointer& pointer)
    {
        for (int i = 0; i < 3; ++i)
        {
            pointer.moveTo ({ 10, 60 });
            pointer.typeKey (0xff0d); // XK_Return
            runMessageLoopFor (150);
        }
    }

    /** A left click at the screen position, paced as the plug-in's window needs it. */
    inline void clickAt (Pointer& pointer, juce::Point<int> screen)
    {
        pointer.moveTo (screen);
        runMessageLoopFor (60);
        pointer.setButton (true);
        runMessageLoopFor (40);
        pointer.setButton (false);
    }

    /** Opens the instance's editor at (40, 40) on screen and waits until it shows wider than
        `minWidth` (`what` names that wait, which fails the test when it never ends), then lets it
        paint its first frames: before them the plug-in's window takes no clicks. Null (the test
        has failed) when the module gives no editor or it never shows. */
    inline std::unique_ptr<juce::AudioProcessorEditor> openEditorForPointer (juce::AudioPluginInstance& instance,
                                                                            const char* what, int minWidth)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());

        if (editor == nullptr)
        {
            ADD_FAILURE() << "the module gave no editor";
            return nullptr;
        }

        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);

        if (! PluginTestHost::waitFor (what, [&]
                                       { return editor->isShowing() && editor->getWidth() > minWidth; }))
            return nullptr;

        runMessageLoopFor (300);
        return editor;
    }

    /** Temporary user and installation folders with the build's installation data in place. */
    struct InstalledFolders
    {
        InstalledFolders()
        {
            const auto installed = folders.dataHome().getChildFile ("Tarnwick").getChildFile ("Fen RXB-2");
            installed.createDirectory();
            rxb2test::buildDir().getChildFile ("data").copyDirectoryTo (installed);
        }

        rxb2test::ScopedXdgFolders folders;
    };

    /** The name of a format as a test's parameter label. */
    inline std::string formatLabel (const ::testing::TestParamInfo<PluginTestHost::Format>& info)
    {
        return PluginTestHost::formatName (info.param);
    }

    /** A host over an installation in temp folders, per format. */
    class HostedModuleTest : public ::testing::TestWithParam<PluginTestHost::Format>
    {
    protected:
        /** The format's module, loaded for this rate and block size; null (the test failed,
            naming why) when it cannot be. */
        std::unique_ptr<juce::AudioPluginInstance> load (double rate = 44100.0, int block = 512)
        {
            juce::String error;
            auto instance = host.load (GetParam(), rate, block, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        InstalledFolders installed;
        PluginTestHost host;
    };
}
