#include "framework/threads/BackgroundTask.h"

namespace qx
{

    BackgroundTask::BackgroundTask (const juce::String& nameOfThread)
        : juce::Thread (nameOfThread)
    {
    }

    BackgroundTask::~BackgroundTask()
    {
        cancelPendingUpdate();

        if (isThreadRunning())
        {
            // The thread never waits on the message thread (it only posts its report), so waiting here
            // without running the message loop cannot deadlock.
            signalThreadShouldExit();
            notify();
            waitForThreadToExit (stopWaitSeconds >= 0 ? stopWaitSeconds * 1000 : -1);
        }

        // Left to the thread base's unlimited wait when the task ignored the exit request.
        stopThread (-1);
    }

    void BackgroundTask::start()
    {
        startThread (juce::Thread::Priority::low);
    }

    void BackgroundTask::run()
    {
        runTask();
        triggerAsyncUpdate();
    }

    void BackgroundTask::handleAsyncUpdate()
    {
        taskFinished();
        delete this;
    }

} // namespace qx
