#pragma once

#include <condition_variable>
#include <mutex>

namespace rxb2test
{
    /** A one-shot count-down latch (std::latch is C++20): wait() returns once countDown() has been
        called `count` times. Used to force interleavings without sleeping. */
    class Latch
    {
    public:
        explicit Latch (int count) : remaining (count) {}

        void countDown()
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (remaining > 0 && --remaining == 0)
                condition.notify_all();
        }

        void wait()
        {
            std::unique_lock<std::mutex> lock (mutex);
            condition.wait (lock, [this]
                            { return remaining == 0; });
        }

        bool isOpen()
        {
            std::lock_guard<std::mutex> lock (mutex);
            return remaining == 0;
        }

    private:
        std::mutex mutex;
        std::condition_variable condition;
        int remaining;
    };
}
