// The sample block codec's decoder (the vocal processor's impulse responses): the input is a
// stream of 32-bit words, decoded whole by SampleBlockCodec::decode after readLength, and its
// first block alone by BlockDecoder::decodeBlock.
#include "tests/fuzz/FuzzSupport.h"

#include "dsp/util/SampleBlockCodec.h"

#include <cmath>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Encoded streams of a decaying stereo tone and of a mono click: the seeds.
    for (const bool mono : { false, true })
    {
        const int n = mono ? 700 : 1500;
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = mono ? (i == 3 ? 0.9f : 0.0f) : 0.5f * std::exp (-0.004f * (float) i) * std::sin (0.05f * (float) i);
            right[(size_t) i] = 0.7f * left[(size_t) i];
        }
        std::vector<int32_t> stream;
        if (tw::dsp::SampleBlockCodec::encode (stream, left.data(), right.data(), n, mono).empty())
            rxb2fuzz::writeSeed (mono ? "mono.codec" : "stereo.codec", stream.data(), stream.size() * sizeof (int32_t));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The words in a buffer of exactly their size, so the sanitizer sees any read past them.
    const auto words = (int) juce::jmin (size / sizeof (int32_t), (size_t) (1 << 20));
    std::unique_ptr<int32_t[]> stream (new int32_t[(size_t) juce::jmax (1, words)]);
    std::memcpy (stream.get(), data, (size_t) words * sizeof (int32_t));

    const auto length = tw::dsp::SampleBlockCodec::readLength (stream.get(), words);
    if (length > 0 && length <= (1 << 18))
    {
        std::vector<float> left ((size_t) length), right ((size_t) length);
        (void) tw::dsp::SampleBlockCodec::decode (left.data(), right.data(), length, stream.get(), words);
    }

    int32_t x[tw::dsp::SampleCodec::blockLength];
    (void) tw::dsp::BlockDecoder::decodeBlock (x, reinterpret_cast<const uint32_t*> (stream.get()), words);
    return 0;
}
