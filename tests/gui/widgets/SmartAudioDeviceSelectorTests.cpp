#include "gui/widgets/SmartAudioDeviceSelector.h"
#include "tests/gui/GuiTestHelpers.h"

TEST (SmartAudioDeviceSelector, RefitsOnChangeMessagesAndLeavesTheManagerWhenDestroyed)
{
    juce::AudioDeviceManager manager;
    int fits = 0;
    {
        qx::SmartAudioDeviceSelector selector (manager, 0, 2, 0, 2, false, false, true, false);
        selector.setSize (400, 10);
        selector.onChange = [&fits, &selector]
        {
            ++fits;
            selector.fitHeight();
        };
        manager.sendChangeMessage();
        EXPECT_TRUE (rxb2test::pumpUntil ("fits > 0", [&fits]
                                             { return fits > 0; }));
        EXPECT_EQ (selector.getWidth(), 400);
        EXPECT_GE (selector.getHeight(), 100); // the largest child bottom counts as at least 100
    }

    // A change after the selector is gone must not reach it.
    manager.sendChangeMessage();
    manager.dispatchPendingMessages();
    EXPECT_EQ (fits, 1);
}
