#pragma once

// A small plug-in host for module-level tests: it loads the built VST 3 bundle or VST 2 shared
// object through JUCE's own hosting, as a JUCE-based DAW would, and drives it.
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace rxb2test
{
    class PluginTestHost
    {
    public:
        enum class Format
        {
            vst3,
            vst2
        };

        PluginTestHost();
        ~PluginTestHost();

        /** The module to load for a format: RXB2_TEST_VST3_BUNDLE / RXB2_TEST_VST2_MODULE from the
            environment when set (absolute paths), otherwise the one built in this tree. */
        static juce::File moduleFile (Format format);
        static const char* formatName (Format format);

        /** Loads the module's first plug-in; null (and error set) when it fails. Message thread. */
        std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize,
                                                         juce::String& error);

        /** Sets a layout of `in` inputs and `out` outputs (main buses) and prepares the instance at
            the rate with a maximum block size. Answers whether the layout was accepted. */
        static bool prepare (juce::AudioPluginInstance& instance, int in, int out, double sampleRate, int maxBlockSize);

        /** Processes `input` (channels x samples) in host blocks of the given sizes (a block of
            0 samples is passed as an empty buffer), returning the output. The input is padded
            with silence when the sizes ask for more samples. bypassed calls processBlockBypassed. */
        static juce::AudioBuffer<float> process (juce::AudioPluginInstance& instance,
                                                 const juce::AudioBuffer<float>& input,
                                                 const std::vector<int>& blockSizes,
                                                 bool bypassed = false);

        /** The instance's state chunk. */
        static juce::MemoryBlock getState (juce::AudioPluginInstance& instance);

        /** How many parameters are the product's own; a VST 3 host adds its bypass after them. */
        static constexpr int numOwnParameters = 45;

        /** The values the host reads of the product's own parameters, in order. */
        static std::vector<float> ownValues (juce::AudioPluginInstance& instance);

        /** The plug-in's own chunk inside a host state (JUCE's hosts wrap it: VST 3 as base64 in a
            "VST3PluginState" document, VST 2 in an FXB bank); empty when it cannot be found. */
        static juce::MemoryBlock pluginChunk (Format format, const juce::MemoryBlock& hostState);

        /** The host state with the plug-in's chunk replaced. */
        static juce::MemoryBlock withPluginChunk (Format format, const juce::MemoryBlock& hostState,
                                                  const juce::MemoryBlock& chunk);

        /** Runs the message loop until `done` answers true (plug-ins apply some calls on their own
            message thread). `what` describes the condition: a wait that never ends fails the
            test naming it (see rxb2test::pumpUntil). */
        static bool waitFor (const char* what, const std::function<bool()>& done);

        /** Runs `call` on a thread of its own, as a host's thread, while the message loop keeps
            running here (a JUCE host takes the message manager's lock, and the plug-in's message
            thread is this one); returns once the call has. A call that has not returned when the
            named wait gives up ends the test process, naming the wait: it still uses the plug-in
            and the caller's objects, so neither a join nor a detached thread would be safe. */
        static void callOnHostThread (const std::function<void()>& call, const char* what = "the call on the host thread to return");

        /** Xlib's default error handler ends the process, and there is no window manager under
            Xvfb: tests that open editors install this one, which only counts errors. Answers false
            when there is no display (then editors cannot be opened). */
        static bool installNonFatalXErrorHandler();
        static int getNumXErrors() noexcept;

        juce::AudioPluginFormatManager& getFormatManager() noexcept { return formats; }

    private:
        juce::AudioPluginFormatManager formats;
    };
}
