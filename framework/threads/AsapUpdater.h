#pragma once

#include <juce_events/juce_events.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace qx
{

    /** A juce::AsyncUpdater that runs its update at once when that is possible: on the message
    thread, when there is no message manager, or while its processor renders offline (then on the
    calling thread, before triggerAsapUpdate() returns). Otherwise it posts an async update as
    juce::AsyncUpdater does.
*/
    class AsapUpdater : public juce::AsyncUpdater
    {
    public:
        AsapUpdater() = default;
        ~AsapUpdater() override = default;

        /** The processor whose offline flag is consulted; null for none. Message thread. */
        void setProcessor (juce::AudioProcessor* processorToUse) noexcept { processor = processorToUse; }

        /** Any thread. Runs asapUpdate() at once (cancelling a pending async update) when on the
        message thread, without message manager, or while the processor renders offline; else
        triggers an async update. Note: as juce::AsyncUpdater does, posting the first pending update
        takes the message queue's lock and wakes the message thread, so this is not strictly
        real-time safe; from the audio thread prefer a qx::RealtimeSafeNotifier. */
        void triggerAsapUpdate();

        /** Calls asapUpdate(). */
        void handleAsyncUpdate() override;

        /** The update itself, supplied by each subclass. */
        virtual void asapUpdate() = 0;

    private:
        juce::AudioProcessor* processor = nullptr;

        JUCE_DECLARE_NON_COPYABLE (AsapUpdater)
    };

} // namespace qx
