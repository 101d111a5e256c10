/*
 * Checks four ways of running work off the message thread: a reusable thread with a stored
 * function, a launcher of one-off jobs, a task that deletes itself, and a pool of workers. In the
 * last three the work ends with a step on the message thread, so a test can hold that step back by
 * not running the loop, or let it happen by pumping. Latches and atomic flags fix the order of
 * events where the timing of threads would otherwise decide the result. The flags live in the test
 * body because the objects that set them may be gone when they are read.
 */
#include "framework/threads/BackgroundTask.h"
#include "framework/threads/LambdaThread.h"
#include "framework/threads/LambdaThreadLauncher.h"
#include "framework/threads/Worker.h"
#include "tests/common/TestSupport.h"
#include "tests/framework/Latch.h"

#include <thread>

TEST (LambdaThread, RunsItsFunctionAndKeepsIt)
{
    std::atomic<int> runs { 0 };
    qx::LambdaThread thread ("box preload");
    EXPECT_FALSE (thread.hasFunction());

    thread.start ([&runs]
                  { ++runs; });
    // A timeout of -1 waits without limit, so a slow machine cannot make this fail.
    ASSERT_TRUE (thread.waitForThreadToExit (-1));
    EXPECT_EQ (runs.load(), 1);
    EXPECT_TRUE (thread.hasFunction());

    thread.startThread(); // the stored function runs again
    ASSERT_TRUE (thread.waitForThreadToExit (-1));
    EXPECT_EQ (runs.load(), 2);

    thread.start ({}); // an empty job empties it
    ASSERT_TRUE (thread.waitForThreadToExit (-1));
    EXPECT_FALSE (thread.hasFunction());
    EXPECT_EQ (runs.load(), 2);
}

TEST (LambdaThread, StartWhileRunningChangesNothing)
{
    // `entered` proves that the first job is running before the second start is tried, and
    // `release` keeps it running until both attempts to replace the function have been made.
    rxb2test::Latch entered (1), release (1);
    std::atomic<int> first { 0 }, second { 0 };
    qx::LambdaThread thread ("t");

    thread.start ([&]
                  { ++first; entered.countDown(); release.wait(); });
    entered.wait();

    thread.start ([&]
                  { ++second; });
    thread.setFunction ([&]
                        { ++second; });
    release.countDown();
    ASSERT_TRUE (thread.waitForThreadToExit (-1));

    // The second job adds to a counter of its own, so a swapped function or a queued second run
    // would show up there.
    EXPECT_EQ (first.load(), 1);
    EXPECT_EQ (second.load(), 0);
}

TEST (LambdaThreadLauncher, FinishedThreadIsRemovedOnTheMessageThread)
{
    qx::LambdaThreadLauncher launcher;
    std::atomic<int> runs { 0 };
    auto captured = std::make_shared<int> (7);
    std::weak_ptr<int> watch (captured);

    launcher.launch ({ [&runs, captured]
                       { ++runs; },
                       "newVersionCheck", 60000 });
    // Drops the test's own reference, so the copy captured by the job is the last one and `watch`
    // expires exactly when the job is destroyed.
    captured.reset();
    // This holds even if the job has already finished, because its thread is removed on the
    // message thread, which has not run its loop yet.
    EXPECT_EQ (launcher.getNumThreads(), 1);

    ASSERT_TRUE (rxb2test::pumpUntil ("launcher.getNumThreads() == 0", [&]
                                      { return launcher.getNumThreads() == 0; }));
    EXPECT_EQ (runs.load(), 1);
    EXPECT_TRUE (watch.expired()); // the job and its captures were released
    EXPECT_EQ (launcher.getNumForcedStops(), 0);
}

TEST (LambdaThreadLauncher, DestroyedWhileAJobRunsAsksItToExitAndNeedsNoKill)
{
    rxb2test::Latch entered (1);
    std::atomic<bool> returnedNormally { false };

    {
        auto launcher = std::make_unique<qx::LambdaThreadLauncher>();
        launcher->launch ({ [&]
                            {
                                entered.countDown();
                                // The wait has no timeout and ends when the thread is notified;
                                // the loop then looks at the exit flag again, so a wake-up without
                                // an exit request just goes back to sleep.
                                while (! juce::Thread::currentThreadShouldExit())
                                    juce::Thread::getCurrentThread()->wait (-1);
                                returnedNormally = true;
                            },
                            "job", 60000 });
        entered.wait();

        // A job killed by force would never get to set its flag.
        launcher.reset();
    }

    EXPECT_TRUE (returnedNormally.load());
}

TEST (LambdaThreadLauncher, ThreadWhoseUpdateIsPendingIsDeletedByTheDestructor)
{
    std::atomic<bool> ran { false };

    {
        qx::LambdaThreadLauncher launcher;
        launcher.launch ({ [&ran]
                           { ran = true; },
                           "job", 1000 });

        // The message loop is not run, so the removal posted by the finished thread stays pending.
        while (! ran.load())
            std::this_thread::yield();

        // The job has run, yet its thread still counts, so the launcher is destroyed with that
        // thread in its list.
        EXPECT_EQ (launcher.getNumThreads(), 1);
    }

    rxb2test::drainMessages(); // a stale removal would touch the dead launcher here
    SUCCEED();
}

namespace
{
    // `steps` goes from 0 to 1 in runTask and from 1 to 2 in taskFinished, each on its proper
    // thread. A run on the message thread stores -100, which taskFinished leaves alone, so a final
    // 2 proves both the order and the threads.
    struct RecordingTask : qx::BackgroundTask
    {
        RecordingTask (std::atomic<int>& stepsToUse, std::atomic<bool>& deletedFlag)
            : qx::BackgroundTask ("task"), steps (stepsToUse), deleted (deletedFlag) {}
        ~RecordingTask() override { deleted = true; }

        void runTask() override
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                steps = -100;
            else
                steps = 1;
        }

        void taskFinished() override
        {
            if (steps == 1 && juce::MessageManager::getInstance()->isThisTheMessageThread())
                steps = 2;
        }

        std::atomic<int>& steps;
        std::atomic<bool>& deleted;
    };
}

TEST (BackgroundTask, RunsOnItsThreadReportsOnTheMessageThreadAndDeletesItself)
{
    std::atomic<int> steps { 0 };
    std::atomic<bool> deleted { false };

    (new RecordingTask (steps, deleted))->start();

    // The test waits for the deletion and not for the steps, since the deletion comes last; the
    // locals that the task refers to must outlive it.
    ASSERT_TRUE (rxb2test::pumpUntil ("deleted.load()", [&]
                                      { return deleted.load(); }));
    EXPECT_EQ (steps.load(), 2);
}

TEST (BackgroundTask, DestroyedBeforeStartReturnsAtOnce)
{
    std::atomic<int> steps { 0 };
    std::atomic<bool> deleted { false };

    delete new RecordingTask (steps, deleted);
    EXPECT_TRUE (deleted.load());
    // Either branch of runTask would have changed the value, so 0 shows that the task never ran.
    EXPECT_EQ (steps.load(), 0);
}

namespace
{
    // Outlives the job that fills it. The flags build on one another: `finishedOnWorker` needs
    // `ranOnWorker`, and `finishedOnMessage` needs `finishedOnWorker`, so the last one being true
    // vouches for the whole sequence.
    struct Record
    {
        std::atomic<int> order { 0 };
        std::atomic<bool> ranOnWorker { false }, finishedOnWorker { false }, finishedOnMessage { false };
        std::atomic<bool> jobDeleted { false };
        juce::String threadName;
    };

    struct RecordingJob : qx::Worker::Job
    {
        RecordingJob (Record& r, rxb2test::Latch* gateToUse = nullptr) : Job ("probe"), record (r), gate (gateToUse) {}
        ~RecordingJob() override { record.jobDeleted = true; }

        void run() override
        {
            // Without a gate the job runs straight through; with one it blocks the worker's thread
            // until the test opens it.
            if (gate != nullptr)
                gate->wait();
            record.threadName = juce::Thread::getCurrentThread()->getThreadName();
            record.ranOnWorker = ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        void finishOnWorkerThread() override
        {
            record.finishedOnWorker = record.ranOnWorker && ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        void finishOnMessageThread() override
        {
            record.finishedOnMessage = record.finishedOnWorker && juce::MessageManager::getInstance()->isThisTheMessageThread();
        }

        Record& record;
        rxb2test::Latch* gate;
    };
}

TEST (WorkerPool, WorkerRunsItsJobInOrderAndLeavesThePool)
{
    qx::WorkerPool pool (10);
    Record record;

    // The test keeps neither pointer and deletes neither object; the job's destructor flag and the
    // pool's count show that both have been dealt with.
    new qx::Worker (new RecordingJob (record), &pool);
    EXPECT_EQ (pool.getNumWorkers(), 1);

    ASSERT_TRUE (rxb2test::pumpUntil ("record.jobDeleted.load()", [&]
                                      { return record.jobDeleted.load(); }));
    // The name is a plain string written on the worker's thread. Reading it is in order here
    // because `jobDeleted` is set later and has already been seen as true.
    EXPECT_EQ (record.threadName, "worker-probe");
    EXPECT_TRUE (record.finishedOnMessage.load());
    EXPECT_EQ (pool.getNumWorkers(), 0);
}

TEST (WorkerPool, EmptyPoolWaitsForNothing)
{
    qx::WorkerPool pool (10);
    EXPECT_TRUE (pool.waitForAll());
}

TEST (WorkerPool, WaitForAllDeletesWorkersOnceTheirThreadsEnd)
{
    qx::WorkerPool pool (-1); // no stop limit: the pool waits for the thread itself, not a clock
    Record record;
    rxb2test::Latch gate (1);

    new qx::Worker (new RecordingJob (record, &gate), &pool);

    // The job is released from another thread while the message thread waits in the pool.
    std::thread releaser ([&]
                          { gate.countDown(); });
    EXPECT_TRUE (pool.waitForAll());
    releaser.join();

    EXPECT_TRUE (record.jobDeleted.load());
    // The worker's own closing step still takes place, as it needs no message thread.
    EXPECT_TRUE (record.finishedOnWorker.load());
    EXPECT_FALSE (record.finishedOnMessage.load()); // the pool deleted it before its report
    rxb2test::drainMessages();                      // a dropped report that still ran would touch the deleted job here
}
