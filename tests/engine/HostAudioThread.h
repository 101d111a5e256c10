#pragma once

#include "tests/common/TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <thread>

namespace rxb2test
{
    /** A host's audio thread: blocks of 96 stereo samples through processBlock under the
        callback lock (which the plug-in wrappers take around every block), each followed by
        `afterBlock` on this thread, until the object is destroyed. The input is noise from
        `seed` unless `fill` writes each block's input itself. Every wait on it is bounded by the
        suite's named wait (pumpUntilLimitMs). */
    class HostAudioThread
    {
    public:
        using AfterBlock = std::function<void (const juce::AudioBuffer<float>&)>;
        using Fill = std::function<void (juce::AudioBuffer<float>&)>;

        HostAudioThread (juce::AudioProcessor& processor, int seed, AfterBlock afterBlock, Fill fill = {})
            : thread ([this, &processor, seed, after = std::move (afterBlock), input = std::move (fill)]
                      { run (processor, seed, after, input); })
        {
        }

        ~HostAudioThread()
        {
            stop = true;

            // A block that never returns would hang the join until ctest's time-out without a
            // word; the thread still uses the processor, so the process ends, naming the wait.
            if (! waitUntil ("the host's audio thread to finish its last block", [this]
                             { return finished.load(); }))
                endTestProcess ("the host's audio thread is stuck in a block");

            thread.join();
        }

        /** Returns once `count` more blocks have been processed: true, or false when the wait
            gave up (the test has failed, naming it). Any thread; it runs no messages, so a
            block that waits on the message thread fails it too. */
        bool waitForBlocks (int count)
        {
            const auto target = blocks.load() + count;
            return waitUntil ("more blocks from the host's audio thread", [this, target]
                              { return blocks.load() >= target; });
        }

    private:
        void run (juce::AudioProcessor& processor, int seed, const AfterBlock& afterBlock, const Fill& fill)
        {
            juce::AudioBuffer<float> buffer (2, 96);
            juce::MidiBuffer midi;
            juce::Random random (seed);

            while (! stop.load())
            {
                if (fill)
                    fill (buffer);
                else
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < 96; ++i)
                            buffer.setSample (c, i, random.nextFloat() - 0.5f);

                {
                    const juce::ScopedLock sl (processor.getCallbackLock());
                    processor.processBlock (buffer, midi);
                }

                afterBlock (buffer);
                ++blocks;
            }

            finished = true;
        }

        std::atomic<bool> stop { false }, finished { false };
        std::atomic<int> blocks { 0 };
        std::thread thread; // last: it starts in the constructor
    };
}
