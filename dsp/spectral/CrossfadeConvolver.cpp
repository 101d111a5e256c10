/*
 * Convolves audio blocks with an impulse response and fades from one impulse to the next while
 * running. loadImpulse() builds a complete EngineSet and puts it in the atomic slot incoming.
 * process() starts with takeIncoming(), which makes that set current, next or queued, and then
 * runs one set, or two during a fade. Sets that drop out go through retire() into a ring that
 * collectGarbage() empties on the loading side. state has to agree with which of the three
 * pointers are set, and prepare() has to come before loadImpulse(), since engines are built for
 * the stored rate.
 */
#include "dsp/spectral/CrossfadeConvolver.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tw::dsp
{
    CrossfadeConvolver::CrossfadeConvolver()
    {
        // With the initial sampleRate of 1 this gives 0.2 / 32 blocks, so step is 1 until
        // prepare() supplies a rate.
        updateStep();
    }

    CrossfadeConvolver::~CrossfadeConvolver()
    {
        // Not processing any more: everything can go from here.
        collectGarbage();
        delete incoming.exchange (nullptr);
        delete current;
        delete next;
        delete queued;
    }

    void CrossfadeConvolver::prepare (float newSampleRate, int newChannels)
    {
        // The comparison rejects zero, negative and NaN rates, and isfinite rejects infinity.
        sampleRate = newSampleRate > 0.0f && std::isfinite (newSampleRate) ? newSampleRate : 44100.0f;
        channels = std::clamp (newChannels, 1, 2);
        updateStep();
    }

    void CrossfadeConvolver::setCrossfadeTime (float seconds) noexcept
    {
        crossfadeTime.store (seconds, std::memory_order_relaxed);
        updateStep();
    }

    void CrossfadeConvolver::updateStep() noexcept
    {
        // Example: 0.2 s at 44100 Hz is 8820 samples or 275.6 blocks, so step is about 0.0036 and
        // a fade takes 276 blocks.
        const float blocks = crossfadeTime.load (std::memory_order_relaxed) * sampleRate / (float) kBlockSize;
        // A time of zero (or nonsense) switches within one block.
        step.store (blocks > 1.0f && std::isfinite (blocks) ? 1.0f / blocks : 1.0f, std::memory_order_relaxed);
    }

    void CrossfadeConvolver::loadImpulse (float impulseRate, const float* const channelImpulses[2], int length)
    {
        const float* sources[2] = { channelImpulses != nullptr ? channelImpulses[0] : nullptr,
                                    channelImpulses != nullptr ? channelImpulses[1] : nullptr };

        if (channels < 2 || sources[1] == nullptr)
            sources[1] = sources[0];

        // Short (or missing) impulses become 32 samples: the given ones followed by silence.
        std::vector<float> padded[2];
        // A negative length counts as zero, which keeps the copy range below valid.
        length = std::max (length, 0);

        for (int ch = 0; ch < 2; ++ch)
        {
            if (sources[ch] == nullptr || length < kBlockSize)
            {
                padded[ch].assign ((size_t) kBlockSize, 0.0f);

                if (sources[ch] != nullptr)
                    std::copy (sources[ch], sources[ch] + length, padded[ch].begin());

                sources[ch] = padded[ch].data();
            }
        }

        const int usedLength = std::max (length, kBlockSize);
        auto set = std::make_unique<EngineSet>();

        // Both engines are built even for one channel, so engines[1] is usable if the channel
        // count rises later.
        for (int ch = 0; ch < 2; ++ch)
        {
            set->engines[ch].reset();
            set->engines[ch].configure (sampleRate, impulseRate, sources[ch], usedLength);
        }

        // A clear that no block has acted on yet is cancelled, so the new impulse fades in from
        // the old one.
        clearRequest.store (false, std::memory_order_release);
        collectGarbage();

        // A set the audio thread has not taken yet was never used: it is replaced and deleted here.
        delete incoming.exchange (set.release(), std::memory_order_acq_rel);
        collectGarbage();
    }

    void CrossfadeConvolver::collectGarbage() noexcept
    {
        int read = retiredRead.load (std::memory_order_relaxed);

        // The acquire pairs with the release in retire(): once the index is seen to move, the
        // pointer in the slot is visible too.
        while (read != retiredWrite.load (std::memory_order_acquire))
        {
            delete retired[read].exchange (nullptr, std::memory_order_relaxed);
            read = (read + 1) % retiredCapacity;
            retiredRead.store (read, std::memory_order_release);
        }
    }

    void CrossfadeConvolver::retire (EngineSet* set) noexcept
    {
        if (set == nullptr)
            return;

        const int write = retiredWrite.load (std::memory_order_relaxed);
        // One slot stays empty to tell full from empty, so 16 slots hold 15 sets.
        const int after = (write + 1) % retiredCapacity;

        // Full cannot happen (see the capacity's comment); a set is then left undeleted rather
        // than freed on the audio thread.
        if (after == retiredRead.load (std::memory_order_acquire))
            return;

        // The pointer goes in before the index moves, or the reader could pick up an empty slot.
        retired[write].store (set, std::memory_order_relaxed);
        retiredWrite.store (after, std::memory_order_release);
    }

    void CrossfadeConvolver::takeIncoming() noexcept
    {
        if (clearRequest.exchange (false, std::memory_order_acq_rel))
        {
            retire (current);
            retire (next);
            retire (queued);
            current = next = queued = nullptr;
            state = -1;
        }

        EngineSet* set = incoming.exchange (nullptr, std::memory_order_acq_rel);

        if (set == nullptr)
            return;

        if (state < 0)
        {
            // With nothing playing there is nothing to fade from, so the first set is heard at
            // full level at once.
            current = set;
            state = 0;
        }
        else if (state == 0)
        {
            next = set;
            // A clear in mid-fade leaves position where it stood, so each new fade has to start it
            // again.
            position = 0.0f;
            state = 1;
        }
        else
        {
            // The replaced set has never run, but deleting it here would free memory on the audio
            // thread.
            retire (queued);
            queued = set;
        }
    }

    void CrossfadeConvolver::process (SampleBlock* outs, const SampleBlock* ins) noexcept
    {
        takeIncoming();

        // All inputs are copied before any output is written, because outs may be ins and a fade
        // reads each input twice.
        for (int ch = 0; ch < channels; ++ch)
            inputCopies[ch].copyFrom (ins[ch]);

        if (state < 0)
        {
            for (int ch = 0; ch < channels; ++ch)
                outs[ch].copyFrom (inputCopies[ch]);

            return;
        }

        if (state == 0)
        {
            for (int ch = 0; ch < channels; ++ch)
                current->engines[ch].process (outs[ch], inputCopies[ch]);

            return;
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            // The gains add up to 1 and hold for a whole block. With step 0.25 the new set gets 0,
            // 0.25, 0.5 and 0.75, then takes over.
            current->engines[ch].process (outs[ch], inputCopies[ch]);
            next->engines[ch].process (scratch, inputCopies[ch]);
            outs[ch].scale (1.0f - position);
            outs[ch].addScaled (scratch, position);
        }

        position += step.load (std::memory_order_relaxed);

        // The sets move up one place. A waiting set starts its own fade in the next block, so
        // state stays 1.
        if (position >= 1.0f)
        {
            position = 0.0f;
            retire (current);
            current = next;
            next = queued;
            queued = nullptr;
            state = next != nullptr ? 1 : 0;
        }
    }

    void CrossfadeConvolver::reset() noexcept
    {
        // Only the engines' signal history is cleared; state, position and a set still in incoming
        // stay as they are.
        for (EngineSet* set : { current, next, queued })
            if (set != nullptr)
                for (auto& engine : set->engines)
                    engine.reset();
    }

    const ConvolutionEngine* CrossfadeConvolver::getCurrentEngine (int channel) const noexcept
    {
        // During a fade this is the engine being faded out. Channel 1 is accepted with one channel
        // as well.
        return current != nullptr && channel >= 0 && channel < 2 ? &current->engines[channel] : nullptr;
    }
} // namespace tw::dsp
