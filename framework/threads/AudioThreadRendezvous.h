#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace qx
{
    /** The swap rendezvous: a function the message thread posts for one processor, run at the
        start of that processor's next block (audio thread), or on the message thread under the
        processor's callback lock when no block comes for timeoutMs.

        serviceFromAudioThread() takes no lock and allocates nothing. runOnAudioThread() blocks the
        message thread until the function has run (sleeping 10 ms at a time while blocks are seen). */
    class AudioThreadRendezvous
    {
    public:
        AudioThreadRendezvous() = default;

        /** What the rendezvous runs; set before anything is posted. Message thread. */
        void setSwapFunction (std::function<bool()> fn) { swapFunction = std::move (fn); }

        /** Called at the start of every block (fromAudioThread true), and by the message side under
            the callback lock (false). Runs a swap posted for this processor. */
        void serviceFromAudioThread (juce::AudioProcessor* processor, bool fromAudioThread) noexcept;

        /** Posts the swap for processor and returns once it has run. Message thread. */
        void runOnAudioThread (juce::AudioProcessor* processor);

        /** How long the message side waits for blocks before doing the swap itself (ms). */
        void setTimeoutMs (juce::uint32 ms) noexcept { timeoutMs = ms; }

        bool isPosted() const noexcept { return posted.load(); }
        bool isDone() const noexcept { return done.load(); }

    private:
        std::function<bool()> swapFunction;
        std::atomic<juce::AudioProcessor*> expectedProcessor { nullptr };
        std::atomic<bool> posted { false };
        std::atomic<bool> done { true };
        juce::uint32 timeoutMs = 250;
        std::atomic<bool> audioSeen { true };

        JUCE_DECLARE_NON_COPYABLE (AudioThreadRendezvous)
    };
}
