#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/spectral/ConvolutionEngine.h"

#include <atomic>
#include <memory>

namespace tw::dsp
{
    /** Convolution of up to two channels with impulse responses that can be replaced while
    audio runs: a new impulse crossfades in from the old one over a set time.

    Threads: loadImpulse() runs on the message thread. It builds the new engines completely
    (allocating), then hands them to the audio thread through a wait-free slot; process() takes
    them at the start of a block. Engines the audio thread takes out of use go back through a
    wait-free queue and are deleted by the message thread (at the next load, by
    collectGarbage() or on destruction), never on the audio thread. prepare(), reset() and
    destruction must not run while process() runs. setCrossfadeTime() may run on any thread.

    States: -1 no impulse (the input passes unchanged), 0 steady, 1 crossfading. A load while
    crossfading queues the new impulse; a further one replaces the queued impulse.
*/
    class CrossfadeConvolver
    {
    public:
        CrossfadeConvolver();
        ~CrossfadeConvolver();

        CrossfadeConvolver (const CrossfadeConvolver&) = delete;
        CrossfadeConvolver& operator= (const CrossfadeConvolver&) = delete;

        /** Host rate in Hz and channel count (1 or 2). Message thread, while not processing.
        Impulses loaded afterwards are prepared for this rate. */
        void prepare (float sampleRate, int channels);

        /** Crossfade length in seconds (default 0.2; 0 switches at once). Any thread but one
        running prepare(). */
        void setCrossfadeTime (float seconds) noexcept;

        /** Builds engines for `length` samples per channel given at impulseRate (channel 1 uses
        channel 0's impulse when there is one channel, or when channelImpulses[1] is null) and
        hands them to the audio thread. Impulses shorter than 32 samples are padded with
        silence to 32; a null impulse counts as silence. Message thread; allocates. */
        void loadImpulse (float impulseRate, const float* const channelImpulses[2], int length);

        /** Asks the next block to drop every impulse (the state becomes -1). Any thread. */
        void requestClear() noexcept { clearRequest.store (true, std::memory_order_release); }

        /** One 32-sample block per channel; outs may be ins. Audio thread; wait-free. */
        void process (SampleBlock* outs, const SampleBlock* ins) noexcept;

        /** Clears the state of every engine in use. While not processing. */
        void reset() noexcept;

        /** Deletes the engines the audio thread has retired. Message thread. */
        void collectGarbage() noexcept;

        /** The audio side's state (-1, 0, 1): read it on the audio thread or while not processing. */
        int getState() const noexcept { return state; }
        float getPosition() const noexcept { return position; }
        bool hasQueued() const noexcept { return queued != nullptr; }
        /** The engine of `channel` in use (null with no impulse); same threading as getState(). */
        const ConvolutionEngine* getCurrentEngine (int channel) const noexcept;

    private:
        struct EngineSet
        {
            ConvolutionEngine engines[2];
        };

        void retire (EngineSet* set) noexcept;
        void takeIncoming() noexcept;
        void updateStep() noexcept;

        float sampleRate = 1.0f;
        int channels = 1;
        int state = -1;
        std::atomic<float> crossfadeTime { 0.2f };
        float position = 0.0f;
        std::atomic<float> step { 0.0f };
        SampleBlock scratch;
        SampleBlock inputCopies[2];
        std::atomic<bool> clearRequest { false };

        // Audio side.
        EngineSet* current = nullptr;
        EngineSet* next = nullptr;
        EngineSet* queued = nullptr;

        // Message side to audio side: the newest complete set, not yet taken.
        std::atomic<EngineSet*> incoming { nullptr };

        // Audio side to message side: a single-producer, single-consumer ring of retired sets.
        // Every set passes through it at most once and the message thread empties it before each
        // hand-over, so it never holds more than the five sets that can exist between two loads.
        static constexpr int retiredCapacity = 16;
        std::atomic<EngineSet*> retired[retiredCapacity] {};
        std::atomic<int> retiredWrite { 0 }, retiredRead { 0 };
    };
} // namespace tw::dsp
