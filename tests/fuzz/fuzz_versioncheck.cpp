// versioncheck.xml, the new-version check's stored answers: the input is the file, read for two
// versions (one that a stored answer may name, one that none does).
#include "tests/fuzz/FuzzSupport.h"

#include "gui/network/NewVersionCheck.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    rxb2fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = rxb2fuzz::writeInput (rxb2fuzz::scratch().work().getChildFile ("versioncheck.xml"), data, size);
    (void) qx::readStoredVersionAnswer (file, "1.0.6");
    (void) qx::readStoredVersionAnswer (file, {});
    return 0;
}
