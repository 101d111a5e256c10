#pragma once

#include <atomic>
#include <cstdint>

namespace tw::dsp
{
    //==============================================================================
    /** Hands parameter values from the thread that sets them (the message thread) to the audio
    thread without a lock: post() stores a plain value and marks its row; the audio thread calls
    drain() at the start of a block and applies every marked row once, with the latest value
    posted for it, lowest row first. Values posted while a block runs are applied at the next
    block start, so process() never sees a half-made design or a state rewritten under its feet.

    Any number of rows (one mark bit each, 64 to a word). Nothing allocates; post() and drain()
    never wait.
*/
    template <int NumRows>
    class ParameterInbox
    {
    public:
        static_assert (NumRows > 0, "at least one row");

        ParameterInbox() noexcept
        {
            for (auto& v : values)
                v.store (0.0f, std::memory_order_relaxed);
        }

        /** Stores the value of a row and marks it; a row outside the inbox is ignored. Any one
        writer thread. */
        void post (int row, float value) noexcept
        {
            if (row < 0 || row >= NumRows)
                return;

            values[row].store (value, std::memory_order_relaxed);
            pending[row / 64].fetch_or (uint64_t { 1 } << (row % 64), std::memory_order_release);
        }

        /** Calls apply (row, value) for every row marked since the last drain, lowest row first.
        The reader thread (the audio thread, or the owner between blocks). */
        template <typename Apply>
        void drain (Apply&& apply) noexcept
        {
            for (int word = 0; word < numWords; ++word)
            {
                const uint64_t bits = pending[word].exchange (0, std::memory_order_acquire);

                for (int bit = 0; bit < 64 && (bits >> bit) != 0; ++bit)
                    if ((bits & (uint64_t { 1 } << bit)) != 0)
                        apply (word * 64 + bit, values[word * 64 + bit].load (std::memory_order_relaxed));
            }
        }

    private:
        static constexpr int numWords = (NumRows + 63) / 64;
        std::atomic<float> values[NumRows];
        std::atomic<uint64_t> pending[numWords] {};
    };
} // namespace tw::dsp
