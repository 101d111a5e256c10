// installation-info.xml, the installation record the product's resources check when the first
// instance starts: the input is the file; the product's resources are made and initialised over
// the installed staging data, then deleted (as when the last instance goes).
#include "tests/fuzz/FuzzSupport.h"

#include "framework/core/PluginResources.h"

qx::PluginResources* createPluginResources();

namespace
{
    juce::File record;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    rxb2fuzz::initialiseJuce();
    record = rxb2fuzz::installProduct().getChildFile ("installation-info.xml");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    rxb2fuzz::writeInput (record, data, size);
    std::unique_ptr<qx::PluginResources> resources (createPluginResources());
    qx::getLastLoadError().clear();
    return 0;
}
