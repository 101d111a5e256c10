// The skin archive's entries: the input is the deciphered archive (a zip of images, typefaces,
// tables and drawables), read by StuffRepository::loadArchive with the rules every entry of the
// installed archive goes through. (The installed box_main.bin must match the digest built into
// the module before it is deciphered, so damage reaches the entry reader only this way.)
#include "tests/fuzz/FuzzSupport.h"

#include "framework/util/Rc4Stream.h"
#include "gui/skin/SkinKeys.h"
#include "gui/skin/StuffRepository.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    rxb2fuzz::initialiseJuce();

    // The build's archive, deciphered: the seed.
    juce::MemoryBlock block;
    if (rxb2fuzz::stagingFolder().getChildFile ("box_main.bin").loadFileAsData (block))
    {
        uint8_t key[16];
        qx::skin::buildArchiveKey (key);
        qx::Rc4Stream cipher (key, (int) sizeof (key));
        cipher.process (block.getData(), (int) block.getSize());
        rxb2fuzz::writeSeed ("box_main.zip", block.getData(), block.getSize());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    qx::StuffRepository repository;
    repository.loadArchive (data, size);
    return 0;
}
