// A preset database file (the factory database, the user's): the input is the SQLite file. It is
// opened read-only as the factory database is, every bank and preset listed and each preset's
// content read and unwrapped as a load reads it; then opened writable as the user database is
// (its schema checked and migrated, fixed-size banks repaired) and listed again.
#include "tests/fuzz/FuzzSupport.h"

#include "presets/database/PresetManager.h"

namespace
{
    void listAndLoad (qx::PresetManager& manager)
    {
        const auto banks = juce::jmin (manager.getNumBanks(), 64);
        for (int b = 0; b < banks; ++b)
        {
            (void) manager.copyBankName (b);
            (void) manager.copyBankAllowCondition (b);
            (void) manager.isBankAllowed (b);
            const auto presets = juce::jmin (manager.getNumPresets (b), 256);
            for (int p = 0; p < presets; ++p)
            {
                if (manager.isPresetEmpty (b, p))
                    continue;
                (void) manager.copyPresetName (b, p);
                juce::MemoryBlock content;
                if (manager.getPresetContent (b, p, content))
                    (void) qx::PresetManager::unwrapBinaryXml (content);
            }
        }
        if (banks > 0)
            (void) manager.exportBankXml (0, true);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    rxb2fuzz::initialiseJuce();
    const auto empty = rxb2fuzz::scratch().work().getChildFile ("empty.db");
    if (qx::PresetManager::createDatabaseFile (empty))
    {
        juce::MemoryBlock bytes;
        empty.loadFileAsData (bytes);
        rxb2fuzz::writeSeed ("empty.db", bytes.getData(), bytes.getSize());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = rxb2fuzz::writeInput (rxb2fuzz::scratch().work().getChildFile ("input.db"), data, size);
    for (const bool writable : { false, true })
    {
        qx::PresetManager manager ("Fen RXB-2", 128, file);
        manager.setBusyTimeoutMs (0);
        if (manager.open (writable))
            listAndLoad (manager);
        manager.close (false);
    }
    return 0;
}
