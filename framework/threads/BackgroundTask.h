#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace qx
{

    /** A job that runs once on its own thread (low priority), then reports back on the message
    thread through taskFinished(), after which the task deletes itself. Create it with new and
    call start(); JUCE's shutdown sweep deletes a task still alive at shutdown.

    runTask() should poll threadShouldExit(): a task destroyed while running is asked to exit and
    waited for up to stopWaitSeconds (negative: without limit) before the thread base's own
    unlimited wait.
*/
    class BackgroundTask : public juce::Thread,
                           public juce::AsyncUpdater,
                           public juce::DeletedAtShutdown
    {
    public:
        /** Builds the task; the thread is not started. */
        explicit BackgroundTask (const juce::String& nameOfThread);

        /** Asks a running thread to exit and waits for it (see the class comment). Message thread. */
        ~BackgroundTask() override;

        /** Starts the thread at low priority. */
        void start();

        /** Calls runTask(), then posts the report to the message thread. */
        void run() override;

        /** The work, on the task's thread. */
        virtual void runTask() = 0;

        /** Called on the message thread once runTask() has returned; empty by default. */
        virtual void taskFinished() {}

        /** Message thread: taskFinished(), then deletes the task. */
        void handleAsyncUpdate() override;

    protected:
        /** Seconds the destructor waits for a running thread; negative waits without limit. */
        int stopWaitSeconds = 10;

    private:
        JUCE_DECLARE_NON_COPYABLE (BackgroundTask)
    };

} // namespace qx
