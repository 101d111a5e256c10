// Writes the factory preset database: one bank of presets, each made by setting parameters of
// a fresh product setup and storing its setup-only state document through the preset manager.
// Usage: rxb2_factorypresets <output file>. The file is built beside the target and renamed into
// place, then read back and every preset is loaded into a fresh setup; any failure exits with 1.

#include "framework/parameters/Parameter.h"
#include "framework/parameters/ParameterKey.h"
#include "presets/database/PresetManager.h"
#include "product/engine/Catalog.h"
#include "product/engine/Setup.h"
#include "rxb2/ProductIdentity.h"

#include <juce_events/juce_events.h>
#include <sqlite3.h>

#include <iostream>
#include <variant>

namespace
{
    const juce::String productName = rxb2::identity::productName;
    const juce::String bankName = "Factory";

    /** A parameter value: a plain value (continuous), a switch, or a list index. */
    struct Index
    {
        int value;
    };
    using Value = std::variant<float, bool, Index>;
    struct Setting
    {
        const char* name;
        Value value;
    };

    struct FactoryPreset
    {
        const char* name;
        std::vector<Setting> settings;
    };

    /** Tap switches: on for the listed taps of the left and the right delay line, off for the
        others; each tap that is on is sent to the output bus of its own line (left line to the
        left output, right line to the right one), so echoes keep their side. */
    std::vector<Setting> taps (std::initializer_list<int> leftLine, std::initializer_list<int> rightLine)
    {
        static const char* const power[] = { "tap_power_1L", "tap_power_2L", "tap_power_3L", "tap_power_4L", "tap_power_5L", "tap_power_6L",
                                             "tap_power_1R", "tap_power_2R", "tap_power_3R", "tap_power_4R", "tap_power_5R", "tap_power_6R" };
        static const char* const assign[] = { "tap_assign_1L", "tap_assign_2L", "tap_assign_3L", "tap_assign_4L", "tap_assign_5L", "tap_assign_6L",
                                              "tap_assign_1R", "tap_assign_2R", "tap_assign_3R", "tap_assign_4R", "tap_assign_5R", "tap_assign_6R" };
        std::vector<Setting> s;

        for (int i = 0; i < 12; ++i)
        {
            const bool rightSide = i >= 6;
            bool on = false;

            for (auto t : (rightSide ? rightLine : leftLine))
                on = on || t == i % 6 + 1;

            s.push_back ({ power[i], on });
            s.push_back ({ assign[i], rightSide }); // "Left" is false, "Right" true
        }

        return s;
    }

    std::vector<Setting> tapsOn (std::initializer_list<int> both)
    {
        return taps (both, both);
    }

    std::vector<Setting> operator+ (std::vector<Setting> a, const std::vector<Setting>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // Delay Fixed runs from 1 (longest base) to 5 (shortest); Regen Tap indexes "1", "3", "4",
    // "6"; Regen Stereo Mode "Mono", "Cross", "Verb"; Delay Mode "Standard", "Wide", "Sync";
    // Delay Division index 4 is "1/8 ·" and 6 is "1/4".
    std::vector<FactoryPreset> factoryPresets()
    {
        return {
            { "Slapback",
              std::vector<Setting> {
                  { "delay_mode", Index { 0 } }, { "delay_fixed", 3.8f }, { "regen_power", false }, { "wet_left", 45.0f }, { "wet_right", 45.0f }, { "age", 35.0f }, { "quantize", 0.0f } }
                  + tapsOn ({ 1 }) },

            { "Wide Stereo Echo",
              std::vector<Setting> {
                  { "delay_mode", Index { 1 } }, { "delay_fixed", 3.0f }, { "regen_power", true }, { "regen_level", 35.0f }, { "regen_tap", Index { 3 } }, { "regen_stereo_mode", Index { 1 } }, { "regen_hicut", 6000.0f }, { "wet_left", 30.0f }, { "wet_right", 30.0f }, { "quantize", 40.0f } }
                  + taps ({ 1, 3, 5 }, { 2, 4, 6 }) },

            { "Sync Quarter",
              std::vector<Setting> {
                  { "delay_mode", Index { 2 } }, { "delay_synced", Index { 6 } }, { "regen_power", true }, { "regen_level", 40.0f }, { "regen_tap", Index { 3 } }, { "regen_stereo_mode", Index { 0 } }, { "wet_left", 30.0f }, { "wet_right", 30.0f }, { "quantize", 100.0f }, { "delay_mix", 0.0f } }
                  + tapsOn ({ 6 }) },

            { "Sync Dotted Eighth",
              std::vector<Setting> {
                  { "delay_mode", Index { 2 } }, { "delay_synced", Index { 4 } }, { "regen_power", true }, { "regen_level", 45.0f }, { "regen_tap", Index { 3 } }, { "regen_stereo_mode", Index { 0 } }, { "regen_hicut", 4500.0f }, { "wet_left", 28.0f }, { "wet_right", 28.0f }, { "quantize", 100.0f } }
                  + tapsOn ({ 6 }) },

            { "Ping-Pong",
              taps ({ 3, 6 }, { 3, 6 })
                  + std::vector<Setting> {
                      { "delay_mode", Index { 2 } }, { "delay_synced", Index { 3 } }, { "regen_power", true }, { "regen_level", 55.0f }, { "regen_tap", Index { 3 } }, { "regen_stereo_mode", Index { 1 } },
                      // tap 3 of each line crosses to the other side, tap 6 stays: the echoes bounce
                      { "tap_assign_3L", true },
                      { "tap_assign_3R", false },
                      { "wet_left", 32.0f },
                      { "wet_right", 32.0f },
                      { "quantize", 100.0f } } },

            { "Verb Wash", std::vector<Setting> { { "delay_mode", Index { 0 } }, { "delay_fixed", 3.4f }, { "regen_power", true }, { "regen_level", 72.0f }, { "regen_tap", Index { 3 } }, { "regen_stereo_mode", Index { 2 } }, { "regen_hicut", 3200.0f }, { "age", 60.0f }, { "wet_left", 40.0f }, { "wet_right", 40.0f }, { "dry_left", 85.0f }, { "dry_right", 85.0f }, { "quantize", 0.0f } } + tapsOn ({ 1, 2, 3, 4, 5, 6 }) },

            { "Aged Tape Echo", std::vector<Setting> { { "delay_mode", Index { 0 } }, { "delay_fixed", 3.6f }, { "regen_power", true }, { "regen_level", 48.0f }, { "regen_tap", Index { 2 } }, { "regen_stereo_mode", Index { 0 } }, { "regen_hicut", 2200.0f }, { "age", 92.0f }, { "delay_mix", 8.0f }, { "delay_sweep", 0.6f }, { "delay_sweep_mode", 30.0f }, { "wet_left", 35.0f }, { "wet_right", 35.0f } } + tapsOn ({ 4 }) },

            { "Swept Chorus", std::vector<Setting> { { "delay_mode", Index { 0 } }, { "delay_fixed", 5.0f }, { "regen_power", false }, { "delay_mix", 60.0f }, { "delay_sweep", 0.8f }, { "delay_sweep_mode", 15.0f }, { "age", 20.0f }, { "quantize", 100.0f }, { "wet_left", 55.0f }, { "wet_right", 55.0f } } + tapsOn ({ 1 }) },
        };
    }

    bool apply (Setup& setup, const Setting& s, juce::String& error)
    {
        auto* p = setup.getParameter (qx::ParameterKey (0, s.name));

        if (p == nullptr)
        {
            error = juce::String ("no parameter ") + s.name;
            return false;
        }

        if (auto* f = std::get_if<float> (&s.value))
            p->setPlainValue (*f);
        else if (auto* b = std::get_if<bool> (&s.value))
            p->setBoolValue (*b);
        else
            p->setIndexValue (std::get<Index> (s.value).value);

        return true;
    }

    int fail (const juce::String& message)
    {
        std::cerr << "rxb2_factorypresets: " << message << std::endl;
        return 1;
    }

    int run (const juce::File& output)
    {
        const Catalog catalog;

        juce::TemporaryFile temp (output);
        const auto& file = temp.getFile();

        if (! qx::PresetManager::createDatabaseFile (file))
            return fail ("cannot create " + file.getFullPathName());

        {
            qx::PresetManager manager (productName, 0, file);

            if (! manager.open (true) || ! manager.insertBank (-1, bankName, {}))
                return fail ("cannot open or fill " + file.getFullPathName());

            for (const auto& preset : factoryPresets())
            {
                Setup setup (catalog);
                juce::String error;

                for (const auto& s : preset.settings)
                    if (! apply (setup, s, error))
                        return fail (juce::String (preset.name) + ": " + error);

                const auto xml = setup.saveXml();
                qx::PresetManager::PresetData data;
                data.name = preset.name;
                data.productName = productName;
                qx::PresetManager::wrapBinaryXml (*xml, data.content);

                if (! manager.storePreset (true, 0, -1, data, false))
                    return fail (juce::String ("cannot store ") + preset.name);
            }

            manager.close (false);
        }

        // The factory banks are this version's: a user database restored as a copy of this file
        // must not import them again (the stored code is what the import compares with).
        {
            sqlite3* db = nullptr;
            const auto sql = "PRAGMA user_version = " + juce::String (qx::PresetManager::versionCode);
            const bool stamped = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
                                 && sqlite3_exec (db, sql.toRawUTF8(), nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_close (db);

            if (! stamped)
                return fail ("cannot stamp the version code of " + file.getFullPathName());
        }

        // Read back: every preset must load into a fresh setup.
        {
            qx::PresetManager manager (productName, 0, file);

            if (! manager.open (false) || manager.getNumBanks() != 1 || manager.getNumPresets (0) != (int) factoryPresets().size())
                return fail ("the written database does not read back");

            for (int p = 0; p < manager.getNumPresets (0); ++p)
            {
                juce::MemoryBlock content;
                manager.getPresetContent (0, p, content);
                const auto xml = qx::PresetManager::unwrapBinaryXml (content);
                Setup setup (catalog);
                juce::String error = "no document";

                if (xml != nullptr)
                    setup.loadXml (error, *xml, 1);

                if (error.isNotEmpty())
                    return fail (manager.getPresetName (0, p) + " does not load: " + error);
            }

            manager.close (false);
        }

        output.getParentDirectory().createDirectory();

        if (! temp.overwriteTargetFileWithTemporary())
            return fail ("cannot write " + output.getFullPathName());

        return 0;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
        return fail ("usage: rxb2_factorypresets <output file>");

    const juce::ScopedJuceInitialiser_GUI juce;
    return run (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
}
