#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace qx
{

    /** A named thread that runs one std::function<void()>.

    A long job should poll juce::Thread::currentThreadShouldExit() (or threadShouldExit() through
    the thread) so that stopping the thread never has to fall back on killing it.

    start() and setFunction() must be called from the thread that owns and starts this object.
*/
    class LambdaThread : public juce::Thread
    {
    public:
        /** A thread with the given name and no function. */
        explicit LambdaThread (const juce::String& nameOfThread);

        /** Stops the thread (waiting without limit, as juce::Thread does), then releases the function. */
        ~LambdaThread() override;

        /** Stores the job (setFunction) and starts the thread at normal priority. While the thread
        runs this changes nothing: the job is dropped and no second run begins. */
        void start (std::function<void()> job);

        /** Replaces the stored function while the thread is not running; while it runs the job is
        dropped. An empty job empties the stored function. */
        void setFunction (std::function<void()> job);

        /** True when a function is stored. */
        bool hasFunction() const noexcept { return function != nullptr; }

        /** Calls the stored function, if any. It stays stored afterwards. */
        void run() override;

    protected:
        /** Releases the stored function (on the calling thread). */
        void releaseFunction() { function = nullptr; }

    private:
        std::function<void()> function;

        JUCE_DECLARE_NON_COPYABLE (LambdaThread)
    };

} // namespace qx
