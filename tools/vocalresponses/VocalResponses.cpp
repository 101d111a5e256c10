// Synthesises the vocal processor's 25 stereo impulse responses (44100 Hz) and writes each as a
// 32-bit float WAV file, vocal_00.wav to vocal_24.wav, into the folder given. The build encodes
// them with rxb2_samplecodec into the bank the model embeds.
//
// Usage: rxb2_vocalresponses <folder>
//
// Everything is computed from fixed seeds with our own generator, so every run writes the same
// files. Three kinds of response:
//   rooms  - a few early reflections (image-source-like delays from a room size, alternating
//            sides) over a diffuse tail of noise that builds up over 8 ms;
//   plates - dense noise from the first milliseconds, bright, with a very short build-up;
//   halls  - a pre-delay, sparse early reflections that thicken into the tail, darker.
// Each tail is split into a low and a high band (a one-pole split at the kind's corner) that
// decay at their own rates: the low band falls 60 dB over the response's length (its reverb
// time), the high band faster. Left and right use independent noise. Every response is scaled
// to the same energy per channel and ends at silence.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace
{
    constexpr int sampleRate = 44100;

    /** The sample counts of responses 0 to 24. */
    constexpr int lengths[25] = { 8378, 5956, 8891, 8091, 6834, 9102, 9529, 9755, 7114, 7225, 7463, 8360, 6987, 4677, 4377,
                                  176401, 99831, 176401, 14314, 264600, 321087, 174597, 97020, 176400, 123480 };

    enum Kind
    {
        room,
        plate,
        hall
    };

    /** Responses 15 to 24: halls, plates and one small room. */
    constexpr Kind longKinds[10] = { hall, plate, hall, room, hall, hall, plate, plate, hall, plate };

    /** xorshift64*: a small deterministic generator. */
    struct Random
    {
        uint64_t state;

        explicit Random (uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 1) {}

        uint64_t next()
        {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            return state * 2685821657736338717ull;
        }

        /** Uniform in [-1, 1). */
        double bipolar() { return static_cast<double> (next() >> 11) / 4503599627370496.0 - 1.0; }
        double unit() { return static_cast<double> (next() >> 11) / 9007199254740992.0; }
    };

    struct Shape
    {
        double buildUp;        // seconds over which the tail fades in
        double preDelay;       // seconds before anything sounds
        double splitHz;        // corner between the low and the high band
        double highDecay;      // the high band's reverb time relative to the low band's
        double highLevel;      // the high band's level relative to the low band's
        int reflections;       // early reflections
        double reflectionSpan; // seconds over which they arrive
    };

    Shape shapeOf (Kind kind, double seconds)
    {
        switch (kind)
        {
            case plate: return { 0.002, 0.0005, 3000.0, 0.75, 1.1, 0, 0.0 };
            case hall: return { 0.06, 0.012 + 0.004 * seconds, 1500.0, 0.45, 0.6, 14, 0.05 };
            default: return { 0.008, 0.001, 2500.0, 0.6, 0.8, 8, std::min (0.03, 0.25 * seconds) };
        }
    }

    void synthesise (int index, std::vector<float>& left, std::vector<float>& right)
    {
        const int n = lengths[index];
        const Kind kind = index < 15 ? room : longKinds[index - 15];
        const double seconds = static_cast<double> (n) / sampleRate;
        const Shape shape = shapeOf (kind, seconds);

        // The low band falls 60 dB over the whole response (6.91 = ln 1000).
        const double lowRate = 6.907755 / seconds;
        const double highRate = lowRate / shape.highDecay;
        const double split = 1.0 - std::exp (-2.0 * M_PI * shape.splitHz / sampleRate);

        left.assign (static_cast<size_t> (n), 0.0f);
        right.assign (static_cast<size_t> (n), 0.0f);

        for (int channel = 0; channel < 2; ++channel)
        {
            Random random (static_cast<uint64_t> (1000 + 2 * index + channel));
            auto& out = channel == 0 ? left : right;
            double lowState = 0.0, dcState = 0.0;
            const int start = static_cast<int> (shape.preDelay * sampleRate);

            for (int i = start; i < n; ++i)
            {
                const double t = static_cast<double> (i - start) / sampleRate;
                const double x = random.bipolar();
                lowState += (x - lowState) * split;
                const double high = x - lowState;
                const double build = shape.buildUp > 0.0 ? std::min (1.0, t / shape.buildUp) : 1.0;
                const double v = build * (lowState * std::exp (-lowRate * t) + shape.highLevel * high * std::exp (-highRate * t));
                // A gentle DC blocker keeps the tail centred.
                dcState += (v - dcState) * 0.0005;
                out[static_cast<size_t> (i)] = static_cast<float> (v - dcState);
            }

            // Early reflections: spread over their span with falling levels, the sides alternating.
            for (int r = 0; r < shape.reflections; ++r)
            {
                const double at = shape.preDelay + shape.reflectionSpan * (r + 0.3 + 0.7 * random.unit()) / shape.reflections;
                const int position = static_cast<int> (at * sampleRate);
                const double level = 0.9 * std::pow (0.82, r) * ((r + channel) % 2 == 0 ? 1.0 : 0.55)
                                     * (random.unit() < 0.5 ? -1.0 : 1.0);

                if (position < n)
                    out[static_cast<size_t> (position)] += static_cast<float> (level);
            }

            // A short fade at the very end so the response stops at silence.
            const int fade = std::min (n / 8, 256);
            for (int i = 0; i < fade; ++i)
                out[static_cast<size_t> (n - 1 - i)] *= static_cast<float> (i) / fade;
        }

        // The same energy per channel for every response: wet levels match across models.
        for (auto* channel : { &left, &right })
        {
            double energy = 0.0;
            for (float s : *channel)
                energy += static_cast<double> (s) * s;

            const double gain = std::sqrt (2.0 / std::max (energy, 1.0e-12));
            for (float& s : *channel)
                s = static_cast<float> (s * gain);
        }
    }

    void put32 (std::FILE* f, uint32_t v)
    {
        const unsigned char b[4] = { (unsigned char) v, (unsigned char) (v >> 8), (unsigned char) (v >> 16), (unsigned char) (v >> 24) };
        std::fwrite (b, 1, 4, f);
    }

    void put16 (std::FILE* f, uint16_t v)
    {
        const unsigned char b[2] = { (unsigned char) v, (unsigned char) (v >> 8) };
        std::fwrite (b, 1, 2, f);
    }

    bool writeWav (const std::string& path, const std::vector<float>& left, const std::vector<float>& right)
    {
        std::FILE* f = std::fopen (path.c_str(), "wb");

        if (f == nullptr)
            return false;

        const uint32_t frames = static_cast<uint32_t> (left.size());
        const uint32_t dataBytes = frames * 8;
        std::fwrite ("RIFF", 1, 4, f);
        put32 (f, 36 + dataBytes);
        std::fwrite ("WAVEfmt ", 1, 8, f);
        put32 (f, 16);
        put16 (f, 3); // IEEE float
        put16 (f, 2);
        put32 (f, sampleRate);
        put32 (f, sampleRate * 8);
        put16 (f, 8);
        put16 (f, 32);
        std::fwrite ("data", 1, 4, f);
        put32 (f, dataBytes);

        for (uint32_t i = 0; i < frames; ++i)
            for (float s : { left[i], right[i] })
            {
                uint32_t bits;
                static_assert (sizeof (bits) == sizeof (s));
                std::memcpy (&bits, &s, sizeof (bits));
                put32 (f, bits);
            }

        return std::fclose (f) == 0;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: rxb2_vocalresponses <folder>\n");
        return 1;
    }

    std::vector<float> left, right;

    for (int i = 0; i < 25; ++i)
    {
        synthesise (i, left, right);
        char name[32];
        std::snprintf (name, sizeof (name), "/vocal_%02d.wav", i);

        if (! writeWav (std::string (argv[1]) + name, left, right))
        {
            std::fprintf (stderr, "rxb2_vocalresponses: cannot write %s%s\n", argv[1], name);
            return 1;
        }
    }

    return 0;
}
