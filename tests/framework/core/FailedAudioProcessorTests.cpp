/*
 * Drives qx::FailedAudioProcessor and its editor as a host would. The processor tests push a state
 * chunk, a sample buffer, MIDI and bus layouts through it and look at what comes back. The editor
 * tests install a RecordingRunner through qx::ScopedDialogRunner before the editor is made, so
 * error messages land in a vector instead of opening a window. The message text travels through
 * the global returned by qx::getLastLoadError(), which has to be set before the message is shown.
 * Opening posts its message to the message loop, so those tests pump the loop to see it.
 */
#include "framework/ui/DialogRunner.h"
#include "framework/core/FailedAudioProcessor.h"
#include "framework/core/PluginResources.h"
#include "tests/common/NullProcessor.h"
#include "tests/common/TestSupport.h"

namespace
{
    // Reports each message as closed before showMessage returns, so a caller that waits for
    // onClosed before showing another is never held up. Questions are answered with false and are
    // not recorded.
    struct RecordingRunner : qx::DialogRunner
    {
        struct Shown
        {
            Icon icon;
            juce::String title, message;
        };
        std::vector<Shown> shown;

        void ask (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                  std::function<void (bool)> onAnswer) override
        {
            if (onAnswer)
                onAnswer (false);
        }

        void showMessage (Icon icon, const juce::String& title, const juce::String& message,
                          const juce::String&, std::function<void()> onClosed) override
        {
            // The entry is stored before onClosed runs, so a callback that shows a further message
            // would still leave the list in showing order.
            shown.push_back ({ icon, title, message });
            if (onClosed)
                onClosed();
        }
    };

    // Narrower than the failed processor on its own, which also takes mono. That difference lets
    // the layout test see whether a wrapped processor has a say.
    struct StereoOnlyProcessor : rxb2test::NullProcessor
    {
        StereoOnlyProcessor() : rxb2test::NullProcessor (BusesProperties()
                                                             .withInput ("Input", juce::AudioChannelSet::stereo())
                                                             .withOutput ("Output", juce::AudioChannelSet::stereo())) {}
        bool isBusesLayoutSupported (const BusesLayout& l) const override
        {
            // A layout without an input bus counts as 0 main input channels, so it is refused here
            // too.
            return l.getMainInputChannels() == 2 && l.getMainOutputChannels() == 2;
        }
        const juce::String getName() const override { return "wrapped"; }
    };

    // Builds a layout with one output bus and at most one input bus. The canonical sets for 1, 2
    // and 4 channels are mono, stereo and quad. Without an input bus the value of in is not used.
    juce::AudioProcessor::BusesLayout layout (int in, int out, bool withInputBus = true)
    {
        juce::AudioProcessor::BusesLayout l;
        if (withInputBus)
            l.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
        l.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));
        return l;
    }
}

TEST (FailedAudioProcessor, HandsBackTheHostsChunkUnchanged)
{
    qx::FailedAudioProcessor processor;

    juce::MemoryBlock before;
    processor.getStateInformation (before);
    EXPECT_EQ (before.getSize(), 0u);

    juce::MemoryBlock chunk;
    // Appends one byte of each counter, the lowest on a little-endian machine, so i = 300 gives
    // 44. The pattern repeats every 256 bytes and holds zeros, so storage that stopped at a zero
    // byte would fail the comparison.
    for (int i = 0; i < 1000; ++i)
        chunk.append (&i, 1);

    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    EXPECT_EQ (saved, chunk);

    // Reading the state must not use it up: a host may save many times after one restore.
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    EXPECT_EQ (again, chunk);
}

TEST (FailedAudioProcessor, PassesSilenceAndLeavesMidiAlone)
{
    qx::FailedAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 33);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 33; ++i)
            buffer.setSample (c, i, 0.5f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);

    processor.processBlock (buffer, midi);

    // Without a channel argument getMagnitude takes the peak over both channels, so one check
    // covers the whole buffer.
    EXPECT_EQ (buffer.getMagnitude (0, 33), 0.0f);
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
}

TEST (FailedAudioProcessor, SilencesABufferThatIsMarkedClearButHoldsStaleSamples)
{
    // A host can hand over channel memory that still holds old samples while the buffer carries
    // JUCE's "clear" mark (writes through the read pointers keep the mark).
    qx::FailedAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    // setSample or getWritePointer would drop the clear mark, so the samples are written through
    // the read pointer. AudioBuffer::clear() returns early on a marked buffer, which means a
    // processBlock that relied on it alone would leave 8.0e31 in the memory.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            const_cast<float*> (buffer.getReadPointer (c))[i] = 8.0e31f;
    ASSERT_TRUE (buffer.hasBeenCleared());

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    // The raw samples are compared because getMagnitude answers 0 for a marked buffer without
    // looking at its memory.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getReadPointer (c)[i], 0.0f) << "channel " << c << ", sample " << i;
}

TEST (FailedAudioProcessor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    qx::FailedAudioProcessor alone;
    qx::FailedAudioProcessor wrapping (new StereoOnlyProcessor());

    // One layout with the expected answer of each processor. Mono/mono is the row where the two
    // differ: the failed processor accepts it alone, but the wrapped stereo-only one turns it
    // down.
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool alone, wrapping;
    };
    const Case cases[] = {
        { "mono/mono", layout (1, 1), true, false },
        { "stereo/stereo", layout (2, 2), true, true },
        { "mono/stereo", layout (1, 2), false, false },
        { "stereo/mono", layout (2, 1), false, false },
        { "no input bus", layout (0, 2, false), false, false },
        { "quad", layout (4, 4), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (alone.isBusesLayoutSupported (c.layout), c.alone);
        EXPECT_EQ (wrapping.isBusesLayoutSupported (c.layout), c.wrapping);
    }
}

TEST (FailedAudioProcessorEditor, ShowsTheErrorOnceOnOpeningAndOnEveryClick)
{
    RecordingRunner runner;
    qx::ScopedDialogRunner scoped (runner);
    // This is shared global state: it is set before the editor exists and emptied at the end, so
    // that the text does not leak into later tests.
    qx::getLastLoadError() = "box_main.bin is missing";

    qx::FailedAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 200);
    EXPECT_TRUE (runner.shown.empty()); // not before the message loop runs

    // Creating the editor only schedules the message, so the loop has to run until the runner has
    // recorded it.
    rxb2test::pumpUntil ("! runner.shown.empty()", [&]
                         { return ! runner.shown.empty(); });
    rxb2test::drainMessages(); // a second showing the editor had posted would run here
    ASSERT_EQ (runner.shown.size(), 1u);
    EXPECT_EQ (runner.shown[0].title, "Fen RXB-2 Error");
    EXPECT_EQ (runner.shown[0].message, "box_main.bin is missing");
    EXPECT_EQ (runner.shown[0].icon, qx::DialogRunner::Icon::warning);

    auto* failedEditor = dynamic_cast<qx::FailedAudioProcessorEditor*> (editor.get());
    ASSERT_NE (failedEditor, nullptr);
    // Direct calls show the message at once, without pumping: one from opening plus two here makes
    // 3.
    failedEditor->showErrorMessage(); // what each mouse-up does
    failedEditor->showErrorMessage();
    EXPECT_EQ (runner.shown.size(), 3u);

    qx::getLastLoadError() = {};
}

TEST (FailedAudioProcessorEditor, PaintsNothingWhenTooSmallAndTheGradientOtherwise)
{
    RecordingRunner runner;
    qx::ScopedDialogRunner scoped (runner);
    qx::FailedAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // Paints the editor into a fresh image that starts fully transparent, so a pixel that paint()
    // leaves alone reads as 0. The editor is resized first because paint() works from its current
    // size.
    auto render = [&] (int w, int h)
    {
        editor->setSize (w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    };

    // One side is too small at a time, first the width and then the height, so each must be enough
    // by itself to stop the painting.
    for (auto size : { std::pair<int, int> { 9, 200 }, { 300, 4 } })
    {
        auto image = render (size.first, size.second);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0u);
    }

    auto image = render (300, 200);
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff202020u);
    // Red climbs from 32 at the top to about 143 at the bottom, roughly half a step per row over
    // 200 rows, while green stays near 32. The tolerance of 3 takes up where exactly the gradient
    // ends and how it is rounded.
    const auto bottom = image.getPixelAt (0, 199);
    EXPECT_NEAR (bottom.getRed(), 0x8f, 3);
    EXPECT_NEAR (bottom.getGreen(), 0x20, 3);
    // Lets anything the editor has posted run while the recording runner is still installed to
    // receive it.
    rxb2test::drainMessages();
}
