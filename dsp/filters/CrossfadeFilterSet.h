#pragma once

#include "dsp/blocks/SampleBlock.h"
#include "dsp/filters/FilterStack.h"

#include <atomic>

namespace tw::dsp
{
    /** Per-channel filter cascades (one or two channels) that crossfade from one generation of
    coefficients to the next, so a coefficient change never clicks.

    Threads: setFilters and requestClear on the message thread; process on the audio thread;
    prepare, setCrossfadeTime, reset and the destructor while process is not running.

    setFilters builds the new generation on the message thread (it allocates) and hands it over
    through one atomic slot; the audio thread takes it at the start of its next block. Generations
    the audio thread has finished with go back through a fixed list of atomic slots and are
    deleted by the next setFilters call or the destructor, never on the audio thread. Neither side
    waits: process neither allocates, frees nor locks.

    At most three generations play at once: the current one, the next one it fades into, and one
    queued behind them (a newer queued one replaces it).
*/
    class CrossfadeFilterSet
    {
    public:
        CrossfadeFilterSet() noexcept;
        ~CrossfadeFilterSet();

        CrossfadeFilterSet (const CrossfadeFilterSet&) = delete;
        CrossfadeFilterSet& operator= (const CrossfadeFilterSet&) = delete;

        /** Sample rate and channel count (1 or 2); recomputes the fade step. */
        void prepare (float rate, int channels) noexcept;
        /** The crossfade time in seconds (0.2 at construction); recomputes the fade step. */
        void setCrossfadeTime (float seconds) noexcept;

        /** A new generation with the cascade's coefficients and rates for both channels (states
        cleared). With `quick`, a fade from a playing generation starts at 99 % and ends with the
        block that starts it. Returns false (nothing changes) when the heap fails. Message thread;
        allocates, and deletes the generations retired meanwhile. */
        bool setFilters (const BiquadStackNoDelay& cascade, bool quick);

        /** Asks the audio thread to drop every generation at its next block (the set then passes
        the audio unchanged until setFilters is called again). Message thread. */
        void requestClear() noexcept { clearRequested.store (true, std::memory_order_release); }

        /** Filters one block per channel: out[c] from in[c]. Audio thread. */
        void process (SampleBlock* out, const SampleBlock* in) noexcept;

        /** Clears the state of every live cascade. */
        void reset() noexcept;

        /** -1 without filters, 0 with one generation, 1 while crossfading (audio thread's view). */
        int getGenerationState() const noexcept { return generationState; }
        float getFadePosition() const noexcept { return fadePosition; }
        float getFadeStep() const noexcept { return fadeStep; }

        /** Places in the list of generations waiting to be deleted. */
        static constexpr int retireCapacity = 8;

    private:
        struct Generation
        {
            BiquadStackNoDelay cascade[2];
            bool quick = false;
        };

        void updateFadeStep() noexcept;
        void takeIncoming() noexcept;         // audio thread
        void retire (Generation* g) noexcept; // audio thread
        void deleteRetired() noexcept;        // message thread

        float sampleRate = 1.0f;
        int channelCount = 1;
        int generationState = -1;
        float crossfadeTime = 0.2f;
        float fadePosition = 0.0f;
        float fadeStep = 0.0f;
        bool quickFade = false;
        SampleBlock work;
        std::atomic<bool> clearRequested { false };

        Generation* current = nullptr;
        Generation* next = nullptr;
        Generation* queued = nullptr;

        std::atomic<Generation*> incoming { nullptr };
        std::atomic<Generation*> retired[retireCapacity];

        // Retirements that found no free slot wait here, audio-side, until one frees up.
        // (Between two setFilters calls at most four generations can be retired: the three
        // live ones and the one handed over, so the slots do not run out in practice.)
        Generation* overflow[retireCapacity] {};
        int overflowCount = 0;
    };
} // namespace tw::dsp
