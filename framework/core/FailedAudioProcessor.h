#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qx
{

    /** The processor a host gets when the plug-in could not start: it loads, reports a stereo
    layout, passes silence and opens an editor that tells the user what went wrong
    (qx::getLastLoadError()).

    It owns the processor part of the core that failed (may be null). The state chunk the host
    restores is kept untouched and handed back on the next save, so saving the project never wipes
    the stored state of a plug-in that failed to load.
*/
    class FailedAudioProcessor : public juce::AudioProcessor
    {
    public:
        /** Takes ownership of the failed core's processor (may be null). */
        explicit FailedAudioProcessor (juce::AudioProcessor* wrappedProcessor = nullptr);
        ~FailedAudioProcessor() override;

        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}

        /** Audio thread: clears every channel; MIDI is left as it is. */
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        using juce::AudioProcessor::processBlock;

        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override;
        bool hasEditor() const override { return true; }

        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}

        /** Hands back, unchanged, the last chunk the host gave setStateInformation (nothing before
        that). Any thread. */
        void getStateInformation (juce::MemoryBlock& destData) override;

        /** Keeps a copy of the chunk, without reading it. Any thread; allocates. */
        void setStateInformation (const void* data, int sizeInBytes) override;

        /** With a wrapped processor: its own check (bus counts, then its answer). Without one: mono in
        and out, or stereo in and out. */
        bool isBusesLayoutSupported (const BusesLayout& layout) const override;

        juce::int32 getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                    const juce::AudioChannelSet& mainOutputLayout,
                                                    bool idForAudioSuite) const override;

    private:
        std::unique_ptr<juce::AudioProcessor> wrapped;
        juce::CriticalSection stateLock;
        juce::MemoryBlock lastHostState;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FailedAudioProcessor)
    };

    /** The fallback processor's editor: "Fen RXB-2 failed to load" over a dark red gradient, and
    "Click here for more information". The "Fen RXB-2 Error" box with the last load error opens
    once as soon as the message loop runs after the editor opened, and once more on each click.
    The box goes through qx::DialogRunner (never a modal loop). Message thread.
*/
    class FailedAudioProcessorEditor : public juce::AudioProcessorEditor,
                                       private juce::AsyncUpdater
    {
    public:
        explicit FailedAudioProcessorEditor (FailedAudioProcessor& owner);
        ~FailedAudioProcessorEditor() override;

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& event) override;

        /** Opens the error box (asynchronously). */
        void showErrorMessage();

    private:
        void handleAsyncUpdate() override;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FailedAudioProcessorEditor)
    };

} // namespace qx
