// Cost of the whole product as a host runs it: the built VST 3 bundle and VST 2 module, loaded
// through JUCE's hosting (as a JUCE-based DAW loads them), set to the heaviest setting through
// their host parameters (all 12 taps on, regeneration on in "Verb", Age 100 %, Wide mode, stereo)
// and fed a steady stereo tone.
//
// Not a pass/fail test. Two measurements:
//   time       real-time factor (seconds of audio per second of this thread's CPU time) at host
//              blocks of 32 and 512 samples and 44.1, 48 and 96 kHz; the median of the runs.
//   callgrind  instructions per stereo frame of the timed loop alone: the program runs itself
//              under callgrind with collection off until the loop starts (valgrind's client
//              requests), once per module and block size, at 48 kHz, and reads the totals back.
//
// Several modules can be measured side by side in one run (e.g. a baseline build's and this
// build's): --module LABEL=PATH, repeated; a path ending in .vst3 is loaded as VST 3, any other as
// VST 2. Without --module, this build's two modules are measured.
//
//   rxb2_bench_plugin [--module LABEL=PATH]... [--data FOLDER] [--seconds S] [--runs N]
//                     [--callgrind] [--no-time]

#include <juce_audio_processors/juce_audio_processors.h>

#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    struct Module
    {
        juce::String label;
        juce::File file;

        bool isVst3() const { return file.getFileExtension() == ".vst3"; }
    };

    struct Options
    {
        std::vector<Module> modules;
        juce::File data { RXB2_BENCH_DATA_DIR };
        double seconds = 20.0; // audio per timed run
        int runs = 5;
        bool time = true;
        bool callgrind = false;

        // Internal: one callgrind measurement (set when the program runs itself under valgrind).
        bool callgrindChild = false;
        int childBlock = 512;
        double childRate = 48000.0;
        double childSeconds = 2.0;
    };

    /** CPU time of the calling thread in seconds. */
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** Temporary XDG folders with the installation data in place: the modules start only over a
        complete installation, and the user's own folders stay untouched. */
    class ScopedInstallation
    {
    public:
        explicit ScopedInstallation (const juce::File& data)
        {
            root = juce::File::createTempFile ("rxb2-bench");
            root.createDirectory();

            const auto installed = root.getChildFile ("data").getChildFile ("Tarnwick").getChildFile ("Fen RXB-2");
            installed.createDirectory();
            data.copyDirectoryTo (installed);

            for (auto* folder : { "config", "share", "home" })
                root.getChildFile (folder).createDirectory();

            setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_DATA_DIRS", root.getChildFile ("share").getFullPathName().toRawUTF8(), 1);
            setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedInstallation() { root.deleteRecursively(); }

    private:
        juce::File root;
    };

    void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    std::unique_ptr<juce::AudioPluginInstance> loadModule (juce::AudioPluginFormatManager& formats, const Module& m,
                                                           double rate, int block, juce::String& error)
    {
        const juce::String formatName = m.isVst3() ? "VST3" : "VST";

        for (auto* f : formats.getFormats())
        {
            if (f->getName() != formatName)
                continue;

            juce::OwnedArray<juce::PluginDescription> found;
            f->findAllTypesForFile (found, m.file.getFullPathName());

            if (found.isEmpty())
            {
                error = "no plug-in found in " + m.file.getFullPathName();
                return {};
            }

            return f->createInstanceFromDescription (*found.getFirst(), rate, block, error);
        }

        error = "no hosting for " + formatName;
        return {};
    }

    /** Sets a host parameter, found by the name the host shows, to a normalised value. */
    bool setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float value)
    {
        for (auto* p : instance.getParameters())
        {
            if (p->getName (100) == name)
            {
                p->beginChangeGesture();
                p->setValueNotifyingHost (value);
                p->endChangeGesture();
                return true;
            }
        }

        std::fprintf (stderr, "no host parameter named \"%s\"\n", name.toRawUTF8());
        return false;
    }

    /** One loaded instance, prepared for stereo at a rate and host block size, in the heaviest
        setting, with a looped stereo tone at its input. */
    class Session
    {
    public:
        Session (juce::AudioPluginFormatManager& formats, const Module& m, double sampleRate, int hostBlock)
            : rate (sampleRate), block (hostBlock)
        {
            juce::String error;
            instance = loadModule (formats, m, rate, block, error);

            if (instance == nullptr)
            {
                std::fprintf (stderr, "%s: %s\n", m.label.toRawUTF8(), error.toRawUTF8());
                return;
            }

            instance->releaseResources();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::stereo());
            layout.outputBuses.add (juce::AudioChannelSet::stereo());

            if (! instance->setBusesLayout (layout))
            {
                std::fprintf (stderr, "%s: stereo layout refused\n", m.label.toRawUTF8());
                instance.reset();
                return;
            }

            instance->setRateAndBufferSizeDetails (rate, block);
            instance->prepareToPlay (rate, block);
            pumpMessages (50);

            // The default taps are all on; the heaviest setting adds these.
            bool found = true;

            for (int tap = 1; tap <= 6; ++tap)
                for (auto side : { "L", "R" })
                    found = setParameter (*instance, "Tap " + juce::String (tap) + side + " ON", 1.0f) && found;

            found = setParameter (*instance, "Input Mode", 1.0f) && found;        // Stereo
            found = setParameter (*instance, "Regen Power", 1.0f) && found;       // On
            found = setParameter (*instance, "Regen Stereo Mode", 1.0f) && found; // Verb
            found = setParameter (*instance, "Age", 1.0f) && found;               // 100 %
            found = setParameter (*instance, "Delay Mode", 0.5f) && found;        // Wide

            if (! found)
            {
                instance.reset();
                return;
            }

            const int toneLength = block * std::max (1, 65536 / block);
            tone.setSize (2, toneLength);

            for (int i = 0; i < toneLength; ++i)
            {
                const double phase = 2.0 * juce::MathConstants<double>::pi * 220.0 * (double) i / rate;
                tone.setSample (0, i, 0.3f * (float) std::sin (phase));
                tone.setSample (1, i, 0.3f * (float) std::cos (phase * 1.01));
            }

            buffer.setSize (2, block);

            // The parameters reach the plug-in with the next blocks (and some through its message
            // thread); the change of delay mode then fades out and in. Run well past all of it,
            // with the lines and the regeneration filled.
            for (int round = 0; round < 4; ++round)
            {
                run ((int) (0.25 * rate) / block + 1);
                pumpMessages (20);
            }

            run ((int) (2.0 * rate) / block + 1);
        }

        bool isLoaded() const { return instance != nullptr; }

        /** Processes `blocks` host blocks. */
        void run (int blocks)
        {
            const int toneBlocks = tone.getNumSamples() / block;

            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, tone, ch, position * block, block);

                instance->processBlock (buffer, midi);
                midi.clear();
                position = (position + 1) % toneBlocks;
            }
        }

        /** Seconds of audio per CPU second over `seconds` of audio. */
        double timedRun (double seconds)
        {
            const int blocks = std::max (1, (int) (seconds * rate / block));
            const double start = threadCpuSeconds();
            run (blocks);
            const double cpu = threadCpuSeconds() - start;
            return cpu > 0.0 ? (double) blocks * block / rate / cpu : 0.0;
        }

        /** Instructions are collected only inside this call (under callgrind). Answers the frames run. */
        long long instrumentedRun (double seconds)
        {
            const int blocks = std::max (1, (int) (seconds * rate / block));
            CALLGRIND_ZERO_STATS;
            CALLGRIND_START_INSTRUMENTATION;
            run (blocks);
            CALLGRIND_STOP_INSTRUMENTATION;
            return (long long) blocks * block;
        }

    private:
        double rate;
        int block;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::AudioBuffer<float> tone, buffer;
        juce::MidiBuffer midi;
        int position = 0;
    };

    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }

    double best (const std::vector<double>& v)
    {
        return v.empty() ? 0.0 : *std::max_element (v.begin(), v.end());
    }

    void measureTime (juce::AudioPluginFormatManager& formats, const Options& o)
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        const int blocks[] = { 32, 512 };

        std::printf ("\nReal-time factor (audio seconds per CPU second of the host's thread): median (best) of %d runs\n"
                     "of %.1f s of audio each\n\n",
                     o.runs, o.seconds);
        std::printf ("%-8s %6s", "rate", "block");

        for (const auto& m : o.modules)
            std::printf (" %18s", m.label.toRawUTF8());

        std::printf ("\n");

        for (auto rate : rates)
        {
            for (auto block : blocks)
            {
                // The modules' runs interleave, so that a change of machine load meets all of them.
                std::vector<std::unique_ptr<Session>> sessions;

                for (const auto& m : o.modules)
                    sessions.push_back (std::make_unique<Session> (formats, m, rate, block));

                std::vector<std::vector<double>> factors (o.modules.size());

                for (int r = 0; r < o.runs; ++r)
                    for (size_t k = 0; k < sessions.size(); ++k)
                        if (sessions[k]->isLoaded())
                            factors[k].push_back (sessions[k]->timedRun (o.seconds));

                std::printf ("%-8.1f %6d", rate / 1000.0, block);

                for (auto& f : factors)
                    std::printf (" %9.1fx (%5.0fx)", median (f), best (f));

                std::printf ("\n");
                std::fflush (stdout);
            }
        }
    }

    /** Runs this program under callgrind for one module and block size; answers instructions per
        frame, or a negative value when it fails. */
    double callgrindChild (const Options& o, const Module& m, int block)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const auto out = juce::File::createTempFile (".callgrind");
        const auto report = juce::File::createTempFile (".frames");

        juce::StringArray command { "valgrind", "--tool=callgrind", "--instr-atstart=no",
                                    "--callgrind-out-file=" + out.getFullPathName(),
                                    self.getFullPathName(), "--callgrind-child",
                                    "--module", m.label + "=" + m.file.getFullPathName(),
                                    "--data", o.data.getFullPathName(),
                                    "--block", juce::String (block),
                                    "--rate", "48000",
                                    "--report", report.getFullPathName() };

        juce::ChildProcess child;

        if (! child.start (command, juce::ChildProcess::wantStdErr))
            return -1.0;

        const auto log = child.readAllProcessOutput();
        child.waitForProcessToFinish (-1);

        const auto frames = report.loadFileAsString().trim().getLargeIntValue();
        double result = -1.0;

        // The totals line of the output: "summary: <Ir>" (or "totals: <Ir>").
        juce::StringArray lines;
        lines.addLines (out.loadFileAsString());

        for (const auto& line : lines)
            if ((line.startsWith ("summary:") || line.startsWith ("totals:")) && frames > 0)
                result = (double) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / (double) frames;

        if (result < 0.0)
            std::fprintf (stderr, "callgrind run failed:\n%s\n", log.toRawUTF8());

        out.deleteFile();
        report.deleteFile();
        return result;
    }

    void measureInstructions (const Options& o)
    {
        std::printf ("\nInstructions per stereo frame (callgrind, the timed loop only, 48 kHz)\n\n");
        std::printf ("%-8s %6s", "rate", "block");

        for (const auto& m : o.modules)
            std::printf (" %18s", m.label.toRawUTF8());

        std::printf ("\n");

        for (auto block : { 32, 512 })
        {
            std::printf ("%-8.1f %6d", 48.0, block);

            for (const auto& m : o.modules)
                std::printf (" %18.1f", callgrindChild (o, m, block));

            std::printf ("\n");
            std::fflush (stdout);
        }
    }

    bool parse (int argc, char** argv, Options& o, juce::File& report)
    {
        for (int i = 1; i < argc; ++i)
        {
            const juce::String a (argv[i]);
            const auto next = [&]() -> juce::String
            { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };

            if (a == "--module")
            {
                const auto v = next();
                Module m { v.upToFirstOccurrenceOf ("=", false, false), juce::File (v.fromFirstOccurrenceOf ("=", false, false)) };

                if (m.label.isEmpty() || ! juce::File::isAbsolutePath (m.file.getFullPathName()) || ! m.file.exists())
                {
                    std::fprintf (stderr, "--module wants LABEL=PATH of an existing module: %s\n", v.toRawUTF8());
                    return false;
                }

                o.modules.push_back (m);
            }
            else if (a == "--data")
                o.data = juce::File (next());
            else if (a == "--seconds")
                o.seconds = std::max (0.1, next().getDoubleValue());
            else if (a == "--runs")
                o.runs = std::max (1, next().getIntValue());
            else if (a == "--callgrind")
                o.callgrind = true;
            else if (a == "--no-time")
                o.time = false;
            else if (a == "--callgrind-child")
                o.callgrindChild = true;
            else if (a == "--block")
                o.childBlock = std::max (1, next().getIntValue());
            else if (a == "--rate")
                o.childRate = next().getDoubleValue();
            else if (a == "--child-seconds")
                o.childSeconds = std::max (0.1, next().getDoubleValue());
            else if (a == "--report")
                report = juce::File (next());
            else
            {
                std::fprintf (stderr, "unknown option %s\n", a.toRawUTF8());
                return false;
            }
        }

        if (o.modules.empty())
        {
            o.modules.push_back ({ "VST3", juce::File (RXB2_BENCH_VST3_BINARY_DIR).getParentDirectory().getParentDirectory() });
            o.modules.push_back ({ "VST2", juce::File (RXB2_BENCH_VST2_MODULE) });
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    Options options;
    juce::File report;

    if (! parse (argc, argv, options, report))
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    ScopedInstallation installation (options.data);

    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());

    if (options.callgrindChild)
    {
        Session session (formats, options.modules.front(), options.childRate, options.childBlock);

        if (! session.isLoaded())
            return 1;

        const auto frames = session.instrumentedRun (options.childSeconds);
        return report.replaceWithText (juce::String (frames)) ? 0 : 1;
    }

    std::printf ("Modules:\n");

    for (const auto& m : options.modules)
        std::printf ("  %-14s %s\n", m.label.toRawUTF8(), m.file.getFullPathName().toRawUTF8());

    if (options.time)
        measureTime (formats, options);

    if (options.callgrind)
        measureInstructions (options);

    return 0;
}
