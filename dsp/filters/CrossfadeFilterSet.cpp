/*
 * Runs audio through per-channel filter cascades and blends linearly from an old cascade to a new
 * one, block by block. A generation travels from setFilters through the incoming slot to
 * takeIncoming, which makes it current, next or queued according to generationState. Once a fade
 * has passed it, retire parks it for deleteRetired on the message thread. Pointers cross between
 * threads by atomic exchange or store, so one side owns a generation at a time.
 */
#include "dsp/filters/CrossfadeFilterSet.h"

#include <initializer_list>
#include <new>

namespace tw::dsp
{
    CrossfadeFilterSet::CrossfadeFilterSet() noexcept
    {
        // Before C++20 a default-constructed atomic has no defined value, and retire and
        // deleteRetired both take null to mean a free slot.
        for (auto& slot : retired)
            slot.store (nullptr, std::memory_order_relaxed);

        updateFadeStep();
    }

    CrossfadeFilterSet::~CrossfadeFilterSet()
    {
        delete incoming.exchange (nullptr, std::memory_order_acq_rel);
        delete current;
        delete next;
        delete queued;

        for (int i = 0; i < overflowCount; ++i)
            delete overflow[i];

        deleteRetired();
    }

    void CrossfadeFilterSet::updateFadeStep() noexcept
    {
        // For example, 0.2 s at 48000 Hz is 9600 samples, so 32-sample blocks give a step of
        // 1/300. A zero time gives 1, which ends a fade after its first block.
        const float samples = crossfadeTime * sampleRate;
        fadeStep = samples > 0.0f ? static_cast<float> (kBlockSize) / samples : 1.0f;
    }

    void CrossfadeFilterSet::prepare (float rate, int channels) noexcept
    {
        sampleRate = rate;
        channelCount = channels > 1 ? 2 : 1;
        updateFadeStep();
    }

    void CrossfadeFilterSet::setCrossfadeTime (float seconds) noexcept
    {
        crossfadeTime = seconds;
        updateFadeStep();
    }

    bool CrossfadeFilterSet::setFilters (const BiquadStackNoDelay& cascade, bool quick)
    {
        auto* g = new (std::nothrow) Generation();

        if (g != nullptr)
        {
            // Each channel needs its own copy, since filter state cannot be shared between
            // channels.
            for (auto& c : g->cascade)
            {
                c.copyCoefficients (cascade);
                c.clear();
            }

            g->quick = quick;

            // A generation the audio thread has not taken yet is replaced: it never played.
            delete incoming.exchange (g, std::memory_order_acq_rel);
        }

        deleteRetired();
        return g != nullptr;
    }

    void CrossfadeFilterSet::deleteRetired() noexcept
    {
        for (auto& slot : retired)
            delete slot.exchange (nullptr, std::memory_order_acq_rel);
    }

    // Only the audio thread fills slots, so one seen empty stays empty until the store, and a
    // relaxed load is enough. The release store pairs with the exchange in deleteRetired, so the
    // last writes to the filter state come before the delete.
    void CrossfadeFilterSet::retire (Generation* g) noexcept
    {
        if (g == nullptr)
            return;

        for (auto& slot : retired)
        {
            if (slot.load (std::memory_order_relaxed) == nullptr)
            {
                slot.store (g, std::memory_order_release);
                return;
            }
        }

        if (overflowCount < retireCapacity)
            overflow[overflowCount++] = g;
        // else: unreachable (see the header); the generation would be leaked rather than freed here.
    }

    void CrossfadeFilterSet::takeIncoming() noexcept
    {
        if (overflowCount > 0)
        {
            // Copied out first because retire may append to overflow again while the loop runs.
            Generation* waiting[retireCapacity];
            const int n = overflowCount;

            for (int i = 0; i < n; ++i)
                waiting[i] = overflow[i];

            overflowCount = 0;

            for (int i = 0; i < n; ++i)
                retire (waiting[i]);
        }

        // Handled before the incoming slot, so with both pending the new generation starts as
        // current instead of being dropped.
        if (clearRequested.exchange (false, std::memory_order_acq_rel))
        {
            retire (current);
            retire (next);
            retire (queued);
            current = next = queued = nullptr;
            generationState = -1;
        }

        auto* g = incoming.exchange (nullptr, std::memory_order_acq_rel);

        if (g == nullptr)
            return;

        switch (generationState)
        {
            case -1:
                current = g;
                generationState = 0;
                break;
            case 0:
                next = g;
                quickFade = g->quick;
                fadePosition = quickFade ? 0.99f : 0.0f;
                generationState = 1;
                break;
            default:
                retire (queued);
                queued = g;
                break;
        }
    }

    void CrossfadeFilterSet::process (SampleBlock* out, const SampleBlock* in) noexcept
    {
        takeIncoming();

        if (generationState < 0)
        {
            for (int c = 0; c < channelCount; ++c)
                out[c].copyFrom (in[c]);
            return;
        }

        if (generationState == 0)
        {
            for (int c = 0; c < channelCount; ++c)
            {
                out[c].copyFrom (in[c]);
                current->cascade[c].process (out[c].data());
            }
            return;
        }

        for (int c = 0; c < channelCount; ++c)
        {
            out[c].copyFrom (in[c]);
            // The input is saved before out[c] is filtered, so next still gets it unfiltered when
            // out and in are the same block.
            work.copyFrom (in[c]);
            current->cascade[c].process (out[c].data());
            out[c].scale (1.0f - fadePosition);
            next->cascade[c].process (work.data());
            out[c].addScaled (work, fadePosition);
        }

        // Advanced after the channel loop, so both channels share one weight per block. A normal
        // fade's first block has weight 0: only current is heard while next builds up its state.
        fadePosition += fadeStep;

        // A quick fade ends with the block that started it, whatever the fade time.
        if (fadePosition >= 1.0f || quickFade)
        {
            fadePosition = 0.0f;
            quickFade = false;
            retire (current);
            current = next;
            next = nullptr;

            if (queued != nullptr)
            {
                next = queued;
                queued = nullptr;
                generationState = 1;
            }
            else
                generationState = 0;
        }
    }

    // Coefficients and the fade position stay, so a running fade carries on from where it was.
    void CrossfadeFilterSet::reset() noexcept
    {
        for (auto* g : { current, next, queued })
            if (g != nullptr)
                for (auto& c : g->cascade)
                    c.clear();
    }
} // namespace tw::dsp
