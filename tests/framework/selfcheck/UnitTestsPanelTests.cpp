/*
 * Checks the panel that lists JUCE unit tests as toggles, runs the selected ones and reports the
 * totals in a message box. The panel is never handed its tests: Scripted objects enter JUCE's
 * global test list when they are constructed, so the cases declare them before the panel, which
 * also makes them outlive it. Messages go to a MessageRecorder that a ScopedDialogRunner installs,
 * so no box waits for a user.
 */
#include "framework/selfcheck/UnitTestsPanel.h"
#include "framework/ui/DialogRunner.h"

#include <gtest/gtest.h>

namespace
{
    /** A test with a planned number of passing and failing checks. */
    struct Scripted : public juce::UnitTest
    {
        // The base constructor registers the object in the global list and its destructor takes it
        // out again, so tests from one case do not show up in the next.
        Scripted (const juce::String& testName, int passesToMake, int failuresToMake)
            : juce::UnitTest (testName, {}), passes (passesToMake), failures (failuresToMake)
        {
        }

        void runTest() override
        {
            beginTest ("scripted");
            ++runs;
            for (int i = 0; i < passes; ++i)
                expect (true);
            for (int i = 0; i < failures; ++i)
                expect (false, "planned failure");
        }

        int passes, failures, runs = 0;
    };

    // Answers at once in place of a user: questions get false, and messages are stored as
    // "title|message" and closed straight away.
    struct MessageRecorder : public qx::DialogRunner
    {
        void ask (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (bool)> onAnswer) override { onAnswer (false); }
        void showMessage (Icon icon, const juce::String& title, const juce::String& message, const juce::String&,
                          std::function<void()> onClosed) override
        {
            shown.add (title + "|" + message);
            lastIcon = icon;
            // Calling an empty std::function throws, and a message may come without a callback.
            if (onClosed)
                onClosed();
        }
        juce::StringArray shown;
        Icon lastIcon = Icon::info;
    };
}

TEST (UnitTestsPanel, OneToggleForEachTestNameInNameOrderUnderTheButtons)
{
    // The objects register as b, a, twin, so the order expected below can only come from sorting
    // by name. Three tests with two names must give two entries.
    Scripted b ("b test", 1, 0), a ("a test", 1, 0), twin ("b test", 0, 1);
    qx::UnitTestsPanel panel;

    ASSERT_EQ (panel.getNumEntries(), 2);
    auto* first = panel.getToggle ("a test");
    auto* second = panel.getToggle ("b test");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getY(), 0);
    EXPECT_EQ (second->getY(), qx::UnitTestsPanel::rowHeight);
    EXPECT_EQ (panel.getWidth(), 300);
    EXPECT_EQ (panel.getHeight(), 2 * 22 + 100);
    EXPECT_EQ (second->getParentComponent()->getNumChildComponents(), 2); // the first twin's toggle went
}

TEST (UnitTestsPanel, SelectAllSwitchesEverythingOnThenEverythingOff)
{
    Scripted a ("a", 1, 0), b ("b", 1, 0);
    qx::UnitTestsPanel panel;
    panel.getToggle ("a")->setToggleState (true, juce::dontSendNotification);

    // One toggle is on and one off here. Both must end up on, which inverting each toggle
    // separately would not do.
    panel.toggleAll();
    EXPECT_TRUE (panel.getToggle ("a")->getToggleState() && panel.getToggle ("b")->getToggleState());

    panel.toggleAll();
    EXPECT_FALSE (panel.getToggle ("a")->getToggleState() || panel.getToggle ("b")->getToggleState());
}

TEST (UnitTestsPanel, RunningShowsTheCountsOfSingleChecksOfTheSelectedTests)
{
    MessageRecorder recorder;
    qx::ScopedDialogRunner installed (recorder);
    Scripted good ("good", 2, 0), bad ("bad", 3, 1), idle ("idle", 5, 5);
    qx::UnitTestsPanel panel;

    // Nothing selected: the box still comes, with zeros.
    EXPECT_EQ (panel.runSelectedTests(), "0 tests performed, 0 passed, 0 failed");
    EXPECT_EQ (recorder.shown[0], "Test results|0 tests performed, 0 passed, 0 failed");
    EXPECT_EQ (recorder.lastIcon, qx::DialogRunner::Icon::none);

    // No click notification is sent, so the run has to go by the state of the toggles themselves.
    panel.getToggle ("good")->setToggleState (true, juce::dontSendNotification);
    panel.getToggle ("bad")->setToggleState (true, juce::dontSendNotification);
    // good adds 2 passes, bad adds 3 passes and 1 failure: 6 checks in all, from two tests. idle
    // would have added 10 more.
    EXPECT_EQ (panel.runSelectedTests(), "6 tests performed, 5 passed, 1 failed");
    EXPECT_EQ (idle.runs, 0);
    EXPECT_EQ (good.runs, 1);
}

TEST (UnitTestsPanel, ResizedStacksTheViewportAboveSelectAllAboveRun)
{
    Scripted a ("a", 1, 0);
    qx::UnitTestsPanel panel;
    panel.setSize (400, 300);

    juce::Component* run = nullptr;
    juce::Component* selectAll = nullptr;
    juce::Component* viewport = nullptr;
    for (auto* child : panel.getChildren())
    {
        // The conditional picks which of the two pointers is assigned, so a text button with other
        // wording counts as the select-all button.
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            (button->getButtonText() == "Run selected tests" ? run : selectAll) = button;
        else
            viewport = child;
    }

    ASSERT_TRUE (run != nullptr && selectAll != nullptr && viewport != nullptr);
    // Counting up from the bottom of 300: the run button takes 22 and starts at 278, a gap of 5
    // and another 22 put select-all at 251, and a gap of 10 leaves 241 for the viewport.
    EXPECT_EQ (run->getBounds(), juce::Rectangle<int> (0, 278, 400, 22));
    EXPECT_EQ (selectAll->getBounds(), juce::Rectangle<int> (0, 251, 400, 22));
    EXPECT_EQ (viewport->getBounds(), juce::Rectangle<int> (0, 0, 400, 241));
    EXPECT_EQ (panel.getToggle ("a")->getWidth(), 400 - dynamic_cast<juce::Viewport*> (viewport)->getScrollBarThickness());
}
