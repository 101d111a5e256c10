/*
 * Loads a built module through JUCE's hosting, runs audio through it in blocks of chosen sizes,
 * and takes its saved state apart or puts it together again. An instance comes from load, goes
 * through prepare for its layout and rate, and is then ready for process. pluginChunk and
 * withPluginChunk mirror each other, so a chunk written by one can be read back by the other.
 * Waiting goes through waitFor, which keeps the message loop turning, and callOnHostThread relies
 * on that while a second thread makes its call.
 */
#include "PluginTestHost.h"

#include "tests/common/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>

namespace rxb2test
{
    PluginTestHost::PluginTestHost()
    {
        // The manager takes ownership of both formats.
        formats.addFormat (new juce::VST3PluginFormat());
        formats.addFormat (new juce::VSTPluginFormat());
    }

    PluginTestHost::~PluginTestHost() = default;

    juce::File PluginTestHost::moduleFile (Format format)
    {
        // The installed modules can be checked instead of the build tree's.
        const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable (format == Format::vst3 ? "RXB2_TEST_VST3_BUNDLE"
                                                                                                       : "RXB2_TEST_VST2_MODULE",
                                                                                {});

        // A variable that is unset or holds a relative path falls through to the build tree's
        // module.
        if (juce::File::isAbsolutePath (fromEnvironment))
            return juce::File (fromEnvironment);

        // A VST 3 binary lies two folders down in its bundle, as in
        // Name.vst3/Contents/x86_64-linux, and the bundle itself is what gets loaded.
        if (format == Format::vst3)
            return juce::File (RXB2_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();

        return juce::File (RXB2_VST2_PATH);
    }

    const char* PluginTestHost::formatName (Format format)
    {
        // load compares these with the names JUCE gives its formats, so they must match exactly:
        // JUCE's VST 2 format is called plain "VST".
        return format == Format::vst3 ? "VST3" : "VST";
    }

    std::unique_ptr<juce::AudioPluginInstance> PluginTestHost::load (Format format, double sampleRate, int blockSize,
                                                                     juce::String& error)
    {
        juce::AudioPluginFormat* chosen = nullptr;

        for (auto* f : formats.getFormats())
            if (f->getName() == formatName (format))
                chosen = f;

        if (chosen == nullptr)
        {
            error = "no hosting for " + juce::String (formatName (format));
            return {};
        }

        const auto file = moduleFile (format);
        juce::OwnedArray<juce::PluginDescription> found;
        chosen->findAllTypesForFile (found, file.getFullPathName());

        if (found.isEmpty())
        {
            error = "no plug-in found in " + file.getFullPathName();
            return {};
        }

        // From here on the error text is JUCE's own.
        return chosen->createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
    }

    bool PluginTestHost::prepare (juce::AudioPluginInstance& instance, int in, int out, double sampleRate, int maxBlockSize)
    {
        // The layout may only change while the instance is not prepared, so an earlier preparation
        // is undone first.
        instance.releaseResources();

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (in));
        layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (out));

        // A refusal does not stop the preparation: the instance is then prepared with the layout
        // it still has, and only the returned false tells the caller.
        const auto accepted = instance.setBusesLayout (layout);
        instance.setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
        instance.prepareToPlay (sampleRate, maxBlockSize);
        return accepted;
    }

    juce::AudioBuffer<float> PluginTestHost::process (juce::AudioPluginInstance& instance,
                                                      const juce::AudioBuffer<float>& input,
                                                      const std::vector<int>& blockSizes,
                                                      bool bypassed)
    {
        int total = 0;
        for (auto n : blockSizes)
            total += n;

        const auto numIn = instance.getTotalNumInputChannels();
        const auto numOut = instance.getTotalNumOutputChannels();
        // Plug-ins process in place, so one buffer carries both input and output: 1 in and 2 out
        // need 2 channels.
        const auto width = juce::jmax (numIn, numOut);

        juce::AudioBuffer<float> output (numOut, total);
        output.clear();

        juce::AudioBuffer<float> block (width, juce::jmax (1, *std::max_element (blockSizes.begin(), blockSizes.end())));
        juce::MidiBuffer midi;
        int position = 0;

        for (auto n : blockSizes)
        {
            // The last argument keeps the memory allocated for the largest block, so sizes such as
            // 64, 0, 512 cause no new allocation on the way.
            block.setSize (width, n, false, false, true);
            // Channels without an input would otherwise still hold the previous block's output.
            block.clear();

            for (int ch = 0; ch < numIn; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto source = position + i;
                    // An input with fewer channels repeats its last one: with mono input, channel
                    // 1 reads min (1, 0) = 0.
                    block.setSample (ch, i, source < input.getNumSamples() ? input.getSample (juce::jmin (ch, input.getNumChannels() - 1), source) : 0.0f);
                }

            if (bypassed)
                instance.processBlockBypassed (block, midi);
            else
                instance.processBlock (block, midi);

            for (int ch = 0; ch < numOut; ++ch)
                if (n > 0)
                    output.copyFrom (ch, position, block, ch, 0, n);

            // Events the plug-in put out must not come back to it as input with the next block.
            midi.clear();
            position += n;
        }

        return output;
    }

    juce::MemoryBlock PluginTestHost::getState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock block;
        instance.getStateInformation (block);
        return block;
    }

    namespace
    {
        // JUCE's VST 2 host stores an FXB bank of one opaque chunk: seven big-endian words, 128
        // reserved bytes, the chunk size and the chunk.
        constexpr size_t fxbChunkSizeOffset = 7 * 4 + 128;
        // The size stands at byte 156 (28 + 128) and the chunk starts at byte 160.
        constexpr size_t fxbChunkOffset = fxbChunkSizeOffset + 4;

        // Does not check the length: callers first make sure that the block reaches
        // fxbChunkOffset.
        juce::uint32 readBigEndian (const juce::MemoryBlock& b, size_t offset)
        {
            return juce::ByteOrder::bigEndianInt (static_cast<const char*> (b.getData()) + offset);
        }

        void writeBigEndian (juce::MemoryBlock& b, size_t offset, juce::uint32 value)
        {
            // Highest byte first, whatever the machine's own order: 300 becomes 0, 0, 1, 44.
            auto* p = static_cast<juce::uint8*> (b.getData()) + offset;
            p[0] = (juce::uint8) (value >> 24);
            p[1] = (juce::uint8) (value >> 16);
            p[2] = (juce::uint8) (value >> 8);
            p[3] = (juce::uint8) value;
        }
    }

    juce::MemoryBlock PluginTestHost::pluginChunk (Format format, const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock chunk;

        if (format == Format::vst3)
        {
            // The text is in MemoryBlock's own base64 form, which starts with the byte count, so
            // other base64 decoders do not fit.
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
                if (auto* component = xml->getChildByName ("IComponent"))
                    chunk.fromBase64Encoding (component->getAllSubText());

            return chunk;
        }

        if (hostState.getSize() < fxbChunkOffset)
            return chunk;

        const auto size = (size_t) readBigEndian (hostState, fxbChunkSizeOffset);

        // A size that points past the end leaves the chunk empty: a state of 200 bytes can hold at
        // most 40.
        if (fxbChunkOffset + size <= hostState.getSize())
            chunk.append (static_cast<const char*> (hostState.getData()) + fxbChunkOffset, size);

        return chunk;
    }

    juce::MemoryBlock PluginTestHost::withPluginChunk (Format format, const juce::MemoryBlock& hostState,
                                                       const juce::MemoryBlock& chunk)
    {
        juce::MemoryBlock result;

        if (format == Format::vst3)
        {
            if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            {
                if (auto* component = xml->getChildByName ("IComponent"))
                {
                    // Added text goes in as a further element, so the old chunk must go first or
                    // both would be read as one.
                    component->deleteAllTextElements();
                    component->addTextElement (chunk.toBase64Encoding());
                }

                // A document without the component element is written back with its content
                // unchanged; only an unreadable state gives an empty result.
                juce::AudioProcessor::copyXmlToBinary (*xml, result);
            }

            return result;
        }

        if (hostState.getSize() < fxbChunkOffset)
            return result;

        // The header is kept as it was, and whatever followed it is replaced.
        result.append (hostState.getData(), fxbChunkOffset);
        result.append (chunk.getData(), chunk.getSize());
        // This length leaves out the first two words, itself included: a chunk of 100 bytes makes
        // 260 in all, so 252 is written. It has to come after both appends.
        writeBigEndian (result, 4, (juce::uint32) (result.getSize() - 8));
        writeBigEndian (result, fxbChunkSizeOffset, (juce::uint32) chunk.getSize());
        return result;
    }

    bool PluginTestHost::installNonFatalXErrorHandler()
    {
        // The qualification is needed: the bare name would find this member and call itself
        // without end.
        return rxb2test::installNonFatalXErrorHandler();
    }

    int PluginTestHost::getNumXErrors() noexcept
    {
        return rxb2test::getNumXErrors();
    }

    bool PluginTestHost::waitFor (const char* what, const std::function<bool()>& done)
    {
        return pumpUntil (what, done);
    }

    std::vector<float> PluginTestHost::ownValues (juce::AudioPluginInstance& instance)
    {
        // Values are in the host's range of 0 to 1. The instance must have at least
        // numOwnParameters parameters, as the index is not checked.
        std::vector<float> values;
        for (int i = 0; i < numOwnParameters; ++i)
            values.push_back (instance.getParameters()[i]->getValue());
        return values;
    }

    void PluginTestHost::callOnHostThread (const std::function<void()>& call, const char* what)
    {
        std::atomic<bool> done { false };
        std::thread host ([&]
                          {
            call();
            // Set last, so once it reads true the call's effects are visible to this thread.
            done.store (true); });

        if (! waitFor (what, [&]
                       { return done.load(); }))
        {
            // The call still runs, on the plug-in and on this frame: neither may go while it
            // does, and joining would hang until ctest's time-out without a word. The process
            // ends here instead, naming the wait.
            endTestProcess ("gave up after " + juce::String (pumpUntilLimitMs / 1000) + " s waiting for " + what);
        }

        // The thread has nothing left to do by now, so this returns at once.
        host.join();
    }
}
