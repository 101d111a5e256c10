/*
 * Runs the tool's two commands on one effect model: describe prints the model's parameter rows as
 * JSON, and render passes a WAV file or a generated signal through it into a WAV file. Both find
 * the model with makeModel, by type number or name, and read its rows from an EffectDescription.
 * Render parses its options first, then prepares the runner, applies the settings, runs the
 * settling silence and only then the input, so that the output starts from a settled model. Errors
 * are thrown as Failure by fail and turned into a message and an exit code in run.
 */
#include "tools/modeltool/ModelToolCore.h"

#include "dsp/effect/TPublicEffect.h"
#include "models/ModelFactory.h"
#include "models/dynamics/AltecCompr.h"
#include "models/dynamics/DBX180A.h"
#include "models/dynamics/Dolby361.h"
#include "models/tape/BinsonEchorec.h"
#include "models/tape/CakeTapeSim.h"
#include "models/tape/ConsoleTape.h"
#include "models/tape/MixBusDSP.h"
#include "models/dynamics/DynamicsLA2A.h"
#include "models/dynamics/DynamicsSSL4000.h"
#include "models/eq/EQPultecDSP.h"
#include "models/eq/Neve1084.h"
#include "models/eq/TAPI550A.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>

namespace tw::modeltool
{
    using namespace tw::dsp;
    using namespace tw::models;

    namespace
    {
        /** A model the tool can make: the factory's types by number or class name, and the members
        and wrappers that are models in their own right. */
        struct NamedModel
        {
            // Compared without regard to case in makeModel, and printed in this spelling in the
            // output.
            const char* name;
            // Returns a new object that the caller must own; makeModel puts it into a unique_ptr
            // at once.
            TEffect* (*create)();
        };

        // Gives each class a plain function with the same signature, so that constructors of
        // unrelated models can sit in one table of function pointers. The returned pointer is
        // converted to the TEffect base.
        template <typename Model>
        TEffect* make()
        {
            return new Model();
        }

        // Searched only when the factory's list has no match, so a factory model wins over an
        // entry here with the same name. These models have no type number: their handle keeps type
        // 0, which describe prints as null. A new entry needs a default constructor and a name
        // that no other entry uses.
        const NamedModel memberModels[] = {
            { "Dolby361", make<Dolby361> },
            { "DBX180A", make<DBX180A> },
            { "AltecCompr", make<AltecCompr> },
            { "QVDynamicsSSL4000", make<QVDynamicsSSL4000> },
            { "QVDynamicsLA2A", make<QVDynamicsLA2A> },
            { "QVDynamicsLA3A", make<QVDynamicsLA3A> },
            { "CakeTapeSim", make<CakeTapeSim> },
            { "MixBusDSP", make<MixBusDSP> },
            { "QVConsoleEmulation", make<QVConsoleEmulation> },
            { "QVTapeEmulation", make<QVTapeEmulation> },
            { "MRQEchorec", make<MRQEchorec> },
            { "QVEQP1A", make<QVEQP1A> },
            { "QV1084", make<QV1084> },
            { "QV_API550A", make<QV_API550A> },
        };

        // Carries a message from any depth of the commands up to run. It does not derive from
        // std::exception, which is why run has a separate catch for it.
        struct Failure
        {
            std::string message;
        };

        // Being noreturn, it lets functions such as findRow end in a call to it without a return
        // statement, and lets code after a failed check rely on the condition.
        [[noreturn]] void fail (const std::string& message)
        {
            throw Failure { message };
        }

        // Accepts the text only if strtol uses it up to the terminating zero, so "12" passes while
        // "12x", "1.5" and an empty text do not. On failure value is left as it was.
        bool parseInt (const std::string& text, int& value)
        {
            if (text.empty())
                return false;

            char* end = nullptr;
            const long v = std::strtol (text.c_str(), &end, 10);

            if (end == nullptr || *end != '\0' || v < -2147483647L || v > 2147483647L)
                return false;

            value = static_cast<int> (v);
            return true;
        }

        // The same whole-text rule as parseInt, for decimals. strtod also reads "inf" and "nan"
        // and returns infinity on overflow ("1e999"); the isfinite test turns these away, so the
        // range checks of the callers never meet a NaN.
        bool parseFloat (const std::string& text, double& value)
        {
            if (text.empty())
                return false;

            char* end = nullptr;
            const double v = std::strtod (text.c_str(), &end);

            if (end == nullptr || *end != '\0' || ! std::isfinite (v))
                return false;

            value = v;
            return true;
        }

        // The chosen model together with the name and number to print for it. It owns the model
        // until renderCommand releases it.
        struct ModelHandle
        {
            std::unique_ptr<TEffect> model;
            std::string name;
            // The factory's type number, or 0 for a model from memberModels.
            int type = 0;
        };

        // Turns the user's text into a model: first the factory's types, by number or name, then
        // memberModels by name. It either returns a handle with a model in it or fails, so callers
        // need no null check.
        ModelHandle makeModel (const std::string& spec)
        {
            ModelHandle handle;
            const int* types = nullptr;
            const int count = getModelTypes (types);
            int number = 0;

            // The test on handle.type ends the search at the first match.
            for (int i = 0; i < count && handle.type == 0; ++i)
            {
                // The number is compared only if the whole text is one; otherwise number may be
                // stale, and the && keeps it out of the decision.
                const bool byNumber = parseInt (spec, number) && number == types[i];
                const bool byName = juce::String (spec).equalsIgnoreCase (getModelName (types[i]));

                if (byNumber || byName)
                {
                    // Checked before createModel so that a type the factory lists but this build
                    // lacks gets its own message, not the one for an unknown name.
                    if (! isModelBuilt (types[i]))
                        fail ("model " + spec + " (" + getModelName (types[i]) + ") is not part of this build");

                    handle.model.reset (createModel (types[i]));
                    handle.name = getModelName (types[i]);
                    handle.type = types[i];
                }
            }

            if (handle.model == nullptr)
                for (const auto& m : memberModels)
                    if (juce::String (spec).equalsIgnoreCase (m.name))
                    {
                        handle.model.reset (m.create());
                        handle.name = m.name;
                    }

            if (handle.model == nullptr)
                fail ("unknown model '" + spec + "': give a type number (404) or a model name (Fairchild670)");

            return handle;
        }

        // The curve number is the index into the table, so the order of the names must follow the
        // values of ParameterCurve. A new curve needs a name here and a higher upper limit below;
        // until then it is printed as "Linear".
        const char* curveName (int curve)
        {
            static const char* names[] = { "Linear", "Exponential", "Stepped", "LinearWithOff", "ExponentialWithEnds",
                                           "BipolarLinear", "BipolarExponential", "ReverseExponential", "Ratio",
                                           "TwoSlopeWithOff", "SplitWithOff" };
            return curve >= 0 && curve <= 10 ? names[curve] : "Linear";
        }

        // Returns the text with its quotes and escapes, ready to be put into the output, or the
        // bare word null for a missing text, such as a row without a unit.
        std::string jsonString (const char* text)
        {
            if (text == nullptr)
                return "null";

            return juce::JSON::toString (juce::var (juce::String (text))).toStdString();
        }

        // JSON has no notation for infinity or NaN, so these become null. Nine significant digits
        // are enough to get the same float back: 0.1f is printed as 0.100000001.
        std::string jsonNumber (double v)
        {
            if (! std::isfinite (v))
                return "null";

            std::ostringstream s;
            s.precision (9);
            s << v;
            return s.str();
        }

        // Finds a row by index or name. Text that is a whole number is taken as an index and never
        // tried as a name, so a bad index fails at once.
        int findRow (const EffectDescription& d, const std::string& spec)
        {
            int index = 0;

            if (parseInt (spec, index))
            {
                if (index < 0 || index >= d.count)
                    fail ("row " + spec + " is not a row of the model (0 to " + std::to_string (d.count - 1) + ")");
                return index;
            }

            // An exact match goes first, so that two rows whose names differ only in case can both
            // be reached; the second loop then ignores case and takes the first row that fits.
            for (int i = 0; i < d.count; ++i)
                if (spec == d.rows[i].name)
                    return i;

            for (int i = 0; i < d.count; ++i)
                if (juce::String (spec).equalsIgnoreCase (d.rows[i].name))
                    return i;

            fail ("unknown row '" + spec + "'");
        }

        // Both checks that can fail come before the first output, so an error leaves no
        // half-written JSON in out.
        int describeCommand (const std::vector<std::string>& args, std::ostream& out)
        {
            if (args.size() != 2)
                fail ("usage: describe MODEL");

            auto handle = makeModel (args[1]);
            EffectDescription d;
            handle.model->describe (d);

            out << "{\n  \"model\": " << jsonString (handle.name.c_str()) << ",\n";
            out << "  \"type\": " << (handle.type != 0 ? std::to_string (handle.type) : std::string ("null")) << ",\n";
            out << "  \"latency\": " << d.latencySamples << ",\n  \"rows\": [";

            for (int i = 0; i < d.count; ++i)
            {
                const ParameterRow& r = d.rows[i];
                // A stepped row has one state per whole step, both ends included: min 0 and max 3
                // give 4 states. The rounding absorbs small float errors in the limits. Other
                // curves report 0.
                const int states = r.curve == ParameterCurve::Stepped ? static_cast<int> (std::lround (r.max - r.min)) + 1 : 0;

                // The default is not a stored field: it is the value that the row's curve gives at
                // the normalised position 0.5.
                out << (i == 0 ? "\n" : ",\n") << "    { \"index\": " << i << ", \"name\": " << jsonString (r.name)
                    << ", \"min\": " << jsonNumber (r.min) << ", \"max\": " << jsonNumber (r.max)
                    << ", \"default\": " << jsonNumber (normalisedToValue (r, 0.5f))
                    << ", \"curve\": " << jsonString (curveName (r.curve)) << ", \"states\": " << states
                    << ", \"unit\": " << jsonString (r.unit) << " }";
            }

            out << "\n  ]\n}\n";
            return 0;
        }

        //==============================================================================
        struct Setting
        {
            // An index or a name, kept as typed; it is resolved by findRow only once the model's
            // rows are known.
            std::string row;
            double value;
            // True for --normalised, where value is a position from 0 to 1; false for --set, where
            // it is in the row's own units.
            bool normalised;
        };

        struct RenderOptions
        {
            std::string out, in, meters;
            // 0 means not given: renderCommand then takes the rate of the input file, or 44100 for
            // a generated signal. The range check on --rate keeps a typed 0 from being mistaken
            // for this.
            double rate = 0.0;
            int block = 32;
            // 0 means not given: the channel count of the input file, or 2 for a generated signal.
            int channels = 0;
            double settle = 0.0;
            // Kept in the order of the command line and applied in that order.
            std::vector<Setting> settings;
            enum
            {
                none,
                file,
                sine,
                impulse,
                silence
            } source = none;
            // The length in seconds serves the sine, the impulse and the silence; the other two
            // belong to the sine alone.
            double sineHz = 0.0, seconds = 0.0, dbfs = 0.0;
        };

        // Reads the options after the command and the model, hence the start at index 2. Values
        // are checked one by one as they are read; what depends on several options is checked
        // after the loop, so the options may come in any order.
        RenderOptions parseRender (const std::vector<std::string>& args)
        {
            RenderOptions o;

            for (size_t i = 2; i < args.size(); ++i)
            {
                // Refers to the argument itself, not to position i, so it still names the option
                // in messages after value() has moved i on.
                const std::string& a = args[i];

                // Takes the next argument and steps i past it, so the loop does not read it as an
                // option. It must be called exactly once per option that has a value.
                auto value = [&]() -> const std::string&
                {
                    if (i + 1 >= args.size())
                        fail ("option " + a + " needs a value");
                    return args[++i];
                };

                // Allows one input per run; giving the same kind twice fails too.
                auto setSource = [&] (decltype (o.source) s)
                {
                    if (o.source != RenderOptions::none)
                        fail ("give one input: --in, --sine, --impulse or --silence");
                    o.source = s;
                };

                if (a == "--out")
                    o.out = value();
                else if (a == "--rate")
                {
                    if (! parseFloat (value(), o.rate) || o.rate < 8000.0 || o.rate > 384000.0)
                        fail ("--rate must be a sample rate from 8000 to 384000 Hz");
                }
                else if (a == "--block")
                {
                    if (! parseInt (value(), o.block) || o.block < 1 || o.block > 16384)
                        fail ("--block must be a host block size from 1 to 16384 samples");
                }
                else if (a == "--channels")
                {
                    if (! parseInt (value(), o.channels) || (o.channels != 1 && o.channels != 2))
                        fail ("--channels must be 1 or 2");
                }
                else if (a == "--settle")
                {
                    if (! parseFloat (value(), o.settle) || o.settle < 0.0 || o.settle > 600.0)
                        fail ("--settle must be 0 to 600 seconds");
                }
                else if (a == "--set" || a == "--normalised")
                {
                    const std::string& s = value();
                    // Splits at the first '=': "Drive=3.5" gives the row "Drive" and the value
                    // 3.5. Without one, substr takes the whole text and the test below rejects it.
                    const auto eq = s.find ('=');
                    Setting setting { s.substr (0, eq), 0.0, a == "--normalised" };

                    // The order of the tests matters: with no '=' found, eq + 1 would wrap to 0
                    // and a plain "5" would parse as the value.
                    if (eq == std::string::npos || eq == 0 || ! parseFloat (s.substr (eq + 1), setting.value))
                        fail (a + " takes ROW=VALUE with a number, not '" + s + "'");

                    o.settings.push_back (setting);
                }
                else if (a == "--in")
                {
                    setSource (RenderOptions::file);
                    o.in = value();
                }
                else if (a == "--sine")
                {
                    setSource (RenderOptions::sine);
                    juce::StringArray parts;
                    parts.addTokens (juce::String (value()), ":", "");

                    if (parts.size() != 3 || ! parseFloat (parts[0].toStdString(), o.sineHz)
                        || ! parseFloat (parts[1].toStdString(), o.seconds) || ! parseFloat (parts[2].toStdString(), o.dbfs))
                        fail ("--sine takes HZ:SECONDS:DBFS");
                }
                else if (a == "--impulse" || a == "--silence")
                {
                    setSource (a == "--impulse" ? RenderOptions::impulse : RenderOptions::silence);

                    if (! parseFloat (value(), o.seconds))
                        fail (a + " takes a length in seconds");
                }
                else if (a == "--meters")
                    o.meters = value();
                else
                    fail ("unknown option '" + a + "'");
            }

            if (o.out.empty())
                fail ("render needs --out OUT.wav");
            if (o.source == RenderOptions::none)
                fail ("render needs an input: --in IN.wav, --sine HZ:SECONDS:DBFS, --impulse SECONDS or --silence SECONDS");
            // A file input leaves seconds at 0 and brings its own length, so it is exempt here.
            if (o.source != RenderOptions::file && (o.seconds <= 0.0 || o.seconds > 600.0))
                fail ("the input length must be above 0 and at most 600 seconds");
            if (o.source == RenderOptions::sine && (o.sineHz < 0.0 || o.dbfs > 40.0))
                fail ("--sine needs a frequency of 0 Hz or more and a level of at most +40 dBFS");

            return o;
        }

        // Renders the whole input in memory and opens the output file only at the end, so a bad
        // option, setting or input leaves an existing output file untouched.
        int renderCommand (const std::vector<std::string>& args, std::ostream& out)
        {
            if (args.size() < 2)
                fail ("usage: render MODEL --out OUT.wav ...");

            auto handle = makeModel (args[1]);
            RenderOptions o = parseRender (args);

            // The input, as channels of float samples.
            juce::AudioBuffer<float> input;

            if (o.source == RenderOptions::file)
            {
                juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (o.in));
                juce::WavAudioFormat wav;
                std::unique_ptr<juce::AudioFormatReader> reader;

                // The stream is handed over for good: the reader owns it on success, and the true
                // makes the format delete it if it cannot be opened as WAV.
                if (auto stream = file.createInputStream())
                    reader.reset (wav.createReaderFor (stream.release(), true));

                if (reader == nullptr)
                    fail ("cannot read '" + o.in + "' as a WAV file");
                // The length limit is a count of samples, 600 * 384000 = 230400000, which keeps
                // the cast to int below in range.
                if (reader->numChannels < 1 || reader->numChannels > 2 || reader->lengthInSamples > 600 * 384000)
                    fail ("'" + o.in + "' must have 1 or 2 channels and at most 600 seconds");
                if (o.rate == 0.0)
                    o.rate = reader->sampleRate;
                else if (std::abs (o.rate - reader->sampleRate) > 0.5)
                    fail ("--rate differs from the rate of '" + o.in + "'");
                // A rate taken from the file has not been through the check on --rate, so the
                // limits are applied again.
                if (o.rate < 8000.0 || o.rate > 384000.0)
                    fail ("the rate of '" + o.in + "' is outside 8000 to 384000 Hz");

                input.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
                reader->read (&input, 0, input.getNumSamples(), 0, true, true);

                if (o.channels == 0)
                    o.channels = input.getNumChannels();
            }
            else
            {
                if (o.rate == 0.0)
                    o.rate = 44100.0;
                if (o.channels == 0)
                    o.channels = 2;

                const int length = static_cast<int> (std::lround (o.seconds * o.rate));
                // Generated signals have one channel, fed to both sides later. At least one sample
                // is kept: 0.00001 s at 44100 Hz rounds to 0 samples, and the impulse still needs
                // sample 0 to write to.
                input.setSize (1, std::max (length, 1));
                input.clear();

                if (o.source == RenderOptions::sine)
                {
                    // Full scale is an amplitude of 1, so -20 dBFS gives 0.1. The phase is
                    // computed from the sample index each time, so no rounding error builds up
                    // over a long signal.
                    const double amplitude = std::pow (10.0, o.dbfs / 20.0);
                    for (int i = 0; i < input.getNumSamples(); ++i)
                        input.setSample (0, i, static_cast<float> (amplitude * std::sin (2.0 * M_PI * o.sineHz * i / o.rate)));
                }
                else if (o.source == RenderOptions::impulse)
                    input.setSample (0, 0, 1.0f);
            }

            const int channels = o.channels;
            const int length = input.getNumSamples();
            // From here handle.model is empty; only the handle's name and type may still be used.
            TEffect* model = handle.model.release();
            TPublicEffect runner (model);
            runner.prepare (static_cast<float> (o.rate), channels, channels);
            runner.reset();

            EffectDescription d;
            runner.describe (d);

            for (const auto& s : o.settings)
            {
                const int row = findRow (d, s.row);

                if (s.normalised)
                {
                    if (s.value < 0.0 || s.value > 1.0)
                        fail ("--normalised " + s.row + ": the value must be 0 to 1");
                    runner.setParameterNormalised (row, static_cast<float> (s.value), false);
                }
                else
                {
                    // valueToNormalised is called for what it does to clamped, and its result is
                    // dropped. A value that comes back changed was outside the row's range. The
                    // tolerance absorbs float rounding: 0.0001 up to a magnitude of 1, then in
                    // proportion, so 2 for a value of 20000.
                    float clamped = static_cast<float> (s.value);
                    valueToNormalised (d.rows[row], clamped);

                    if (std::abs (clamped - s.value) > 1.0e-4 * std::max (1.0, std::abs (s.value)))
                        fail ("--set " + s.row + ": " + jsonNumber (s.value) + " is outside the row's range ("
                              + jsonNumber (d.rows[row].min) + " to " + jsonNumber (d.rows[row].max) + ")");

                    runner.setParameter (row, static_cast<float> (s.value));
                }
            }

            std::vector<float> inL (static_cast<size_t> (o.block)), inR (static_cast<size_t> (o.block));
            std::vector<float> outL (static_cast<size_t> (o.block)), outR (static_cast<size_t> (o.block));
            // Two pointers are passed even for a mono run. They stay valid because the vectors are
            // not resized after this.
            const float* ins[2] = { inL.data(), inR.data() };
            float* outs[2] = { outL.data(), outR.data() };

            // Settling: silence through the model, output discarded.
            std::fill (inL.begin(), inL.end(), 0.0f);
            std::fill (inR.begin(), inR.end(), 0.0f);

            // Runs after the settings are applied, so the model settles with them. The time is
            // rounded up to whole blocks: 0.01 s at 44100 Hz is 441 samples, which takes 14 blocks
            // of 32, or 448.
            for (long done = 0, settle = std::lround (o.settle * o.rate); done < settle; done += o.block)
                runner.process (outs, ins, o.block);

            juce::AudioBuffer<float> result (channels, length);
            std::ostringstream meters;
            bool firstMeterBlock = true;

            for (int pos = 0; pos < length; pos += o.block)
            {
                // The last block is padded with silence to the full host block, so that a run in
                // whole model blocks stays in place (no runner latency) to the end.
                const int n = std::min (o.block, length - pos);
                // Clearing the full block first supplies the padding: with 100 samples and blocks
                // of 32, the last block has n = 4 and the other 28 stay zero.
                std::fill (inL.begin(), inL.end(), 0.0f);
                std::fill (inR.begin(), inR.end(), 0.0f);

                for (int i = 0; i < n; ++i)
                {
                    inL[static_cast<size_t> (i)] = input.getSample (0, pos + i);
                    // For a mono input the channel index becomes 0, so the right side gets the
                    // same signal as the left.
                    inR[static_cast<size_t> (i)] = input.getSample (std::min (1, input.getNumChannels() - 1), pos + i);
                }

                runner.process (outs, ins, o.block);

                // Only the n real samples are kept, so the result is as long as the input. Latency
                // is not cut out of it, just reported at the end.
                for (int c = 0; c < channels; ++c)
                    result.copyFrom (c, pos, outs[c], n);

                // Adds one row of eight values per host block, read after process, so row k
                // belongs to the block that starts at sample k * block.
                if (! o.meters.empty())
                {
                    meters << (firstMeterBlock ? "\n    [" : ",\n    [");
                    firstMeterBlock = false;

                    for (int m = 0; m < 8; ++m)
                        meters << (m == 0 ? "" : ", ") << jsonNumber (runner.getMeter (m));

                    meters << "]";
                }
            }

            juce::File outFile (juce::File::getCurrentWorkingDirectory().getChildFile (o.out));
            // A JUCE file stream opens an existing file at its end, so the old file has to go
            // first. The input is already in memory and its reader closed, so the output may have
            // the same path.
            outFile.deleteFile();
            std::unique_ptr<juce::OutputStream> stream (outFile.createOutputStream());

            if (stream == nullptr)
                fail ("cannot write '" + o.out + "'");

            juce::WavAudioFormat wav;
            // The writer gets the raw pointer while stream keeps ownership, because a failed
            // createWriterFor does not delete the stream. With 32 bits JUCE writes float samples,
            // so peaks above full scale are not clipped.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), o.rate, static_cast<unsigned int> (channels), 32, {}, 0));

            if (writer == nullptr)
                fail ("cannot write '" + o.out + "' as a WAV file");

            stream.release(); // the writer owns it now

            if (! writer->writeFromAudioSampleBuffer (result, 0, length))
                fail ("writing '" + o.out + "' failed");

            // Destroying the writer completes the WAV header and closes the file before success is
            // reported.
            writer.reset();

            if (! o.meters.empty())
            {
                juce::File meterFile (juce::File::getCurrentWorkingDirectory().getChildFile (o.meters));
                const std::string text = "{\n  \"model\": " + jsonString (handle.name.c_str()) + ",\n  \"rate\": " + jsonNumber (o.rate)
                                         + ",\n  \"block\": " + std::to_string (o.block) + ",\n  \"meters\": [" + meters.str() + "\n  ]\n}\n";

                if (! meterFile.replaceWithText (juce::String (text)))
                    fail ("cannot write '" + o.meters + "'");
            }

            out << "rendered " << length << " samples of " << handle.name << " at " << o.rate << " Hz, latency "
                << runner.getLatencySamples (o.block) << " samples\n";
            return 0;
        }
    }

    // Picks the command from the first argument and is the one place where errors become text on
    // err and the code badUsage, whatever their cause. Results go to out, so the JSON of describe
    // can be piped without messages mixed in.
    int run (const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
    {
        try
        {
            if (args.empty())
                fail ("usage: rxb2_modeltool describe MODEL | render MODEL --out OUT.wav [options]");

            if (args[0] == "describe")
                return describeCommand (args, out);
            if (args[0] == "render")
                return renderCommand (args, out);

            fail ("unknown command '" + args[0] + "': use describe or render");
        }
        catch (const Failure& f)
        {
            err << "rxb2_modeltool: " << f.message << "\n";
            return badUsage;
        }
        catch (const std::exception& e)
        {
            err << "rxb2_modeltool: " << e.what() << "\n";
            return badUsage;
        }
    }
}
