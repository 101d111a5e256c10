/*
 * Runs each job on a thread of its own and lets a pool wait for the workers that are left. A
 * worker joins its pool before its thread starts, runs the job and its worker-thread finish, then
 * posts an update in which the message thread calls the job's other finish and deletes the worker.
 * Deletion is also what takes a worker out of its pool, so waitForAll() loops until the pool is
 * empty or time runs out.
 */
#include "framework/threads/Worker.h"

namespace qx
{

    Worker::Worker (Job* jobToRun, WorkerPool* poolToUse)
        : juce::Thread ("worker-" + (jobToRun != nullptr ? jobToRun->name : juce::String())),
          job (jobToRun),
          pool (poolToUse)
    {
        if (pool != nullptr)
            pool->add (this);

        startThread (juce::Thread::Priority::low);
    }

    Worker::~Worker()
    {
        cancelPendingUpdate();
        // run() uses the job, so the thread has to end before the job is released below.
        stopThread (-1);

        if (pool != nullptr)
            pool->remove (this);

        job.reset();
    }

    void Worker::run()
    {
        if (job != nullptr)
        {
            job->run();
            job->finishOnWorkerThread();
        }

        triggerAsyncUpdate();
    }

    void Worker::handleAsyncUpdate()
    {
        if (job != nullptr)
            job->finishOnMessageThread();

        const int waitSeconds = pool != nullptr ? pool->getStopWaitSeconds() : -1;
        // The update can arrive before run() has returned. A pool limit of 3 gives 3000 ms; no
        // pool or a negative limit waits without end.
        waitForThreadToExit (waitSeconds >= 0 ? waitSeconds * 1000 : -1);
        delete this;
    }

    WorkerPool::WorkerPool (int stopWait)
        : stopWaitSeconds (stopWait)
    {
    }

    WorkerPool::~WorkerPool()
    {
        waitForAll();
    }

    void WorkerPool::add (Worker* worker)
    {
        const juce::ScopedLock sl (lock);
        workers.addIfNotAlreadyThere (worker);
    }

    void WorkerPool::remove (Worker* worker)
    {
        const juce::ScopedLock sl (lock);
        workers.removeFirstMatchingValue (worker);
        workers.minimiseStorageOverheads();
    }

    int WorkerPool::getNumWorkers() const
    {
        const juce::ScopedLock sl (lock);
        return workers.size();
    }

    bool WorkerPool::waitForAll()
    {
        const auto start = juce::Time::currentTimeMillis();

        while (getNumWorkers() > 0)
        {
            // Checked once per round: a limit of 2 gives up at the first check more than 2000 ms
            // after the start.
            if (stopWaitSeconds >= 0 && juce::Time::currentTimeMillis() > start + (juce::int64) stopWaitSeconds * 1000)
                break;

            Worker* running = nullptr;

            // Counts down because deleting a worker removes its entry, which shifts only the
            // entries above it.
            for (int i = getNumWorkers(); --i >= 0;)
            {
                Worker* worker = nullptr;

                {
                    const juce::ScopedLock sl (lock);
                    worker = workers[i];
                }

                if (worker == nullptr)
                    continue;

                if (worker->isThreadRunning())
                    running = worker;
                else
                    delete worker; // its destructor leaves the pool; a pending report is dropped
            }

            // Waits on a running worker's thread rather than running the message loop (modal loops are
            // not available to a plug-in); workers need nothing from the message thread to end.
            if (running != nullptr)
                running->waitForThreadToExit (20);
        }

        return getNumWorkers() == 0;
    }

} // namespace qx
