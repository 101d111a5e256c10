/*
 * Shows a toggle for each registered JUCE unit test name and runs the ticked ones. The constructor
 * builds the entries, which tie a name to its toggle and test, and the other methods work from
 * them: toggleAll changes the ticks, and runSelectedTests reads them, runs the tests and reports
 * the totals in a message. openUnitTestsPanel puts a panel into a dialog window that owns it.
 */
#include "framework/selfcheck/UnitTestsPanel.h"
#include "framework/ui/DialogRunner.h"

namespace qx
{
    namespace
    {
        juce::LookAndFeel& panelLookAndFeel()
        {
            // Created on first use and shared by all panels, so it outlives each of them.
            static juce::LookAndFeel_V2 lookAndFeel;
            return lookAndFeel;
        }
    }

    UnitTestsPanel::UnitTestsPanel()
    {
        setLookAndFeel (&panelLookAndFeel());

        for (auto* test : juce::UnitTest::getAllTests())
        {
            if (test == nullptr)
                continue;

            auto toggle = std::make_unique<juce::ToggleButton> (test->getName());
            // The parent does not own the toggle; the entry does. Deleting a JUCE component also
            // takes it out of its parent, so a replaced toggle leaves nothing behind in the
            // content.
            content.addAndMakeVisible (*toggle);
            // A second test of the same name takes the entry; the first one's toggle goes.
            entries[test->getName()] = { std::move (toggle), test };
        }

        // Rows are placed only once the entries are final, so a replaced duplicate leaves no gap:
        // three tests of which two share a name give two rows.
        int y = 0;

        for (auto& [name, entry] : entries)
        {
            entry.toggle->setBounds (0, y, rowWidth, rowHeight);
            y += rowHeight;
        }

        content.setSize (rowWidth, y);
        // With false the viewport does not delete the content, which is a member of the panel.
        viewport.setViewedComponent (&content, false);

        addAndMakeVisible (viewport);
        addAndMakeVisible (selectAllButton);
        addAndMakeVisible (runButton);

        selectAllButton.onClick = [this]
        { toggleAll(); };
        runButton.onClick = [this]
        { runSelectedTests(); };

        // Comes last because it triggers resized(), which lays out the children set up above.
        setSize (rowWidth, y + 100);
    }

    UnitTestsPanel::~UnitTestsPanel()
    {
        setLookAndFeel (nullptr);
    }

    void UnitTestsPanel::resized()
    {
        auto area = getLocalBounds();
        runButton.setBounds (area.removeFromBottom (rowHeight));
        area.removeFromBottom (5);
        selectAllButton.setBounds (area.removeFromBottom (rowHeight));
        area.removeFromBottom (10);
        viewport.setBounds (area);

        // Leaves room for the vertical scroll bar so that it does not cover the rows; jmax keeps
        // the width from going negative in a very narrow window.
        const auto width = juce::jmax (0, viewport.getWidth() - viewport.getScrollBarThickness());

        for (auto& [name, entry] : entries)
            entry.toggle->setSize (width, rowHeight);

        content.setSize (width, content.getHeight());
    }

    void UnitTestsPanel::toggleAll()
    {
        // One toggle that is off is enough to switch all on; only when all are on does this switch
        // them off. With 3 of 4 ticked, the first click ticks the fourth and the second clears
        // all.
        bool anyOff = false;

        for (auto& [name, entry] : entries)
            anyOff = anyOff || ! entry.toggle->getToggleState();

        for (auto& [name, entry] : entries)
            entry.toggle->setToggleState (anyOff, juce::dontSendNotification);
    }

    juce::String UnitTestsPanel::runSelectedTests()
    {
        juce::Array<juce::UnitTest*> selected;

        const auto& registered = juce::UnitTest::getAllTests();

        // Only tests still registered: one destroyed since the panel was built is passed over.
        for (auto& [name, entry] : entries)
            if (entry.toggle->getToggleState() && registered.contains (entry.test))
                selected.add (entry.test);

        juce::UnitTestRunner runner;
        // Failures are to be counted and reported, not to stop the program at an assertion.
        runner.setAssertOnFailure (false);
        // Runs on the calling thread and returns when the tests are done. A seed of 0 makes JUCE
        // choose a random one.
        runner.runTests (selected, 0);

        int passes = 0, failures = 0;

        // JUCE keeps one result per beginTest section, and its numbers count expectations. The
        // total is therefore of checks: the version test alone adds 10, one for each of its cases.
        for (int i = 0; i < runner.getNumResults(); ++i)
        {
            if (const auto* result = runner.getResult (i))
            {
                passes += result->passes;
                failures += result->failures;
            }
        }

        const auto text = juce::String (passes + failures) + " tests performed, " + juce::String (passes)
                          + " passed, " + juce::String (failures) + " failed";

        DialogRunner::get().showMessage (DialogRunner::Icon::none, "Test results", text, "OK", {});
        return text;
    }

    juce::ToggleButton* UnitTestsPanel::getToggle (const juce::String& testName) const
    {
        const auto it = entries.find (testName);
        return it != entries.end() ? it->second.toggle.get() : nullptr;
    }

    juce::DialogWindow* openUnitTestsPanel()
    {
        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned (new UnitTestsPanel());
        options.dialogTitle = "Available unit tests";
        options.resizable = true;
        options.useNativeTitleBar = true;
        options.escapeKeyTriggersCloseButton = true;
        // The window deletes itself when dismissed, and the panel with it, so the caller must not
        // delete the returned pointer or keep using it after that.
        return options.launchAsync();
    }
}
