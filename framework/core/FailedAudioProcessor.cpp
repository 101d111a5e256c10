/*
 * Stands in for a plug-in that could not start, so the host can still load, play and save its
 * project. Audio comes out silent, and layout questions go to the wrapped processor when there is
 * one. State passes from load to save through lastHostState, which stateLock guards because the
 * two calls may come on different threads. The editor keeps no copy of the error: a deferred
 * callback after construction and each click both end in showErrorMessage, which reads
 * getLastLoadError() at that moment.
 */
#include "framework/core/FailedAudioProcessor.h"
#include "framework/ui/DialogRunner.h"
#include "framework/core/PluginResources.h"

namespace qx
{

    FailedAudioProcessor::FailedAudioProcessor (juce::AudioProcessor* wrappedProcessor)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          wrapped (wrappedProcessor)
    {
    }

    FailedAudioProcessor::~FailedAudioProcessor() = default;

    void FailedAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
    {
        // Zero every channel outright. AudioBuffer::clear() writes nothing when the buffer is marked
        // clear, and a host's reused channel memory can carry that mark over stale samples.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::clear (buffer.getWritePointer (channel), buffer.getNumSamples());
    }

    juce::AudioProcessorEditor* FailedAudioProcessor::createEditor()
    {
        return new FailedAudioProcessorEditor (*this);
    }

    void FailedAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
    {
        const juce::ScopedLock sl (stateLock);

        if (lastHostState.getSize() > 0)
            destData = lastHostState;
    }

    void FailedAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
    {
        // The copy, which may allocate, is made before the lock is taken, so a concurrent save
        // waits only for the swap. Null data or a size of zero or less leaves it empty, and the
        // swap then drops the kept chunk.
        juce::MemoryBlock copy;

        if (data != nullptr && sizeInBytes > 0)
            copy.append (data, (size_t) sizeInBytes);

        const juce::ScopedLock sl (stateLock);
        // The previous chunk moves into copy, which is declared before the lock and so is freed
        // after the lock is released.
        lastHostState.swapWith (copy);
    }

    bool FailedAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
    {
        if (wrapped != nullptr)
            return wrapped->checkBusesLayoutSupported (layout);

        // Only the first bus on each side is looked at, and a missing one counts as 0 channels.
        // Layouts of 1 in, 1 out or 2 in, 2 out pass; 1 in, 2 out and 0 in, 2 out are refused.
        const int in = layout.inputBuses.isEmpty() ? 0 : layout.inputBuses.getReference (0).size();
        const int out = layout.outputBuses.isEmpty() ? 0 : layout.outputBuses.getReference (0).size();

        return (in == 1 && out == 1) || (in == 2 && out == 2);
    }

    juce::int32 FailedAudioProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                                      const juce::AudioChannelSet& mainOutputLayout,
                                                                      bool idForAudioSuite) const
    {
        // Asking the wrapped processor keeps the IDs the same as those it would report itself.
        if (wrapped != nullptr)
            return wrapped->getAAXPluginIDForMainBusConfig (mainInputLayout, mainOutputLayout, idForAudioSuite);

        return juce::AudioProcessor::getAAXPluginIDForMainBusConfig (mainInputLayout, mainOutputLayout, idForAudioSuite);
    }

    //==============================================================================
    FailedAudioProcessorEditor::FailedAudioProcessorEditor (FailedAudioProcessor& owner)
        : juce::AudioProcessorEditor (owner)
    {
        setSize (300, 200);
        setInterceptsMouseClicks (true, false);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        triggerAsyncUpdate();
    }

    FailedAudioProcessorEditor::~FailedAudioProcessorEditor()
    {
        // A callback still pending must not run on an editor that is being destroyed.
        cancelPendingUpdate();
    }

    namespace
    {
        /** A font whose height makes `text` span 90 % of `width`. */
        juce::Font fitToWidth (juce::Font font, const juce::String& text, int width)
        {
            // Text width grows in proportion to font height, so one measurement at height 100
            // gives the scale. If the text measures 400 there and width is 300, the height becomes
            // 300 / 400 * 90 = 67.5 and the text spans about 270.
            font.setHeight (100.0f);
            const auto textWidth = font.getStringWidthFloat (text);

            if (textWidth > 0.0f)
                font.setHeight (((float) width / textWidth) * (100.0f * 0.9f));

            return font;
        }
    }

    void FailedAudioProcessorEditor::paint (juce::Graphics& g)
    {
        const int w = getWidth();
        const int h = getHeight();

        if (w < 10 || h < 5)
            return;

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff202020), 0.0f, 0.0f,
                                                 juce::Colour (0xff8f2020), 0.0f, (float) h, false));
        g.fillAll();

        const int half = h / 2;
        const juce::Colour shadow (0xff171717), text (0xfff0f0f0);

        const juce::String title ("Fen RXB-2 failed to load");
        g.setFont (fitToWidth (juce::Font (100.0f, juce::Font::bold), title, w));
        // The shadow is drawn first, 3 pixels right and down, so the light text covers all but its
        // edge.
        g.setColour (shadow);
        g.drawText (title, juce::Rectangle<int> (3, 3, w, half), juce::Justification::centredBottom, true);
        g.setColour (text);
        g.drawText (title, juce::Rectangle<int> (0, 0, w, half), juce::Justification::centredBottom, true);

        const juce::String more ("Click here for more information");
        g.setFont (fitToWidth (juce::Font (100.0f, juce::Font::underlined), more, w));
        g.setColour (shadow);
        g.drawText (more, juce::Rectangle<int> (2, half + 12, w, half - 10), juce::Justification::centredTop, true);
        g.setColour (text);
        g.drawText (more, juce::Rectangle<int> (0, half + 10, w, half - 10), juce::Justification::centredTop, true);
    }

    void FailedAudioProcessorEditor::mouseUp (const juce::MouseEvent&)
    {
        showErrorMessage();
    }

    void FailedAudioProcessorEditor::handleAsyncUpdate()
    {
        showErrorMessage();
    }

    void FailedAudioProcessorEditor::showErrorMessage()
    {
        DialogRunner::get().showMessage (DialogRunner::Icon::warning, "Fen RXB-2 Error", getLastLoadError(), "OK", {});
    }

} // namespace qx
