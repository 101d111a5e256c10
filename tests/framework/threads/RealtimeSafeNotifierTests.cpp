/*
 * Checks how requests made on one thread become calls on the message thread, through the notifier,
 * the dispatcher thread its instances share, and the updater. The usual path is a request from a
 * helper thread that is joined at once; it stays pending because the test body occupies the
 * message thread, and the callback runs when the test pumps the loop. A request made on the
 * message thread itself runs before the call returns. The dispatcher is a single shared instance
 * that runs while a notifier exists, so a notifier left alive by one test would upset the tests
 * that check its count.
 */
#include "framework/threads/AsapUpdater.h"
#include "framework/threads/DispatcherThread.h"
#include "framework/threads/RealtimeSafeNotifier.h"
#include "tests/common/NullProcessor.h"
#include "tests/common/TestSupport.h"
#include "tests/framework/Latch.h"
#include "tests/framework/NotifierDispatch.h"

#include <thread>
#include <vector>

namespace
{
    /** Notifies `notifier` from a fresh thread and waits for that thread to finish. */
    void notifyFromOtherThread (qx::RealtimeSafeNotifier& notifier)
    {
        // The join means the request has been made by the time this returns, and it keeps the
        // captured reference valid for the thread's whole life.
        std::thread ([&notifier]
                     { notifier.notify(); })
            .join();
    }

}

TEST (RealtimeSafeNotifier, NotifyOnTheMessageThreadRunsAtOnceAndLeavesNothingPending)
{
    int calls = 0;
    qx::RealtimeSafeNotifier notifier ([&calls]
                                       { ++calls; });

    notifier.notify();

    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (notifier.isPending());
}

TEST (RealtimeSafeNotifier, NotifyFromAnotherThreadIsCalledOnTheMessageThread)
{
    std::atomic<bool> onMessageThread { false };
    std::atomic<int> calls { 0 };
    qx::RealtimeSafeNotifier notifier ([&]
                                       {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++calls; });

    notifyFromOtherThread (notifier);
    EXPECT_TRUE (notifier.isPending());

    ASSERT_TRUE (rxb2test::pumpUntil ("calls.load() > 0", [&]
                                      { return calls.load() > 0; }));
    EXPECT_TRUE (onMessageThread.load());
    EXPECT_FALSE (notifier.isPending());
}

TEST (RealtimeSafeNotifier, RequestsFromManyThreadsGiveOneCall)
{
    std::atomic<int> calls { 0 };
    qx::RealtimeSafeNotifier notifier ([&calls]
                                       { ++calls; });

    constexpr int kThreads = 16;
    // `start` holds the threads back until the last one has been created, so their requests
    // overlap; `done` opens after 16 threads have made 100 requests each, 1600 in total.
    rxb2test::Latch start (1), done (kThreads);
    std::vector<std::thread> threads;

    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back ([&]
                              {
            start.wait();
            for (int n = 0; n < 100; ++n)
                notifier.notify();
            done.countDown(); });

    // The message thread does not run its loop until every request is in, so no dispatch can
    // come between them.
    start.countDown();
    done.wait();
    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (rxb2test::pumpUntil ("calls.load() > 0", [&]
                                      { return calls.load() > 0; }));
    // The pump returns at the first call, so a surplus second call could still be on its way; one
    // more dispatch gives it the chance to show up in the count.
    rxb2test::waitForOneMoreNotifierDispatch();
    EXPECT_EQ (calls.load(), 1);
}

TEST (RealtimeSafeNotifier, NotifiedAgainDuringItsCallbackIsCalledAgain)
{
    std::atomic<int> calls { 0 };
    // The callback reaches its own notifier through this pointer, which is set before the first
    // request is made.
    qx::RealtimeSafeNotifier* self = nullptr;
    qx::RealtimeSafeNotifier notifier ([&]
                                       {
        // The helper thread is joined inside the callback, so the second request surely arrives
        // while the first call is still running. The second call makes no request, which ends the
        // chain at two.
        if (++calls == 1)
            notifyFromOtherThread (*self); });
    self = &notifier;

    notifyFromOtherThread (notifier);
    EXPECT_TRUE (rxb2test::pumpUntil ("calls.load() >= 2", [&]
                                      { return calls.load() >= 2; }));
    EXPECT_EQ (calls.load(), 2);
}

TEST (RealtimeSafeNotifier, DestroyedWhilePendingIsNeverCalled)
{
    std::atomic<int> calls { 0 };
    qx::RealtimeSafeNotifier keepAlive; // keeps the dispatcher running past the destruction

    {
        auto notifier = std::make_unique<qx::RealtimeSafeNotifier> ([&calls]
                                                                    { ++calls; });
        notifyFromOtherThread (*notifier);
        // Without a pending request at this point the test would pass without proving anything
        // about destruction.
        ASSERT_TRUE (notifier->isPending());
    }

    rxb2test::waitForOneMoreNotifierDispatch();
    EXPECT_EQ (calls.load(), 0);
}

TEST (RealtimeSafeNotifier, NotifierDestroyedByAnEarlierCallbackInTheSameDispatchIsNotCalled)
{
    std::atomic<int> victimCalls { 0 };
    std::unique_ptr<qx::RealtimeSafeNotifier> a, b;
    a = std::make_unique<qx::RealtimeSafeNotifier>();
    b = std::make_unique<qx::RealtimeSafeNotifier>();

    // Whichever comes first in address order deletes the other.
    auto* first = std::min (a.get(), b.get());
    // The references bind to the owning pointers, not to the notifiers. If `b` has the lower
    // address, `firstOwner` is `b` and `secondOwner` is `a`, so the reset in the callback empties
    // `a`.
    auto& firstOwner = first == a.get() ? a : b;
    auto& secondOwner = first == a.get() ? b : a;
    firstOwner->callback = [&secondOwner]
    { secondOwner.reset(); };
    secondOwner->callback = [&victimCalls]
    { ++victimCalls; };

    // The requests are made in the reverse of address order, and both are pending before the
    // message thread runs its loop, so one dispatch finds the two of them.
    std::thread ([&]
                 { secondOwner->notify(); firstOwner->notify(); })
        .join();

    ASSERT_TRUE (rxb2test::pumpUntil ("secondOwner == nullptr", [&]
                                      { return secondOwner == nullptr; }));
    rxb2test::waitForOneMoreNotifierDispatch();
    EXPECT_EQ (victimCalls.load(), 0);
}

TEST (DispatcherThread, LastNotifierStopsTheThreadAndANewOneRestartsIt)
{
    auto& dispatcher = qx::DispatcherThread::getInstance();
    // The instance outlives single tests, so the start state is checked first; a notifier still
    // alive elsewhere would keep the thread running and spoil the checks below.
    ASSERT_EQ (dispatcher.getNumNotifiers(), 0);

    {
        qx::RealtimeSafeNotifier notifier;
        EXPECT_TRUE (dispatcher.isDispatcherRunning());
    }
    // Nothing is pumped between the end of the scope and this check, so the thread has to be
    // stopped by the time the destructor returns.
    EXPECT_FALSE (dispatcher.isDispatcherRunning());

    std::atomic<int> calls { 0 };
    qx::RealtimeSafeNotifier again ([&calls]
                                    { ++calls; });
    EXPECT_TRUE (dispatcher.isDispatcherRunning());
    notifyFromOtherThread (again);
    EXPECT_TRUE (rxb2test::pumpUntil ("calls.load() > 0", [&]
                                      { return calls.load() > 0; }));
}

TEST (DispatcherThread, DestroyingTheLastNotifierWhileADispatchWaitsForTheMessageThreadNeverKills)
{
    auto& dispatcher = qx::DispatcherThread::getInstance();
    // The counter belongs to the shared instance, so the test compares it with its earlier value
    // and does not expect zero.
    const int forcedBefore = dispatcher.getNumForcedStops();
    std::atomic<int> calls { 0 };

    {
        qx::RealtimeSafeNotifier notifier ([&calls]
                                           { ++calls; });
        notifyFromOtherThread (notifier);

        // The message thread does not run its loop here, so the dispatch the dispatcher posts
        // waits for it; wait until it has been posted.
        while (! dispatcher.isDispatchQueued())
            std::this_thread::yield();
    } // the last notifier goes while that dispatch is queued

    EXPECT_FALSE (dispatcher.isDispatcherRunning());
    EXPECT_EQ (dispatcher.getNumForcedStops(), forcedBefore);

    rxb2test::drainMessages(); // the queued dispatch runs over the empty set
    EXPECT_EQ (calls.load(), 0);
}

namespace
{
    // Records how often and on which thread the update ran. The members are atomic because the
    // update may run on a helper thread while the test reads them; the thread flag is written
    // before the count, so a reader that sees the new count also sees its flag.
    struct CountingUpdater : qx::AsapUpdater
    {
        std::atomic<int> updates { 0 };
        std::atomic<bool> lastOnMessageThread { false };
        void asapUpdate() override
        {
            lastOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++updates;
        }
    };

    using rxb2test::NullProcessor;
}

TEST (AsapUpdater, OnTheMessageThreadRunsAtOnce)
{
    CountingUpdater updater;
    updater.triggerAsapUpdate();
    EXPECT_EQ (updater.updates.load(), 1);
    EXPECT_FALSE (updater.isUpdatePending());
}

TEST (AsapUpdater, OfflineRunsOnTheCallingThreadBeforeReturning)
{
    // The processor is declared before the updater that receives its address, so it is destroyed
    // after it.
    NullProcessor processor;
    processor.setNonRealtime (true);
    CountingUpdater updater;
    updater.setProcessor (&processor);

    // Starting at -1 tells a helper thread that never got to the assignment from one that saw no
    // update, which would give 0. The join makes the plain int readable here.
    int seenOnReturn = -1;
    std::thread ([&]
                 { updater.triggerAsapUpdate(); seenOnReturn = updater.updates.load(); })
        .join();

    EXPECT_EQ (seenOnReturn, 1);
    EXPECT_FALSE (updater.lastOnMessageThread.load());
    EXPECT_FALSE (updater.isUpdatePending());
}

TEST (AsapUpdater, RealtimeFromAnotherThreadIsDeferredToTheMessageThread)
{
    // The processor keeps its default mode here; the missing setNonRealtime call is what separates
    // this case from the offline one.
    NullProcessor processor;
    CountingUpdater updater;
    updater.setProcessor (&processor);

    int seenOnReturn = -1;
    std::thread ([&]
                 { updater.triggerAsapUpdate(); seenOnReturn = updater.updates.load(); })
        .join();
    // The message loop has not run yet, so an update counted here could only have run on the
    // helper thread.
    EXPECT_EQ (seenOnReturn, 0);

    ASSERT_TRUE (rxb2test::pumpUntil ("updater.updates.load() > 0", [&]
                                      { return updater.updates.load() > 0; }));
    EXPECT_TRUE (updater.lastOnMessageThread.load());
}
