// Test entry: JUCE's message manager lives on the test thread, so every test body runs on the
// message thread, as the plug-in's message-thread code expects.
#include "TestSupport.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
