/*
 * Checks the order in which broadcast strings reach their listeners, and that posting from other
 * threads does not allocate. A broadcast from a helper thread is queued until the message thread
 * delivers it, while one made on the message thread first empties the queue and then delivers
 * itself. The recorders write into a log owned by the test, and the log is touched on the message
 * thread alone, so it needs no lock.
 */
#include "framework/threads/StringBroadcaster.h"
#include "tests/common/TestSupport.h"

#include <thread>
#include <vector>

namespace
{

    // Several recorders can share one log, so the tags show the order of calls between listeners
    // as well as between messages.
    struct Recorder : public qx::StringBroadcaster::Listener
    {
        explicit Recorder (juce::StringArray& logToUse, const char* tagToUse = "") : log (logToUse), tag (tagToUse) {}
        void messageReceived (const juce::String& message) override
        {
            log.add (tag + message);
            // The hook runs after the entry is logged, so a listener that removes itself here has
            // still recorded the current message.
            if (onMessage)
                onMessage();
        }
        juce::StringArray& log;
        juce::String tag;
        std::function<void()> onMessage;
    };
}

TEST (StringBroadcaster, ABroadcastOnTheMessageThreadDeliversThePendingMessagesFirst)
{
    qx::StringBroadcaster broadcaster;
    juce::StringArray log;
    Recorder a (log, "a:"), b (log, "b:");
    broadcaster.addListener (&a);
    broadcaster.addListener (&b);

    std::thread ([&]
                 {
        broadcaster.broadcast ("one");
        broadcaster.broadcast ("two"); })
        .join();
    EXPECT_EQ (broadcaster.getNumPending(), 2);
    EXPECT_TRUE (log.isEmpty());

    broadcaster.broadcast ("three");

    // In order, each to every listener, last added first.
    EXPECT_EQ (log, juce::StringArray ({ "b:one", "a:one", "b:two", "a:two", "b:three", "a:three" }));
    EXPECT_EQ (broadcaster.getNumPending(), 0);
}

TEST (StringBroadcaster, AListenerMayRemoveItselfWhileItIsCalled)
{
    qx::StringBroadcaster broadcaster;
    juce::StringArray log;
    Recorder a (log, "a:"), b (log, "b:"), c (log, "c:");
    broadcaster.addListener (&a);
    broadcaster.addListener (&b);
    broadcaster.addListener (&c);
    c.onMessage = [&]
    { broadcaster.removeListener (&c); };

    // `c` logs "x" and then removes itself in the middle of the delivery; `b` and `a` must still
    // get "x", and "y" goes to those two alone.
    broadcaster.broadcast ("x");
    broadcaster.broadcast ("y");
    EXPECT_EQ (log, juce::StringArray ({ "c:x", "b:x", "a:x", "b:y", "a:y" }));
}

TEST (StringBroadcaster, MessagesFromManyThreadsAllArriveEachThreadsInItsOrder)
{
    qx::StringBroadcaster broadcaster;
    juce::StringArray log;
    Recorder r (log);
    broadcaster.addListener (&r);

    constexpr int numThreads = 4, perThread = 300;
    // The texts are built before the threads start, so the allocations made for them stay out of
    // the counts.
    std::vector<juce::String> texts[numThreads];
    for (int t = 0; t < numThreads; ++t)
        for (int i = 0; i < perThread; ++i)
            texts[t].push_back (juce::String (t) + ":" + juce::String (i));

    // A thread writes its own slot and the test reads the slots after the joins, so plain longs
    // are enough.
    long allocations[numThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
                              {
            rxb2test::ScopedAllocationCounter counter;
            for (const auto& text : texts[t])
                broadcaster.broadcast (text);
            allocations[t] = counter.count(); });

    // The message thread delivers while the others are still posting.
    rxb2test::pumpUntil ("log.size() > 0", [&]
                            { return log.size() > 0; });
    for (auto& th : threads)
        th.join();

    ASSERT_TRUE (rxb2test::pumpUntil ("log.size() == numThreads * perThread", [&]
                                         { return log.size() == numThreads * perThread; }));

    // Holds the next index expected from each thread. The text "2:17" gives t = 2 and i = 17,
    // which must equal next[2], and that then becomes 18. Messages of different threads may
    // interleave freely.
    int next[numThreads] = {};
    for (const auto& m : log)
    {
        const auto t = m.upToFirstOccurrenceOf (":", false, false).getIntValue();
        const auto i = m.fromFirstOccurrenceOf (":", false, false).getIntValue();
        ASSERT_TRUE (t >= 0 && t < numThreads);
        EXPECT_EQ (i, next[t]++) << m;
    }

    for (int t = 0; t < numThreads; ++t)
        EXPECT_EQ (allocations[t], 0) << "thread " << t; // a copy of a text only counts a reference
}
