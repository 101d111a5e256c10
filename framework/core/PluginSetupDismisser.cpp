/*
 * Keeps replaced setups sounding beside the current one until they are marked as done, then
 * deletes them away from the audio thread. dismiss() puts a setup into a slot, process() runs the
 * slots and marks those that are done, and handleAsyncUpdate() moves marked setups into toDelete
 * and destroys them. A slot owns its setup until that move, and `lock` guards the slots because
 * both threads use them. The clock `seconds` advances with the audio processed, so it stands still
 * while no blocks arrive.
 */
#include "framework/core/PluginSetupDismisser.h"
#include "framework/core/PluginSetup.h"

#include <algorithm>
#include <cmath>

namespace qx
{
    // A capacity of 0 or less gives no slots; dismiss() then deletes each setup it is handed
    // straight away.
    PluginSetupDismisser::PluginSetupDismisser (int capacity)
        : slots ((size_t) juce::jmax (0, capacity)),
          inputBuffer (bufferChannels, bufferSamples),
          outputBuffer (bufferChannels, bufferSamples),
          wake ([this]
                { handleAsyncUpdate(); })
    {
        toDelete.reserve (slots.size());
        // This buffer is the silence fed to dismissed setups: process() passes it on as const
        // input and does not write to it, so one clear is enough.
        inputBuffer.clear();
        outputBuffer.clear();
    }

    PluginSetupDismisser::~PluginSetupDismisser()
    {
        cancelPendingUpdate();

        for (auto& slot : slots)
        {
            delete slot.setup;
            slot.setup = nullptr;
        }

        toDelete.clear();
    }

    // Takes ownership. Each entry is a unique_ptr, so listing the same setup twice would delete it
    // twice; hence the search first.
    void PluginSetupDismisser::addToDelete (PluginSetup* setup)
    {
        const auto already = std::any_of (toDelete.begin(), toDelete.end(), [setup] (const auto& p)
                                          { return p.get() == setup; });
        if (! already)
            toDelete.emplace_back (setup);
    }

    void PluginSetupDismisser::dismiss (PluginSetup* setup)
    {
        if (setup == nullptr)
            return;

        setup->releaseFromCurrentSlot();
        // Asked after the release, so a setup that has nothing left to play enters its slot
        // already finished and is never processed there.
        const bool finished = setup->isFinished();

        // Reserved before the lock, so the audio thread never waits for an allocation.
        toDelete.reserve (toDelete.size() + 1);

        PluginSetup* victim = nullptr;
        bool stored = false;

        {
            const juce::ScopedLock sl (lock);

            auto empty = std::find_if (slots.begin(), slots.end(), [] (const Slot& s)
                                       { return s.setup == nullptr; });

            if (empty != slots.end())
            {
                *empty = { setup, seconds, finished };
                stored = true;
            }
            else
            {
                auto chosen = std::find_if (slots.begin(), slots.end(), [] (const Slot& s)
                                            { return s.finished; });

                if (chosen == slots.end())
                {
                    // Picks the smallest dismissTime that lies before now. At seconds = 12 with
                    // slots dismissed at 12, 5 and 9, the one from 5 gives way; the one from 12 is
                    // not a candidate.
                    for (auto it = slots.begin(); it != slots.end(); ++it)
                        if (it->dismissTime < seconds && (chosen == slots.end() || it->dismissTime < chosen->dismissTime))
                            chosen = it;
                }

                if (chosen != slots.end())
                {
                    victim = chosen->setup;
                    *chosen = { setup, seconds, finished };
                    stored = true;
                }
            }
        }

        if (! stored)
        {
            // No room and nothing to give way: nobody else refers to the setup, so it goes now
            // (the audio thread has never seen it).
            delete setup;
            return;
        }

        if (victim != nullptr)
        {
            // The victim has left its slot under the lock, so the audio thread can no longer reach
            // it; its deletion waits for handleAsyncUpdate().
            addToDelete (victim);
            triggerAsyncUpdate();
        }
    }

    void PluginSetupDismisser::process (float* const* outputs, const float* const* inputs, int numSamples,
                                        const juce::AudioProcessor::BusesLayout& layout, float sampleRate)
    {
        if (numSamples <= 0)
            return;

        int numIn = 0, numOut = 0;

        for (const auto& bus : layout.inputBuses)
            numIn += bus.size();
        for (const auto& bus : layout.outputBuses)
            numOut += bus.size();

        // The pointer arrays and scratch buffers hold 8 channels, counted over all buses. A block
        // with more retires every setup still running.
        const bool fits = numIn <= bufferChannels && numOut <= bufferChannels;
        const bool rateKnown = sampleRate > 0.0f && std::isfinite (sampleRate);
        bool anyFinished = false;

        {
            const juce::ScopedLock sl (lock);

            for (auto& slot : slots)
            {
                if (slot.setup == nullptr || slot.finished)
                    continue;

                // Main channel sets and rate must match exactly, because preparing a setup again
                // here could allocate.
                const auto& own = slot.setup->getBusesLayout();

                // A setup that cannot run on this block without allocating is retired as well.
                if (! fits || own.getMainInputChannelSet() != layout.getMainInputChannelSet()
                    || own.getMainOutputChannelSet() != layout.getMainOutputChannelSet()
                    || slot.setup->getSampleRate() != sampleRate)
                {
                    slot.finished = true;
                    continue;
                }

                const float* in[bufferChannels] = {};
                float* out[bufferChannels] = {};

                // Slices keep within the scratch buffers: 40000 samples run as 16384, 16384 and
                // 7232.
                for (int offset = 0; offset < numSamples; offset += bufferSamples)
                {
                    const auto n = juce::jmin (bufferSamples, numSamples - offset);

                    // Silence is read from the buffer's start for every slice, whereas host input
                    // moves on with the offset.
                    for (int ch = 0; ch < numIn; ++ch)
                        in[ch] = feedSilence || inputs == nullptr ? inputBuffer.getReadPointer (ch) : inputs[ch] + offset;
                    for (int ch = 0; ch < numOut; ++ch)
                        out[ch] = outputBuffer.getWritePointer (ch);

                    slot.setup->process (out, in, n);

                    // Added rather than copied, so what the caller has already put into the
                    // outputs stays in the mix.
                    for (int ch = 0; ch < numOut; ++ch)
                        juce::FloatVectorOperations::add (outputs[ch] + offset, out[ch], n);
                }
            }

            samplesUntilCheck -= numSamples;

            // The counter starts at 0, so the first block checks at once. At 48000 Hz it is then
            // reset to 4800, and with blocks of 512 the next check falls on the tenth block (4800
            // - 5120 = -320).
            if (samplesUntilCheck < 0)
            {
                for (auto& slot : slots)
                    if (slot.setup != nullptr && ! slot.finished
                        && (slot.setup->isFinished() || seconds - slot.dismissTime > maxSeconds))
                        slot.finished = true;

                samplesUntilCheck = rateKnown ? (int) (sampleRate / 10.0f) : 0;
            }

            // With an unknown rate the clock stops, and the age limit with it.
            if (rateKnown)
                seconds += (float) numSamples / sampleRate;

            anyFinished = std::any_of (slots.begin(), slots.end(), [] (const Slot& s)
                                       { return s.setup != nullptr && s.finished; });
        }

        if (anyFinished)
            wake.notify();
    }

    void PluginSetupDismisser::handleAsyncUpdate()
    {
        wake.takePending();
        // Room for victims already waiting plus one setup per slot: 2 waiting and 4 slots reserve
        // 6.
        toDelete.reserve (toDelete.size() + slots.size());

        {
            const juce::ScopedLock sl (lock);

            for (auto& slot : slots)
            {
                if (slot.setup != nullptr && slot.finished)
                {
                    addToDelete (slot.setup); // reserved above: no allocation under the lock
                    slot = {};
                }
            }
        }

        // The destructors run here, after the lock is released, so the audio thread does not wait
        // for them.
        toDelete.clear();
    }

    // Counts finished setups still in their slots, but not those already moved to toDelete.
    int PluginSetupDismisser::getNumHeld() const
    {
        const juce::ScopedLock sl (lock);
        return (int) std::count_if (slots.begin(), slots.end(), [] (const Slot& s)
                                    { return s.setup != nullptr; });
    }
}
