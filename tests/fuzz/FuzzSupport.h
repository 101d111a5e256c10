#pragma once

// What every fuzz target shares: a scratch folder of its own with the XDG variables pointed into
// it (so a target never touches the user's folders), the product installed there from the build's
// staging data, JUCE's message manager on the fuzzing thread, input written to files, seeds made
// at start-up, and the built plug-in modules loaded through JUCE's hosting.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace rxb2fuzz
{
    /** The build's staging data (RXB2_FUZZ_DATA_DIR overrides the folder the target was built with). */
    inline juce::File stagingFolder()
    {
        if (const auto* value = std::getenv ("RXB2_FUZZ_DATA_DIR"))
            return juce::File (value);
        return juce::File (RXB2_DATA_DIR);
    }

    /** A folder of this process under the system's temporary folder, with XDG_CONFIG_HOME,
        XDG_DATA_HOME, XDG_DATA_DIRS and HOME pointed into it; deleted when the process ends. */
    class ScratchFolders
    {
    public:
        ScratchFolders()
        {
            root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("rxb2-fuzz-" + juce::String ((int) getpid()));
            for (auto* name : { "config", "data", "share", "home", "work" })
                root.getChildFile (name).createDirectory();
            setenv ("XDG_CONFIG_HOME", configHome().getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_DATA_DIRS", root.getChildFile ("share").getFullPathName().toRawUTF8(), 1);
            setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        }

        ~ScratchFolders() { root.deleteRecursively(); }

        juce::File configHome() const { return root.getChildFile ("config"); }
        juce::File dataHome() const { return root.getChildFile ("data"); }
        /** A folder for the target's own files (inputs written out, databases). */
        juce::File work() const { return root.getChildFile ("work"); }
        /** <data home>/Tarnwick/Fen RXB-2 */
        juce::File installFolder() const { return dataHome().getChildFile ("Tarnwick").getChildFile ("Fen RXB-2"); }
        /** <config home>/Tarnwick/Fen RXB-2 */
        juce::File userFolder() const { return configHome().getChildFile ("Tarnwick").getChildFile ("Fen RXB-2"); }

    private:
        juce::File root;
        JUCE_DECLARE_NON_COPYABLE (ScratchFolders)
    };

    inline ScratchFolders& scratch()
    {
        static ScratchFolders folders;
        return folders;
    }

    /** Copies the staging data into the scratch installation folder (once) and returns that folder. */
    inline juce::File installProduct()
    {
        static const juce::File folder = []
        {
            const auto target = scratch().installFolder();
            stagingFolder().copyDirectoryTo (target);
            return target;
        }();
        return folder;
    }

    /** JUCE's message manager on the calling (fuzzing) thread, for the life of the process. */
    inline void initialiseJuce()
    {
        // Never destroyed: at exit JUCE's own statics may already be gone before ours.
        static auto* juce = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juce);
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    /** The product's plug-in object, as a module makes it when it loads, over the installed
        product; the process ends (with the reason) when it cannot start. CoreType is the
        product's core class (the targets that use this link the product's engine). */
    template <typename CoreType, typename Factory>
    CoreType* startProduct (Factory createPluginFilter)
    {
        initialiseJuce();
        installProduct();
        auto* core = dynamic_cast<CoreType*> (createPluginFilter());
        if (core == nullptr)
        {
            std::fprintf (stderr, "the product does not start\n");
            std::abort();
        }
        return core;
    }

    /** Writes the input to the file (replacing it) and returns the file. */
    inline juce::File writeInput (const juce::File& file, const uint8_t* data, size_t size)
    {
        file.replaceWithData (data, size);
        return file;
    }

    /** When RXB2_FUZZ_SEEDS names a folder, a target writes the seeds it makes at start-up there
        (seeds too large to keep in the repository, or only the running code can make). */
    inline void writeSeed (const juce::String& name, const void* data, size_t size)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("RXB2_FUZZ_SEEDS", {});
        if (! juce::File::isAbsolutePath (folder))
            return;
        juce::File (folder).createDirectory();
        juce::File (folder).getChildFile (name).replaceWithData (data, size);
    }

#if defined(RXB2_FUZZ_VST3_BINARY_DIR)
    //==============================================================================
    /** The VST 3 module this fuzz build made, loaded once through JUCE's hosting (the VST 2
        target is a host of its own): the instance is prepared offline (stereo, 44.1 kHz), where
        the plug-in applies a host chunk before setStateInformation returns. Null when it cannot
        be loaded (the reason on stderr). */
    inline std::unique_ptr<juce::AudioPluginInstance> loadVst3Module()
    {
        initialiseJuce();
        installProduct();

        static juce::VST3PluginFormat vst3;

        // The bundle is two folders above the VST 3 binary (Contents/<arch>/).
        const auto file = juce::File (RXB2_FUZZ_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
        juce::OwnedArray<juce::PluginDescription> found;
        vst3.findAllTypesForFile (found, file.getFullPathName());

        if (found.isEmpty())
        {
            std::fprintf (stderr, "no plug-in found in %s\n", file.getFullPathName().toRawUTF8());
            return {};
        }

        juce::String error;
        auto instance = vst3.createInstanceFromDescription (*found.getFirst(), 44100.0, 512, error);
        if (instance == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", file.getFullPathName().toRawUTF8(), error.toRawUTF8());
            return {};
        }

        instance->setNonRealtime (true);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        instance->setBusesLayout (layout);
        instance->setRateAndBufferSizeDetails (44100.0, 512);
        instance->prepareToPlay (44100.0, 512);
        return instance;
    }

    /** One block of silence through the instance: what it does with the state it was given. */
    inline void processOneBlock (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }
#endif
}
