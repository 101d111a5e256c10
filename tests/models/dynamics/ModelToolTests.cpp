// The model tool, run in-process: its JSON, its WAV output and meters, and its errors.

#include "tests/common/TestSupport.h"
#include "tools/modeltool/ModelToolCore.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sstream>

namespace
{
    // Holds what a run leaves behind, copied out of the streams, so a test can check the status
    // first and print err as the reason when that check fails.
    struct Result
    {
        int status;
        std::string out, err;
    };

    // Calls the tool's entry point inside the test process, with string streams in place of the
    // console. The arguments start at the command word; no program name goes in front.
    Result runTool (std::vector<std::string> args)
    {
        std::ostringstream out, err;
        const int status = tw::modeltool::run (args, out, err);
        return { status, out.str(), err.str() };
    }

    // Reads a whole WAV file into a float buffer. If the reader rejects the data, the buffer comes
    // back empty and rate and bits keep the caller's values, so callers start both at 0 to make
    // their later checks fail.
    juce::AudioBuffer<float> readWav (const juce::File& file, double& rate, int& bits)
    {
        juce::WavAudioFormat wav;
        // The reader takes over the released stream. The true argument has the format delete it
        // when opening fails, so neither path leaks it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> buffer;
        if (reader == nullptr)
            return buffer;
        rate = reader->sampleRate;
        bits = static_cast<int> (reader->bitsPerSample);
        // A bit depth of 32 alone could also mean integer samples, so the float flag is checked
        // separately. EXPECT records a failure but lets the read go on.
        EXPECT_TRUE (reader->usesFloatingPointData);
        // The buffer needs its full size before the read, which writes only into channels and
        // samples that already exist.
        buffer.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return buffer;
    }

    // Parses the printed text back as JSON instead of comparing strings, so spacing and key order
    // may change without breaking the test.
    TEST (ModelTool, DescribePrintsEveryRowAsJson)
    {
        const auto r = runTool ({ "describe", "Urei1176" });
        ASSERT_EQ (r.status, 0) << r.err;

        const juce::var json = juce::JSON::parse (juce::String (r.out));
        EXPECT_EQ (json["model"].toString(), "Urei1176");
        EXPECT_EQ (static_cast<int> (json["type"]), 406);
        EXPECT_EQ (static_cast<int> (json["latency"]), 0);

        const auto* rows = json["rows"].getArray();
        // getArray() gives null when "rows" is missing or not an array, so this must stop the test
        // before the pointer is used.
        ASSERT_NE (rows, nullptr);
        // Also a guard for the lookups below, which reach up to index 19.
        ASSERT_EQ (rows->size(), 23);
        // Five states with a maximum of 4 fit a stepped row whose values count from 0 to 4.
        const juce::var ratio = (*rows)[4];
        EXPECT_EQ (ratio["name"].toString(), "Ratio");
        EXPECT_EQ (ratio["curve"].toString(), "Stepped");
        EXPECT_EQ (static_cast<int> (ratio["states"]), 5);
        EXPECT_EQ (static_cast<double> (ratio["max"]), 4.0);
        // A row without a unit may leave the key out, which reads as void, or print an empty
        // string; both are accepted.
        EXPECT_TRUE ((*rows)[19]["unit"].isVoid() || (*rows)[19]["unit"].toString().isEmpty()) << "no unit text";
        EXPECT_EQ ((*rows)[0]["unit"].toString(), "dB");

        // A second model with a table of another size shows that the row count follows the model
        // asked for.
        EXPECT_EQ (juce::JSON::parse (juce::String (runTool ({ "describe", "Dolby361" }).out))["rows"].getArray()->size(), 5);
    }

    // Renders a sine of 0.5 s at 48000 Hz, which makes 24000 samples, then checks the file and the
    // meter records against each other. The 0.1 given to --settle adds nothing to that length.
    TEST (ModelTool, RenderWritesFloatWavAndOneMeterRecordPerBlock)
    {
        rxb2test::TempFolder temp;
        const auto wav = (temp / "out.wav").getFullPathName().toStdString();
        const auto meters = (temp / "meters.json").getFullPathName().toStdString();

        // Rows are addressed both by name and by number, and values are given both in the row's
        // own units (--set) and as a 0 to 1 position (--normalised), so one run covers all these
        // forms.
        const auto r = runTool ({ "render", "411", "--out", wav, "--rate", "48000", "--block", "64", "--channels", "2",
                                  "--set", "Output=0", "--set", "Parallel=100", "--normalised", "0=0", "--set", "Ratio=1",
                                  "--sine", "1000:0.5:-6", "--meters", meters, "--settle", "0.1" });
        ASSERT_EQ (r.status, 0) << r.err;

        double rate = 0.0;
        int bits = 0;
        const auto buffer = readWav (juce::File (wav), rate, bits);
        EXPECT_EQ (rate, 48000.0);
        EXPECT_EQ (bits, 32);
        ASSERT_EQ (buffer.getNumChannels(), 2);
        ASSERT_EQ (buffer.getNumSamples(), 24000);
        // Only the second half is measured, from sample 12000 on, to leave the compressor's onset
        // out. The input peaks at 10^(-6/20), about 0.501, so a magnitude under 0.5 means the
        // level came down, while the lower bound rules out silence.
        EXPECT_GT (buffer.getMagnitude (0, 12000, 12000), 0.01f);
        EXPECT_LT (buffer.getMagnitude (0, 12000, 12000), 0.5f) << "compressed below the -6 dBFS input";

        const juce::var json = juce::JSON::parse (juce::File (meters));
        const auto* blocks = json["meters"].getArray();
        ASSERT_NE (blocks, nullptr);
        // Rounds up so that a partial last block would still count as a record. Here 24000 / 64 is
        // exactly 375 with nothing left over.
        EXPECT_EQ (blocks->size(), 24000 / 64 + (24000 % 64 != 0 ? 1 : 0));
        // The last record is used because gain reduction has had the whole tone to build up; the
        // meter shows it as a negative number.
        EXPECT_LT (static_cast<double> ((*blocks)[blocks->size() - 1][0]), -1.0) << "gain reduction shows";
    }

    // Chains two renders: the first writes a mono file at 32000 Hz, the second reads it. The
    // second call leaves out --rate and --channels, so the format checks rest on what the input
    // file carries.
    TEST (ModelTool, RenderReadsAWavInputAndKeepsItsRate)
    {
        rxb2test::TempFolder temp;
        const auto first = (temp / "first.wav").getFullPathName().toStdString();
        const auto second = (temp / "second.wav").getFullPathName().toStdString();

        // Must succeed before going on, since the next run reads this file. An impulse input of
        // 0.1 s at 32000 Hz gives the 3200 samples expected at the end.
        ASSERT_EQ (runTool ({ "render", "DBX180A", "--out", first, "--rate", "32000", "--channels", "1", "--impulse", "0.1" }).status, 0);
        const auto r = runTool ({ "render", "FenMarlin", "--out", second, "--in", first });
        ASSERT_EQ (r.status, 0) << r.err;

        double rate = 0.0;
        int bits = 0;
        const auto buffer = readWav (juce::File (second), rate, bits);
        EXPECT_EQ (rate, 32000.0);
        EXPECT_EQ (buffer.getNumChannels(), 1);
        EXPECT_EQ (buffer.getNumSamples(), 3200);
    }

    // All cases share one status, so the message fragment is what shows that the intended check
    // fired and not another one.
    TEST (ModelTool, BadArgumentsGiveAClearErrorAndStatus2)
    {
        rxb2test::TempFolder temp;
        const auto out = (temp / "x.wav").getFullPathName().toStdString();

        // The message is a fragment searched for in the error text, so the wording around it can
        // change freely.
        struct Case
        {
            const char* what;
            std::vector<std::string> args;
            const char* message;
        };
        // Each render case departs from a complete call (model, output, one input) in a single
        // point. Keep that when adding cases, or the tool may report a different error first. The
        // file and folder named in the last two cases are deliberately never created.
        const std::vector<Case> cases = {
            { "no command", {}, "usage" },
            { "unknown command", { "play", "404" }, "unknown command" },
            { "unknown model", { "describe", "Nope" }, "unknown model" },
            { "unknown type", { "describe", "416" }, "unknown model" },
            { "unknown row", { "render", "404", "--out", out, "--silence", "0.1", "--set", "Colour=1" }, "unknown row" },
            { "row out of the table", { "render", "404", "--out", out, "--silence", "0.1", "--set", "21=1" }, "not a row" },
            { "value not a number", { "render", "404", "--out", out, "--silence", "0.1", "--set", "Level=loud" }, "ROW=VALUE" },
            { "value out of range", { "render", "404", "--out", out, "--silence", "0.1", "--set", "Level=40" }, "outside the row's range" },
            { "normalised out of range", { "render", "404", "--out", out, "--silence", "0.1", "--normalised", "Level=2" }, "0 to 1" },
            { "no input", { "render", "404", "--out", out }, "needs an input" },
            { "two inputs", { "render", "404", "--out", out, "--silence", "1", "--impulse", "1" }, "give one input" },
            { "no output", { "render", "404", "--silence", "1" }, "--out" },
            { "bad channels", { "render", "404", "--out", out, "--silence", "1", "--channels", "3" }, "1 or 2" },
            { "bad rate", { "render", "404", "--out", out, "--silence", "1", "--rate", "fast" }, "--rate" },
            { "bad sine", { "render", "404", "--out", out, "--sine", "1000:1" }, "HZ:SECONDS:DBFS" },
            { "missing input file", { "render", "404", "--out", out, "--in", (temp / "none.wav").getFullPathName().toStdString() }, "cannot read" },
            { "unwritable output", { "render", "404", "--out", (temp / "no/such/dir/x.wav").getFullPathName().toStdString(), "--silence", "0.1" }, "cannot write" },
        };

        for (const auto& c : cases)
        {
            // Names the failing case, because every pass of the loop reports the same source
            // lines.
            SCOPED_TRACE (c.what);
            const auto r = runTool (c.args);
            EXPECT_EQ (r.status, tw::modeltool::badUsage);
            EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
        }
    }
}
