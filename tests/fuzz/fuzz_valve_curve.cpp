// The valve curve file (tube.bin in the installation folder): the input is the file, read by a
// triode stage for the first and the last curve of its index and a curve between, each then
// evaluated across its range and run over a block.
#include "tests/fuzz/FuzzSupport.h"

#include "dsp/blocks/SampleBlock.h"
#include "dsp/dynamics/TriodeStage.h"

namespace
{
    tw::dsp::TriodeCurveStage* stage = nullptr;
    juce::File file;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const auto folder = rxb2fuzz::scratch().work().getChildFile ("valves");
    folder.createDirectory();
    file = folder.getChildFile ("tube.bin");
    stage = new tw::dsp::TriodeCurveStage();
    stage->setInstallationFolder (folder.getFullPathName().toStdString());
    stage->setSampleRate (48000.0f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    rxb2fuzz::writeInput (file, data, size);

    struct Curve
    {
        float plate, cathode, grid, supply;
    };
    for (const auto& c : { Curve { 100000.0f, 820.0f, 100000.0f, 240.0f }, Curve { 100000.0f, 1500.0f, 1000000.0f, 320.0f },
                           Curve { 220000.0f, 3300.0f, 1000000.0f, 440.0f } })
    {
        if (! stage->load (c.plate, c.cathode, c.grid, c.supply))
            continue;
        for (float x = -20.0f; x <= 20.0f; x += 0.37f)
            (void) stage->evaluateCurve (x);
        tw::dsp::SampleBlock block[2];
        block[1].fill (0);
        for (int i = 0; i < tw::dsp::kBlockSize; ++i)
            block[0][i] = 0.1f * (float) (i - 16);
        stage->process (block, 2);
    }
    return 0;
}
