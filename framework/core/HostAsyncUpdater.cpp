/*
 * Carries host requests to the message thread and applies them in the order they were queued.
 * Actions go into one array under lock; the poster then either flushes it directly or wakes the
 * message thread, and both ways end in handleAsyncUpdate. Parameter sets borrow their action from
 * a preallocated pool, and dispose hands it back after the pass that applied it. The MIDI updater
 * uses the same kind of wake but has no queue of its own.
 */
#include "framework/core/HostAsyncUpdater.h"
#include "framework/core/ProAudioProcessor.h"

namespace qx
{
    void HostSetParameter::perform (ProAudioProcessor& processor)
    {
        processor.applyHostSetParameter (parameterIndex, value, source);
    }

    //==============================================================================
    HostAsyncUpdater::HostAsyncUpdater (ProAudioProcessor* processorToUse)
        : processor (processorToUse),
          pool (poolSize, HostSetParameter (0, 0.0f)),
          wake ([this]
                { handleAsyncUpdate(); })
    {
        const juce::ScopedLock sl (lock);
        actions.ensureStorageAllocated (poolSize);
        freeSetParameters.ensureStorageAllocated (poolSize);

        // The free list and the queue hold pointers into pool, so pool must never be resized after
        // this.
        for (auto& p : pool)
            freeSetParameters.add (&p);
    }

    HostAsyncUpdater::~HostAsyncUpdater()
    {
        cancelPendingUpdate();
        const juce::ScopedLock sl (lock);

        for (auto* a : actions)
            dispose (a);

        actions.clear();
    }

    bool HostAsyncUpdater::shouldApplyAtOnce() const
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm == nullptr || mm->isThisTheMessageThread()
               || (processor != nullptr && processor->isNonRealtime());
    }

    void HostAsyncUpdater::post (HostAction* action)
    {
        if (action == nullptr)
            return;

        {
            const juce::ScopedLock sl (lock);
            actions.add (action);
        }

        if (shouldApplyAtOnce())
        {
            cancelPendingUpdate();
            wake.takePending();
            handleAsyncUpdate();
            return;
        }

        wake.notify();
    }

    void HostAsyncUpdater::postSetParameter (int parameterIndex, float value)
    {
        HostSetParameter* action = nullptr;

        {
            const juce::ScopedLock sl (lock);

            if (! freeSetParameters.isEmpty())
                action = freeSetParameters.removeAndReturn (freeSetParameters.size() - 1);
        }

        // Once off the free list the slot belongs to this thread alone, so its fields are written
        // without the lock.
        if (action != nullptr)
        {
            action->parameterIndex = parameterIndex;
            action->value = value;
            action->source = 2;
        }
        else
        {
            // The pool is exhausted: more than 1024 sets wait for the message thread.
            action = new HostSetParameter (parameterIndex, value);
        }

        post (action);
    }

    void HostAsyncUpdater::dispose (HostAction* action)
    {
        // A pooled action is told from a heap one by its address, since deleting an element of
        // pool would be invalid. The caller must hold lock.
        const auto* first = pool.data();
        const auto* end = first + pool.size();
        const auto* asSet = dynamic_cast<HostSetParameter*> (action);

        if (asSet != nullptr && asSet >= first && asSet < end)
            freeSetParameters.add (const_cast<HostSetParameter*> (asSet)); // under `lock`
        else
            delete action;
    }

    void HostAsyncUpdater::handleAsyncUpdate()
    {
        const juce::ScopedLock flush (flushLock);

        // flushLock is re-entrant, so an action that posts from inside perform can get past it on
        // the same thread and is turned back here. If A, at index 0, posts B, the nested call
        // returns and the outer loop finds B at index 1.
        if (flushing || processor == nullptr)
            return;

        flushing = true;

        // Applied actions stay in the array until the pass ends, so posts only append and index i
        // stays valid. Their pool slots become free only then.
        for (int i = 0;; ++i)
        {
            HostAction* action = nullptr;

            {
                const juce::ScopedLock sl (lock);

                if (i >= actions.size())
                {
                    // Everything applied, including what was posted during the pass.
                    for (int j = i; --j >= 0;)
                        dispose (actions.getUnchecked (j));

                    // Keeps the storage, so later posts can append without allocating.
                    actions.clearQuick();
                    break;
                }

                action = actions.getUnchecked (i);
            }

            // Outside `lock`: a post from another thread never waits for an action to run.
            action->perform (*processor);
        }

        flushing = false;
    }

    int HostAsyncUpdater::getNumQueued() const
    {
        const juce::ScopedLock sl (lock);
        return actions.size();
    }

    //==============================================================================
    MidiAsyncUpdater::MidiAsyncUpdater (ProAudioProcessor* processorToUse)
        : processor (processorToUse),
          wake ([this]
                { handleAsyncUpdate(); })
    {
    }

    MidiAsyncUpdater::~MidiAsyncUpdater()
    {
        cancelPendingUpdate();
    }

    void MidiAsyncUpdater::trigger() noexcept
    {
        // triggerAsyncUpdate() posts a message, which can allocate or lock, so the audio thread
        // goes through the notifier instead.
        wake.notify();
    }

    void MidiAsyncUpdater::handleAsyncUpdate()
    {
        if (processor != nullptr)
            processor->deliverQueuedMidi();
    }
}
