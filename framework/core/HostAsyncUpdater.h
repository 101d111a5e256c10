#pragma once

#include "framework/threads/RealtimeSafeNotifier.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace qx
{
    class ProAudioProcessor;

    /** Something the host asked of a processor that must be applied on the message thread. */
    class HostAction
    {
    public:
        /** Applies the action to the processor. Message thread (or the host's thread while the
            processor renders offline). */
        virtual void perform (ProAudioProcessor& processor) = 0;
        virtual ~HostAction() = default;
    };

    /** A parameter value set by the host: reaches the processor's applyHostSetParameter with
        source 2 (the host). */
    class HostSetParameter : public HostAction
    {
    public:
        HostSetParameter (int parameterIndexToSet, float newValue) noexcept
            : parameterIndex (parameterIndexToSet), value (newValue)
        {
        }

        void perform (ProAudioProcessor& processor) override;

        int parameterIndex;
        float value;
        int source = 2;
    };

    /** Queues host actions for a processor and applies them in order on the message thread.

        post() may come from any host thread, the audio thread included: it only appends to the
        queue under a short lock that no flush holds while actions run, and wakes the message
        thread through a qx::RealtimeSafeNotifier (no allocation, no wait). postSetParameter takes
        its action from a pool of 1024, so it does not allocate either while fewer than 1024 sets
        wait. On the message thread, without a message manager, or while the processor renders
        offline, post() applies the queue at once, before it returns.

        Construct and destroy on the message thread. */
    class HostAsyncUpdater : public juce::AsyncUpdater
    {
    public:
        explicit HostAsyncUpdater (ProAudioProcessor* processorToUse);
        /** Deletes the actions still queued. */
        ~HostAsyncUpdater() override;

        /** Queues the action (taking ownership), then applies the queue at once or wakes the
            message thread. Any thread. */
        void post (HostAction* action);

        /** post() of a HostSetParameter. Any thread. */
        void postSetParameter (int parameterIndex, float value);

        /** Applies every queued action in order, actions queued meanwhile (also by the actions
            themselves) in the same pass, then deletes them. A call made from inside an action
            returns at once. */
        void handleAsyncUpdate() override;

        /** Number of actions waiting. Any thread. */
        int getNumQueued() const;

    private:
        static constexpr int poolSize = 1024;

        bool shouldApplyAtOnce() const;
        void dispose (HostAction* action);

        ProAudioProcessor* processor;
        juce::CriticalSection lock;      // guards actions and freeSetParameters; held briefly
        juce::CriticalSection flushLock; // one flush at a time
        juce::Array<HostAction*> actions;
        std::vector<HostSetParameter> pool;
        juce::Array<HostSetParameter*> freeSetParameters;
        bool flushing = false;
        RealtimeSafeNotifier wake;

        JUCE_DECLARE_NON_COPYABLE (HostAsyncUpdater)
    };

    /** Asks its processor, on the message thread, to deliver the MIDI it queued on the audio
        thread (ProAudioProcessor::deliverQueuedMidi). trigger() is real-time safe. Construct and
        destroy on the message thread. */
    class MidiAsyncUpdater : public juce::AsyncUpdater
    {
    public:
        explicit MidiAsyncUpdater (ProAudioProcessor* processorToUse);
        ~MidiAsyncUpdater() override;

        /** Asks for a delivery. Any thread, the audio thread included: no lock, no allocation. */
        void trigger() noexcept;

        void handleAsyncUpdate() override;

    private:
        ProAudioProcessor* processor;
        RealtimeSafeNotifier wake;

        JUCE_DECLARE_NON_COPYABLE (MidiAsyncUpdater)
    };
}
