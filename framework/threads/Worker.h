#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace qx
{

    class WorkerPool;

    /** A thread ("worker-" + the job's name, low priority) that runs one Job and then deletes itself
    on the message thread after the job's finishOnMessageThread(). Create it with new; it
    registers with its pool and starts at once. A Job's run() should poll
    juce::Thread::currentThreadShouldExit() when it can take long.
*/
    class Worker : public juce::Thread,
                   public juce::AsyncUpdater
    {
    public:
        /** The work a worker runs. */
        class Job
        {
        public:
            explicit Job (const juce::String& jobName) : name (jobName) {}
            virtual ~Job() = default;

            /** The work, on the worker thread. */
            virtual void run() = 0;

            /** On the worker thread, right after run(). */
            virtual void finishOnWorkerThread() {}

            /** On the message thread, after finishOnWorkerThread(). Not called when the pool deleted
            the worker first. */
            virtual void finishOnMessageThread() {}

            const juce::String name;
        };

        /** Takes ownership of the job, registers with the pool (which may be null) and starts the
        thread at low priority. */
        Worker (Job* job, WorkerPool* pool);

        /** Unregisters from the pool and deletes the job. */
        ~Worker() override;

        /** The job's run(), then finishOnWorkerThread(), then posts to the message thread. */
        void run() override;

        /** Message thread: the job's finishOnMessageThread(), then waits for the thread to end (up to
        the pool's stop wait) and deletes the worker. */
        void handleAsyncUpdate() override;

    private:
        std::unique_ptr<Job> job;
        WorkerPool* pool;

        JUCE_DECLARE_NON_COPYABLE (Worker)
    };

    /** Tracks live workers and waits for them at shutdown. Message thread, except add() and remove(),
    which any thread may call. */
    class WorkerPool
    {
    public:
        /** stopWaitSeconds bounds waitForAll() and each worker's final wait; negative waits without
        limit. */
        explicit WorkerPool (int stopWaitSeconds);

        /** Waits for every worker (waitForAll). */
        ~WorkerPool();

        void add (Worker* worker);
        void remove (Worker* worker);

        /** Deletes every worker whose thread has ended, waiting for running ones up to the stop wait.
        Running workers are never told to stop. True when no worker is left. Message thread. */
        bool waitForAll();

        int getNumWorkers() const;
        int getStopWaitSeconds() const noexcept { return stopWaitSeconds; }

    private:
        const int stopWaitSeconds;
        juce::CriticalSection lock;
        juce::Array<Worker*> workers;

        JUCE_DECLARE_NON_COPYABLE (WorkerPool)
    };

} // namespace qx
