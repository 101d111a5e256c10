/*
 * Hands a swap from a waiting thread to the next audio block through atomics. The poster sets
 * posted and waits for done; whichever side clears posted runs the swap. With no blocks seen, the
 * poster serves itself.
 */
#include "framework/threads/AudioThreadRendezvous.h"

namespace qx
{
    void AudioThreadRendezvous::serviceFromAudioThread (juce::AudioProcessor* processor, bool fromAudioThread) noexcept
    {
        if (fromAudioThread)
            audioSeen.exchange (true);

        // The exchange comes last, so another processor's block leaves the post in place.
        if (processor != nullptr && expectedProcessor.load() == processor && posted.exchange (false))
        {
            if (swapFunction)
                swapFunction();

            expectedProcessor.store (nullptr);
            done.exchange (true);
        }
    }

    void AudioThreadRendezvous::runOnAudioThread (juce::AudioProcessor* processor)
    {
        if (processor == nullptr)
            return;

        expectedProcessor.store (processor);
        // Cleared before posting, or a quick swap's done would be erased and the loop never end.
        done.exchange (false);
        posted.exchange (true);

        const auto start = juce::Time::getMillisecondCounter();

        while (! done.load())
        {
            if (audioSeen.load())
            {
                juce::Thread::sleep (10);

                if (juce::Time::getMillisecondCounter() - start < timeoutMs)
                    continue;

                // No swap within the time-out although blocks were seen: look again without the
                // mark, so a host that stopped calling processBlock is detected.
                if (! done.load())
                    audioSeen.store (false);
            }
            else
            {
                // Keeps out blocks that hold this lock while the swap runs here.
                const juce::ScopedLock sl (processor->getCallbackLock());
                serviceFromAudioThread (processor, false);
            }
        }
    }
}
