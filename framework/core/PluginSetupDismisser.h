#pragma once

#include "framework/threads/RealtimeSafeNotifier.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace qx
{
    class PluginSetup;

    /** Lets replaced setups ring out: a dismissed setup keeps processing (on silence, or on the
        live input) next to the current one until it reports that it has finished, the block's
        layout or sample rate no longer matches it, or 30 seconds of audio have passed; then it is
        deleted on the message thread.

        Threads: dismiss() and the deletions run on the message thread, process() on the audio
        thread. Both take `lock`, the message thread only for a few assignments. process()
        allocates nothing: blocks longer than the buffers are processed in slices, and the audio
        thread asks for the deletions through a qx::RealtimeSafeNotifier. Construct and destroy
        on the message thread. */
    class PluginSetupDismisser : public juce::AsyncUpdater
    {
    public:
        /** A dismissed setup is retired after this many seconds of audio. */
        static constexpr float maxSeconds = 30.0f;

        explicit PluginSetupDismisser (int capacity);
        /** Deletes the setups still held. */
        ~PluginSetupDismisser() override;

        /** true (the default): dismissed setups are fed silence; false: the host input. */
        void setFeedSilence (bool shouldFeedSilence) noexcept { feedSilence = shouldFeedSilence; }

        /** Takes ownership of a setup leaving the current slot: it goes into the first empty slot,
            else replaces a finished one or the one dismissed longest ago. When every slot holds a
            setup dismissed at the current time, the setup is deleted at once. Message thread. */
        void dismiss (PluginSetup* setup);

        /** Runs the dismissed setups and adds their outputs into `outputs`; marks finished those
            that no longer match the block, report isFinished or exceeded maxSeconds (checked every
            tenth of a second of audio). Audio thread. */
        void process (float* const* outputs, const float* const* inputs, int numSamples,
                      const juce::AudioProcessor::BusesLayout& layout, float sampleRate);

        /** Empties the finished slots and deletes their setups. Message thread. */
        void handleAsyncUpdate() override;

        /** Number of slots holding a setup. Any thread. */
        int getNumHeld() const;
        /** Running audio time in seconds. */
        float getSeconds() const noexcept { return seconds; }

    private:
        struct Slot
        {
            PluginSetup* setup = nullptr;
            float dismissTime = 0.0f;
            bool finished = false;
        };

        static constexpr int bufferChannels = 8;
        static constexpr int bufferSamples = 16384;

        void processSlice (float* const* outputs, const float* const* inputs, int offset, int numSamples,
                           int numIn, int numOut);
        void addToDelete (PluginSetup* setup);

        juce::CriticalSection lock;
        std::vector<Slot> slots;
        std::vector<std::unique_ptr<PluginSetup>> toDelete; // message thread only
        juce::AudioBuffer<float> inputBuffer, outputBuffer;
        int samplesUntilCheck = 0;
        bool feedSilence = true;
        float seconds = 0.0f;
        RealtimeSafeNotifier wake;

        JUCE_DECLARE_NON_COPYABLE (PluginSetupDismisser)
    };
}
