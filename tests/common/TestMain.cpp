// Test entry: JUCE's message manager lives on the test thread, so every test body runs on the
// message thread, as the plug-in's message-thread code expects.
#include "TestSupport.h"

#include <juce_events/juce_events.h>

// Sanitizer settings built into every test binary, so ctest, its test discovery and a binary run
// by hand all get them (the environment's ASAN_OPTIONS / TSAN_OPTIONS still win). The sanitizer
// runtime looks these up at start-up, so they must stay visible although every target compiles
// with hidden visibility.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__ ((visibility ("default"))) const char* __asan_default_options()
{
    return "detect_leaks=0:abort_on_error=1";
}
#endif

#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__ ((visibility ("default"))) const char* __tsan_default_options()
{
    // The first report fails the test; the suppressions name JUCE internals only.
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" RXB2_TSAN_SUPPRESSIONS;
}
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
