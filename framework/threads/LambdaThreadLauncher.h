#pragma once

#include "framework/threads/LambdaThread.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <list>

namespace qx
{

    /** Fire-and-forget threads: one thread per job, deleted on the message thread once the job has
    returned. Whatever is still running when the launcher is destroyed is asked to exit and given
    its own stop time-out; a job that polls juce::Thread::currentThreadShouldExit() returns within
    it, so the kill after the time-out stays a last resort.
*/
    class LambdaThreadLauncher
    {
    public:
        /** What launch() needs. */
        struct LaunchOptions
        {
            std::function<void()> job; ///< run once on the new thread
            juce::String threadName;   ///< name of the new thread
            int stopTimeoutMs = -1;    ///< wait before a forced stop; -1 waits without limit
        };

        /** One launched thread; deletes itself through its launcher on the message thread once its
        job has returned. */
        class LaunchedThread : public LambdaThread,
                               public juce::AsyncUpdater
        {
        public:
            LaunchedThread (LaunchOptions& options, LambdaThreadLauncher& owner);
            ~LaunchedThread() override;

            /** Runs the job, releases it on this thread, then asks the message thread to remove this
            thread, unless it has been asked to exit. */
            void run() override;

            /** Message thread: asks the launcher to remove (stop and delete) this thread. */
            void handleAsyncUpdate() override;

            int getStopTimeoutMs() const noexcept { return stopTimeoutMs; }

        private:
            int stopTimeoutMs;
            LambdaThreadLauncher* launcher;

            JUCE_DECLARE_NON_COPYABLE (LaunchedThread)
        };

        LambdaThreadLauncher() = default;

        /** Stops and deletes every thread still in the list, in launch order, each with its own
        time-out. The lock is not held meanwhile, so a job still running can finish. */
        ~LambdaThreadLauncher();

        /** The process-wide launcher, created on first use, destroyed at process exit. */
        static LambdaThreadLauncher& getInstance();

        /** Creates a thread for the options' job (moved out of the options), keeps it and starts it
        at normal priority. Any thread; allocates. */
        void launch (LaunchOptions options);

        /** Unlinks the thread from the list and stops and deletes it; a thread not in the list is
        left alone. Message thread. */
        void remove (LaunchedThread* thread);

        /** How many threads the list holds (running, or finished and not yet removed). */
        int getNumThreads() const;

        /** How many stops had to kill their thread after its time-out. */
        int getNumForcedStops() const noexcept { return forcedStops.load(); }

    private:
        void stopAndDelete (LaunchedThread* thread);

        juce::CriticalSection lock;
        std::list<LaunchedThread*> threads;
        std::atomic<int> forcedStops { 0 };

        JUCE_DECLARE_NON_COPYABLE (LambdaThreadLauncher)
    };

} // namespace qx
