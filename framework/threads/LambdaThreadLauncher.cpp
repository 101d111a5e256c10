#include "framework/threads/LambdaThreadLauncher.h"

namespace qx
{

    LambdaThreadLauncher::LaunchedThread::LaunchedThread (LaunchOptions& options, LambdaThreadLauncher& owner)
        : LambdaThread (options.threadName),
          stopTimeoutMs (options.stopTimeoutMs),
          launcher (&owner)
    {
        setFunction (std::move (options.job));
    }

    LambdaThreadLauncher::LaunchedThread::~LaunchedThread()
    {
        cancelPendingUpdate();
    }

    void LambdaThreadLauncher::LaunchedThread::run()
    {
        LambdaThread::run();

        // Whatever the job captured is destroyed here, on this thread.
        releaseFunction();

        if (! threadShouldExit())
            triggerAsyncUpdate();
    }

    void LambdaThreadLauncher::LaunchedThread::handleAsyncUpdate()
    {
        launcher->remove (this);
    }

    LambdaThreadLauncher::~LambdaThreadLauncher()
    {
        std::list<LaunchedThread*> remaining;

        {
            const juce::ScopedLock sl (lock);
            remaining.swap (threads);
        }

        // Ask every thread to exit first, so jobs wind down together rather than one time-out after
        // another.
        for (auto* thread : remaining)
        {
            thread->signalThreadShouldExit();
            thread->notify();
        }

        for (auto* thread : remaining)
            stopAndDelete (thread);
    }

    LambdaThreadLauncher& LambdaThreadLauncher::getInstance()
    {
        static LambdaThreadLauncher instance;
        return instance;
    }

    void LambdaThreadLauncher::launch (LaunchOptions options)
    {
        auto* thread = new LaunchedThread (options, *this);

        {
            const juce::ScopedLock sl (lock);
            threads.push_back (thread);
        }

        thread->startThread();
    }

    void LambdaThreadLauncher::remove (LaunchedThread* thread)
    {
        const juce::ScopedLock sl (lock);

        for (auto it = threads.begin(); it != threads.end(); ++it)
        {
            if (*it == thread)
            {
                threads.erase (it);
                stopAndDelete (thread); // it has returned from its job: this does not wait
                return;
            }
        }
    }

    int LambdaThreadLauncher::getNumThreads() const
    {
        const juce::ScopedLock sl (lock);
        return (int) threads.size();
    }

    void LambdaThreadLauncher::stopAndDelete (LaunchedThread* thread)
    {
        // stopThread signals the exit, waits up to the time-out and only then kills.
        if (! thread->stopThread (thread->getStopTimeoutMs()))
            forcedStops.fetch_add (1);

        delete thread;
    }

} // namespace qx
