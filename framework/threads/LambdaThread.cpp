#include "framework/threads/LambdaThread.h"

namespace qx
{

    LambdaThread::LambdaThread (const juce::String& nameOfThread)
        : juce::Thread (nameOfThread)
    {
    }

    LambdaThread::~LambdaThread()
    {
        // The function may still be running: it must end before what it captured is destroyed.
        stopThread (-1);
        function = nullptr;
    }

    void LambdaThread::start (std::function<void()> job)
    {
        if (isThreadRunning())
            return;

        setFunction (std::move (job));
        startThread();
    }

    void LambdaThread::setFunction (std::function<void()> job)
    {
        if (! isThreadRunning())
            function = std::move (job);
    }

    void LambdaThread::run()
    {
        if (function)
            function();
    }

} // namespace qx
