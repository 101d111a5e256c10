#pragma once

#include "models/DspLibrary.h"

#include <atomic>
#include <cmath>
#include <cstdint>

namespace tw::models
{
    //==============================================================================
    /** Hands parameter values from the thread that sets them (the message thread) to the audio
    thread without a lock: post() stores a clamped plain value and marks its row; the audio
    thread calls drain() at the start of a block and applies every marked row once, with the
    latest value posted for it. Values posted while a block runs are applied at the next block
    start, so process() never sees a half-made design or a state rewritten under its feet.

    Up to 64 rows. Nothing allocates; post() and drain() never wait.
*/
    template <int NumRows>
    class ParameterInbox
    {
    public:
        static_assert (NumRows > 0 && NumRows <= 64, "one bit per row");

        ParameterInbox() noexcept
        {
            for (auto& v : values)
                v.store (0.0f, std::memory_order_relaxed);
        }

        /** Stores the value of a row and marks it. Any one writer thread. */
        void post (int row, float value) noexcept
        {
            if (row < 0 || row >= NumRows)
                return;

            values[row].store (value, std::memory_order_relaxed);
            pending.fetch_or (uint64_t { 1 } << row, std::memory_order_release);
        }

        /** Calls apply (row, value) for every row marked since the last drain, lowest row first.
        Returns whether any was. The reader thread (the audio thread, or the owner between
        blocks). */
        template <typename Apply>
        bool drain (Apply&& apply) noexcept
        {
            uint64_t bits = pending.exchange (0, std::memory_order_acquire);

            if (bits == 0)
                return false;

            for (int row = 0; row < NumRows; ++row)
                if ((bits & (uint64_t { 1 } << row)) != 0)
                    apply (row, values[row].load (std::memory_order_relaxed));

            return true;
        }

        bool hasPending() const noexcept { return pending.load (std::memory_order_acquire) != 0; }

    private:
        std::atomic<float> values[NumRows];
        std::atomic<uint64_t> pending { 0 };
    };

    //==============================================================================
    /** Small conversions the dynamics models share. Pure arithmetic, any thread. */
    namespace dyn
    {
        inline float dbToGain (double dB) noexcept
        {
            return static_cast<float> (std::pow (10.0, dB / 20.0));
        }

        /** 20 log10 (level), or -10000 below 1e-4 (the meters' silence value). */
        inline float meterDb (float level) noexcept
        {
            return level < 1.0e-4f ? -10000.0f : 20.0f * std::log10 (level);
        }

        /** Per-sample coefficient of a time constant: 1 - 2.7185^(-1/(rate t)) (the constant as
        the family's detectors use it, not e). */
        inline float timeCoefficient (double rate, double seconds) noexcept
        {
            return static_cast<float> (1.0 - std::pow (2.7185, -1.0 / (rate * seconds)));
        }

        /** Rates the models accept; anything else (0, negative, NaN) becomes 44100. */
        inline float sanitiseRate (float rate) noexcept
        {
            if (! (rate >= 8000.0f && rate <= 768000.0f))
                return 44100.0f;
            return rate;
        }
    }
} // namespace tw::models
