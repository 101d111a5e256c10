// A sprite container (".box" in assets_box/): the input is the container file, opened by
// BoxArchive as a widget opens it; every frame is decoded, the hit-test mask read.
#include "tests/fuzz/FuzzSupport.h"

#include "gui/skin/BoxArchive.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    rxb2fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = rxb2fuzz::writeInput (rxb2fuzz::scratch().work().getChildFile ("input.box"), data, size);
    qx::box::BoxArchive archive (file);
    archive.setPurgeDelay (-1);
    const auto frames = juce::jmin (archive.getFrameCount(), 256);
    for (int i = 0; i < frames; ++i)
        (void) archive.getFrameImage (i);
    (void) archive.getHitBounds();
    (void) archive.hitTest (1, 1);
    (void) archive.getImage ("_hit_test");
    return 0;
}
