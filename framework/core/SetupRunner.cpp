/*
 * Runs audio blocks through the setup in the current slot and mixes in replaced setups that still
 * sound in spill-over slots. A swap takes two steps: setPendingSetup() parks the new setup, then
 * installPendingSetup() makes it current and moves the outgoing one aside. process() cuts the host
 * block into slices; processSlice() prepares the slots, runs them, sums their buffers and retires
 * spill-over setups that are done. Setups that leave their last slot are handed to the garbage
 * queue.
 */
#include "framework/core/SetupRunner.h"

#include "framework/core/PluginCore.h"

namespace qx
{
    namespace
    {
        // Increases by one at every installation in any slot of any runner of the process.
        std::atomic<int> installCounter { 0 };

        // Host blocks are split into slices that fit the preallocated buffers; the pointer arrays
        // of a slice live on the stack.
        constexpr int kMaxPointerChannels = 64;

        int totalChannels (const juce::Array<juce::AudioChannelSet>& buses) noexcept
        {
            int n = 0;

            for (const auto& b : buses)
                n += b.size();

            return n;
        }

        // Guards the divisions by the rate: zero, negative, infinite and NaN rates each fail one
        // of the two tests and become 44100.
        float usableRate (float sampleRate) noexcept
        {
            return sampleRate > 0.0f && std::isfinite (sampleRate) ? sampleRate : 44100.0f;
        }
    }

    //==============================================================================
    SetupRunner::Slot::Slot (PluginCore* owner, const juce::String& slotName)
        : core (owner), name (slotName), buffer (kMaxChannels, kMaxBlockSize)
    {
        buffer.clear();
    }

    SetupRunner::Slot::~Slot() = default;

    // release() before reset() hands the old setup to the caller instead of deleting it, so the
    // caller must pass it on. The new sequence number marks this slot as the latest filled, and
    // secondsRun restarts so that spill-over time counts from the move into the slot.
    PluginSetup* SetupRunner::Slot::setSetup (PluginSetup* s) noexcept
    {
        active.exchange (s != nullptr);
        installSequence.store (installCounter.fetch_add (1));
        auto* previous = setup.release();
        setup.reset (s);
        secondsRun = 0.0f;
        return previous;
    }

    //==============================================================================
    SetupRunner::SetupRunner (PluginCore& core, int numSpilloverSlots)
        : currentSlot (&core, "currentSlot"),
          inputCopy (kMaxChannels, kMaxBlockSize),
          silentInput (kMaxChannels, kMaxBlockSize)
    {
        for (int i = 0; i < juce::jmax (0, numSpilloverSlots); ++i)
            spilloverSlots.add (new Slot (&core, "spilloverSlot" + juce::String (i)));

        inputCopy.clear();
        silentInput.clear();
    }

    SetupRunner::~SetupRunner() = default;

    void SetupRunner::setPendingSetup (PluginSetup* s, int mode)
    {
        pendingSetup.reset (s);
        pendingMode = mode;
    }

    bool SetupRunner::installPendingSetup (PluginCore* observer)
    {
        if (pendingSetup == nullptr)
            return false;

        if (observer != nullptr)
            observer->setupWillChange (pendingMode, pendingSetup.get());

        auto* outgoing = currentSlot.setSetup (pendingSetup.release());

        // The outgoing setup has not yet gone to a spill-over slot or the queue, so the observer
        // can still use it here; it is null if the current slot was empty.
        if (observer != nullptr)
            observer->setupChanged (pendingMode, outgoing);

        if (outgoing == nullptr)
            return true;

        outgoing->releaseFromCurrentSlot();

        // With no spill-over slots the replaced setup stops sounding at once.
        if (spilloverSlots.isEmpty())
        {
            garbage.add (outgoing);
            return true;
        }

        // An idle slot is preferred; if all are busy, the one filled longest ago gives way. With
        // sequence numbers 5, 3 and 4 the second slot is chosen and its setup is cut short.
        Slot* chosen = nullptr;

        for (auto* s : spilloverSlots)
        {
            if (! s->active.load())
            {
                chosen = s;
                break;
            }
        }

        if (chosen == nullptr)
        {
            chosen = spilloverSlots.getFirst();

            for (auto* s : spilloverSlots)
                if (s->installSequence.load() < chosen->installSequence.load())
                    chosen = s;
        }

        garbage.add (chosen->setSetup (outgoing));
        return true;
    }

    //==============================================================================
    void SetupRunner::ensureSize (juce::AudioBuffer<float>& b, int numChannels, int numSamples)
    {
        if (b.getNumChannels() >= numChannels && b.getNumSamples() >= numSamples)
            return;

        // Only reached for more than kMaxChannels channels: slices never exceed kMaxBlockSize.
        b.setSize (juce::jmax (b.getNumChannels(), numChannels), juce::jmax (b.getNumSamples(), numSamples),
                   false, true, false);
        // The resize drops the old contents and can move the channels, so callers fill buffers and
        // take pointers only after this call.
        b.clear();
    }

    void SetupRunner::process (const float* const* inputs, float* const* outputs, int numSamples,
                               const juce::AudioProcessor::BusesLayout& layout, float sampleRate,
                               int numAvailableChannels) noexcept
    {
        // The channel counts are capped by the host buffer and by the stack arrays: a layout with
        // 8 outputs on a 6-channel host buffer gives numOut = 6.
        const auto available = juce::jlimit (0, kMaxPointerChannels, numAvailableChannels);
        const auto numIn = juce::jmin (totalChannels (layout.inputBuses), available);
        const auto numOut = juce::jmin (totalChannels (layout.outputBuses), available);
        numSamples = juce::jmax (0, numSamples);

        int done = 0;

        // A block of 40000 samples runs as slices of 16384, 16384 and 7232. The test comes last,
        // so an empty block still makes one pass with n = 0.
        do
        {
            const auto n = juce::jmin (kMaxBlockSize, numSamples - done);
            const float* in[kMaxPointerChannels];
            float* out[kMaxPointerChannels];

            for (int ch = 0; ch < numIn; ++ch)
                in[ch] = inputs[ch] + done;

            for (int ch = 0; ch < numOut; ++ch)
                out[ch] = outputs[ch] + done;

            processSlice (in, out, n, numIn, numOut, layout, sampleRate);
            done += n;
        } while (done < numSamples);
    }

    void SetupRunner::runSlot (Slot& slot, bool isSpillover) noexcept
    {
        if (! slot.active.load() || slot.setup == nullptr)
        {
            // Clearing also sets the buffer's cleared flag, by which the mix in processSlice()
            // skips this slot.
            slot.buffer.clear();
            return;
        }

        slot.buffer.setNotClear();

        if (isSpillover)
            slot.secondsRun += (float) slot.numSamples / usableRate (slot.sampleRate);

        slot.setup->process (slot.buffer.getArrayOfWritePointers(), slot.inputs, slot.numSamples);
    }

    void SetupRunner::processSlice (const float* const* inputs, float* const* outputs, int numSamples,
                                    int numIn, int numOut, const juce::AudioProcessor::BusesLayout& layout,
                                    float sampleRate) noexcept
    {
        ensureSize (silentInput, numIn, numSamples);
        ensureSize (inputCopy, numIn, numSamples);

        // Inputs and outputs may share memory, so the input is saved before any output is written.
        if (numSamples > 0)
            for (int ch = 0; ch < numIn; ++ch)
                inputCopy.copyFrom (ch, 0, inputs[ch], numSamples);

        // Prepare every active slot for this block; a spill-over setup prepared for another
        // layout or rate cannot run here and retires at once.
        auto prepareSlot = [&] (Slot& slot, bool isSpillover)
        {
            if (! slot.active.load() || slot.setup == nullptr)
                return;

            if (isSpillover)
            {
                const auto& sl = slot.setup->getBusesLayout();

                if (sl.inputBuses != layout.inputBuses || sl.outputBuses != layout.outputBuses
                    || slot.setup->getSampleRate() != sampleRate)
                {
                    garbage.add (slot.setSetup (nullptr));
                    return;
                }
            }

            ensureSize (slot.buffer, numOut, numSamples);
            slot.numSamples = numSamples;
            slot.sampleRate = sampleRate;
            slot.inputs = (isSpillover && spilloversGetSilence) ? silentInput.getArrayOfReadPointers()
                                                                : inputCopy.getArrayOfReadPointers();
        };

        prepareSlot (currentSlot, false);

        for (auto* s : spilloverSlots)
            prepareSlot (*s, true);

        runSlot (currentSlot, false);

        for (auto* s : spilloverSlots)
            runSlot (*s, true);

        // The current slot overwrites the output and the spill-over slots then add to it, so the
        // order matters. With no running setup the output is zeroed; otherwise shared buffers
        // would let the input through.
        for (int ch = 0; ch < numOut; ++ch)
        {
            if (numSamples > 0)
            {
                if (! currentSlot.buffer.hasBeenCleared())
                    juce::FloatVectorOperations::copy (outputs[ch], currentSlot.buffer.getReadPointer (ch), numSamples);
                else
                    juce::FloatVectorOperations::clear (outputs[ch], numSamples);

                for (auto* s : spilloverSlots)
                    if (s->active.load() && ! s->buffer.hasBeenCleared())
                        juce::FloatVectorOperations::add (outputs[ch], s->buffer.getReadPointer (ch), numSamples);
            }
        }

        // Retirement is checked about ten times a second, not on every slice. At 48000 the
        // countdown restarts at 4800, so 512-sample blocks take it below zero on the tenth (4800 -
        // 5120 = -320).
        retireCountdown -= numSamples;

        if (retireCountdown < 0)
        {
            for (auto* s : spilloverSlots)
            {
                if (! s->active.load() || s->setup == nullptr)
                    continue;

                // This slice is already mixed, so the last audio of a retiring setup is still
                // heard. The time limit frees the slot even if the setup never reports that it is
                // finished.
                if (s->secondsRun >= 10.0f || s->setup->isFinished())
                    garbage.add (s->setSetup (nullptr));
            }

            retireCountdown = (int) (usableRate (sampleRate) / 10.0f);
        }
    }
}
