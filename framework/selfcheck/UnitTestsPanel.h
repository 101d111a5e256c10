#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace qx
{
    /** Lists every registered JUCE unit test (one toggle per test name, in name order) and runs
        the chosen ones; the result goes to the process-wide qx::DialogRunner as "Test results".
        Built from plain JUCE components. Message thread. */
    class UnitTestsPanel : public juce::Component
    {
    public:
        static constexpr int rowWidth = 300;
        static constexpr int rowHeight = 22;

        /** Takes the tests from JUCE's global list as it stands now. */
        UnitTestsPanel();
        ~UnitTestsPanel() override;

        void resized() override;

        /** Switches every toggle on when one is off, else every toggle off (no notifications). */
        void toggleAll();

        /** Runs the selected tests (random seed 0) and shows "<P + F> tests performed, <P> passed,
            <F> failed", counting single checks. Returns that text. */
        juce::String runSelectedTests();

        /** The toggle of a test name, or null. */
        juce::ToggleButton* getToggle (const juce::String& testName) const;
        int getNumEntries() const noexcept { return (int) entries.size(); }

    private:
        struct Entry
        {
            std::unique_ptr<juce::ToggleButton> toggle;
            juce::UnitTest* test = nullptr;
        };

        std::map<juce::String, Entry> entries;
        juce::Viewport viewport;
        juce::Component content;
        juce::TextButton selectAllButton { "Select all" };
        juce::TextButton runButton { "Run selected tests" };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitTestsPanel)
    };

    /** Opens a window "Available unit tests" (resizable, native title bar, closed by the escape
        key) holding a new UnitTestsPanel, without a modal loop. The window deletes itself when
        closed; the pointer is only for the caller's information. Message thread. */
    juce::DialogWindow* openUnitTestsPanel();
}
