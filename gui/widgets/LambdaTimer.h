#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace qx
{

    /** A juce::Timer that runs a callable. Message thread; setCallback may be called from any thread
    (it assigns under the message manager's lock). */
    class LambdaTimer : public juce::Timer
    {
    public:
        LambdaTimer() = default;
        ~LambdaTimer() override { stopTimer(); }

        void setCallback (std::function<void()> newCallback)
        {
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            {
                const juce::MessageManagerLock lock;
                callback = std::move (newCallback);
            }
            else
            {
                callback = std::move (newCallback);
            }
        }

        bool isInCallback() const noexcept { return inCallback; }

        void timerCallback() override
        {
            inCallback = true;

            if (callback)
                callback();

            inCallback = false;
        }

    private:
        bool inCallback = false;
        std::function<void()> callback;
    };

} // namespace qx
