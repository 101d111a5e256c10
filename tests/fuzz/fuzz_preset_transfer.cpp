// Preset and bank transfer files (".twp", ".twb") and the preset browser's clipboard text. The
// first input byte chooses the way in, the rest is the text: 0 a preset file, 1 a bank file (read
// by loadTransferFile), 2 a preset and 3 a bank on the clipboard (parseTransferText); each then
// goes into a user database as the browser stores it (a preset over slot 0 of bank 0, a bank
// imported after it and deleted again, so the database does not grow).
#include "tests/fuzz/FuzzSupport.h"

#include "presets/database/PresetManager.h"

namespace
{
    qx::PresetManager* user = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    rxb2fuzz::initialiseJuce();
    const auto file = rxb2fuzz::scratch().work().getChildFile ("transfer.db");
    qx::PresetManager::createDatabaseFile (file);
    user = new qx::PresetManager ("Fen RXB-2", 128, file);
    if (! user->open (true) || (user->getNumBanks() == 0 && ! user->insertBank (0, "Fuzz", {})))
        std::abort();

    // A preset and a bank of the factory database, as files and clipboard texts carry them.
    qx::PresetManager factory ("Fen RXB-2", 128, rxb2fuzz::stagingFolder().getChildFile ("factory-presets.db"));
    if (factory.open (false) && factory.getNumBanks() > 0)
    {
        for (const char way : { '\0', '\1', '\2', '\3' })
        {
            const bool bank = (way & 1) != 0;
            auto xml = bank ? factory.exportBankXml (0, (way & 2) != 0) : factory.createPresetXml (0, 0, (way & 2) != 0);
            if (xml == nullptr)
                continue;
            juce::MemoryBlock seed (&way, 1);
            const auto text = xml->toString();
            seed.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
            rxb2fuzz::writeSeed ("transfer-" + juce::String ((int) way), seed.getData(), seed.getSize());
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto way = data[0] % 4;
    const bool bank = (way & 1) != 0;
    juce::String error;
    std::unique_ptr<juce::XmlElement> element;

    if (way < 2)
    {
        const auto file = rxb2fuzz::scratch().work().getChildFile (bank ? "input.twb" : "input.twp");
        element = qx::PresetManager::loadTransferFile (rxb2fuzz::writeInput (file, data + 1, size - 1), error);
    }
    else
    {
        element = qx::PresetManager::parseTransferText (juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) size - 1), error);
    }

    if (element == nullptr)
        return 0;

    if (bank)
    {
        const auto position = user->getNumBanks();
        if (user->importBankXml (position, std::move (element), "fuzz", false))
            user->deleteBank (position);
    }
    else
    {
        user->storePresetXml (false, 0, 0, std::move (element), "fuzz", false);
    }
    return 0;
}
