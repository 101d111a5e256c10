#pragma once

#include "framework/threads/AsapUpdater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace qx
{
    /** Follows the host's transport: tempo, and the position while the host plays or records.
        update() runs on the audio thread and calls the listener's first operations at once there;
        the second ones follow on the message thread (qx::AsapUpdater: at once when offline).
        As with every qx::AsapUpdater, the first pending update posts a JUCE message. */
    class TransportTracker : public AsapUpdater
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            /** Audio thread, from update(). */
            virtual void transportTempoChanged (float /*bpm*/) {}
            /** Audio thread, from update(); the position in whole notes. */
            virtual void transportPositionChanged (double /*barPosition*/) {}
            /** Message thread. */
            virtual void transportTempoChangedAsync (float /*bpm*/) {}
            /** Message thread. */
            virtual void transportPositionChangedAsync (double /*barPosition*/) {}
        };

        TransportTracker() = default;
        ~TransportTracker() override;

        void setListener (Listener* l) noexcept { listener.store (l); }
        void setFollowTransport (bool shouldFollow) noexcept { followTransport.store (shouldFollow); }
        void setTrackPosition (bool shouldTrack) noexcept { trackPosition.store (shouldTrack); }

        /** Reads the host's position (tempo 120 when the host gives none). Audio thread. */
        void update (juce::AudioPlayHead* playHead);

        float getBpm() const noexcept { return bpm.load(); }
        double getBarPosition() const noexcept { return barPosition.load(); }

        void asapUpdate() override;

    private:
        std::atomic<bool> followTransport { false }, trackPosition { false };
        std::atomic<float> bpm { 120.0f };
        std::atomic<double> barPosition { 0.0 };
        std::atomic<bool> bpmChanged { false }, positionChanged { false };
        std::atomic<Listener*> listener { nullptr };
    };

    /** Follows the channel counts of the first input and output bus and the sample rate: a
        change calls the listener at once, then again on the message thread. */
    class LayoutTracker : public AsapUpdater
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            /** On the thread that called update(). */
            virtual void layoutChanged (int /*numInputs*/, int /*numOutputs*/, float /*sampleRate*/) {}
            /** Message thread. */
            virtual void layoutChangedAsync() {}
        };

        LayoutTracker() = default;
        ~LayoutTracker() override;

        void setListener (Listener* l) noexcept { listener.store (l); }

        /** Any thread (the audio thread included, see qx::AsapUpdater for the cost). */
        void update (const juce::AudioProcessor::BusesLayout& layout, double sampleRate);

        int getNumInputs() const noexcept { return numInputs.load(); }
        int getNumOutputs() const noexcept { return numOutputs.load(); }
        float getSampleRate() const noexcept { return sampleRate.load(); }

        void asapUpdate() override;

    private:
        std::atomic<int> numInputs { 0 }, numOutputs { 0 };
        std::atomic<float> sampleRate { 0.0f };
        std::atomic<Listener*> listener { nullptr };
    };

    /** Hands the host's MIDI to the message thread. post() (audio thread) appends a block's
        events, shifted by the samples posted since the relay was last emptied, under a short
        lock into a preallocated buffer (no allocation while it has room); the update takes the
        whole buffer out under that lock and delivers it outside it, in order. */
    class MidiRelay : public AsapUpdater
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            /** Message thread; the time stamp is the sample offset since the relay was emptied. */
            virtual void relayedMidi (const juce::MidiMessage& message) = 0;
        };

        MidiRelay();
        ~MidiRelay() override;

        void setListener (Listener* l) noexcept { listener.store (l); }

        /** Audio thread. An empty block only advances the offset. */
        void post (const juce::MidiBuffer& block, int numSamples);

        void asapUpdate() override;

    private:
        static constexpr size_t bufferBytes = 32768;

        juce::CriticalSection lock;         // guards pending and samplesPosted; held briefly
        juce::CriticalSection deliveryLock; // one delivery at a time
        juce::MidiBuffer pending, delivering;
        bool deliveringNow = false; // a delivery asked for from inside one returns at once
        bool deliverAgain = false;  // ... and makes the one in progress go round again
        int samplesPosted = 0;
        std::atomic<Listener*> listener { nullptr };
    };

    /** Hands (id, value) pairs to the message thread in the order they were posted. */
    class ValueRelay : public AsapUpdater
    {
    public:
        class Listener
        {
        public:
            virtual ~Listener() = default;
            /** Message thread. */
            virtual void relayedValue (int id, float value) = 0;
        };

        ValueRelay();
        ~ValueRelay() override;

        void setListener (Listener* l) noexcept { listener.store (l); }

        /** Any thread; ignored while no listener is set. No allocation while fewer than 1024
            pairs wait. */
        void post (int id, float value);

        /** Delivers the pairs in order, those posted meanwhile in the same pass. */
        void asapUpdate() override;

    private:
        struct Pair
        {
            int id;
            float value;
        };

        juce::CriticalSection lock;
        juce::Array<Pair> pairs;
        bool delivering = false;
        std::atomic<Listener*> listener { nullptr };
    };
}
