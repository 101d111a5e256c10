#pragma once

#include "framework/threads/AudioThreadRendezvous.h"
#include "framework/threads/LockFreeGarbageCollection.h"
#include "framework/core/PluginSetup.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace qx
{
    class PluginCore;

    /** The audio-side holder of a core's setups: the current slot, the spill-over slots in which
        replaced setups keep sounding (fed silence) until they finish or for at most 10 seconds,
        the swap rendezvous and the queue of retired setups deleted on the message thread.

        Every buffer is preallocated for kMaxChannels channels by kMaxBlockSize samples; host blocks
        longer than that are processed in slices, so process() never allocates for up to 16
        channels. Threads: process() on the audio thread; construction, destruction and the
        message side of the rendezvous on the message thread. */
    class SetupRunner
    {
    public:
        static constexpr int kMaxChannels = 16;
        static constexpr int kMaxBlockSize = 16384;
        static constexpr int kGarbageCapacity = 64;

        /** One place where a setup runs. */
        struct Slot
        {
            Slot (PluginCore* owner, const juce::String& slotName);
            ~Slot();

            /** Installs s (may be null) and returns the previous setup, which is not deleted. */
            PluginSetup* setSetup (PluginSetup* s) noexcept;

            PluginCore* core;
            juce::String name;
            std::atomic<bool> active { false };
            std::unique_ptr<PluginSetup> setup;
            std::atomic<int> installSequence { 0 };
            float secondsRun = 0.0f;
            const float* const* inputs = nullptr;
            int numSamples = 0;
            float sampleRate = 44100.0f;
            juce::AudioBuffer<float> buffer;

            JUCE_DECLARE_NON_COPYABLE (Slot)
        };

        SetupRunner (PluginCore& core, int numSpilloverSlots);
        ~SetupRunner();

        /** The setup in the current slot, or null. */
        PluginSetup* getCurrentSetup() const noexcept { return currentSlot.setup.get(); }

        /** Takes ownership of s as the setup waiting to be installed (one already waiting is
            deleted). Message thread. */
        void setPendingSetup (PluginSetup* s, int mode);
        PluginSetup* getPendingSetup() const noexcept { return pendingSetup.get(); }

        /** Installs the pending setup into the current slot, moving the outgoing one to a
            spill-over slot; observer calls setupWillChange/setupChanged around it. Answers false
            when nothing was pending. Runs on whichever thread performs the swap. */
        bool installPendingSetup (PluginCore* observer);

        /** One host block (audio thread). inputs and outputs may be the same pointers; numIn and
            numOut come from layout but never exceed numAvailableChannels (the host buffer's). */
        void process (const float* const* inputs, float* const* outputs, int numSamples,
                      const juce::AudioProcessor::BusesLayout& layout, float sampleRate,
                      int numAvailableChannels) noexcept;

        AudioThreadRendezvous& getRendezvous() noexcept { return rendezvous; }

        /** Spill-over slots read the input copy instead of silence when false. */
        void setSpilloversGetSilence (bool shouldGetSilence) noexcept { spilloversGetSilence = shouldGetSilence; }

        int getNumSpilloverSlots() const noexcept { return spilloverSlots.size(); }
        Slot& getSpilloverSlot (int index) noexcept { return *spilloverSlots.getUnchecked (index); }
        Slot& getCurrentSlot() noexcept { return currentSlot; }

        /** Setups queued for deletion, not yet deleted. */
        int getNumRetiredWaiting() const noexcept { return garbage.getNumWaiting(); }

        /** Deletes the queued setups now. Message thread. */
        void collectGarbage() { garbage.collectNow(); }

        /** Queues a setup for deletion on the message thread. Any thread. */
        void retire (PluginSetup* s) noexcept { garbage.add (s); }

    private:
        void processSlice (const float* const* inputs, float* const* outputs, int numSamples,
                           int numIn, int numOut, const juce::AudioProcessor::BusesLayout& layout,
                           float sampleRate) noexcept;
        static void ensureSize (juce::AudioBuffer<float>& b, int numChannels, int numSamples);
        void runSlot (Slot& slot, bool isSpillover) noexcept;

        juce::OwnedArray<Slot> spilloverSlots;
        int retireCountdown = 0;
        LockFreeGarbageCollection<PluginSetup, kGarbageCapacity> garbage;
        Slot currentSlot;
        juce::AudioBuffer<float> inputCopy;
        bool spilloversGetSilence = true;
        juce::AudioBuffer<float> silentInput;
        std::unique_ptr<PluginSetup> pendingSetup;
        int pendingMode = 1;
        AudioThreadRendezvous rendezvous;

        JUCE_DECLARE_NON_COPYABLE (SetupRunner)
    };
}
