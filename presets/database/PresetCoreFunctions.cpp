#include "presets/database/PresetCoreFunctions.h"

#include "framework/core/PluginCore.h"
#include "framework/core/PluginSetup.h"

namespace qx
{

    bool savePresetFromCore (PresetManager& manager, PluginCore& core, int bank, int preset, const juce::String& name)
    {
        if (! juce::isPositiveAndBelow (preset, manager.getNumPresets (bank)))
            return false;

        // What the database takes and the clean state under its name are published together.
        const PluginCore::ScopedStateEdit edit (core);
        juce::MemoryBlock content;
        core.getStateData (content, 1);

        // Content and name go in one transaction, keeping the slot's flag: a failure cannot leave
        // the new content under the old name.
        if (! manager.writePreset (bank, preset, name, manager.getPresetFlag (bank, preset), &content, true, true))
            return false;

        const auto presetId = juce::String (manager.getPresetId (bank, preset));
        const auto bankName = manager.copyBankName (bank);

        core.setDirty (false, true);
        core.setPresetSource (bankName, name, presetId);
        core.resetUndoHistory (name);
        return true;
    }

    juce::String loadPresetIntoCore (PluginCore& core, PresetManager& manager, int bank, int preset)
    {
        if (! manager.isOpen() || ! juce::isPositiveAndBelow (preset, manager.getNumPresets (bank)))
            return "The preset does not exist";

        juce::MemoryBlock content;

        if (manager.isPresetEmpty (bank, preset))
        {
            std::unique_ptr<PluginSetup> fresh (createPluginSetup());

            if (fresh == nullptr)
                return "No setup could be created";

            if (auto xml = fresh->saveXml())
                PresetManager::wrapBinaryXml (*xml, content);
        }
        else
        {
            manager.getPresetContent (bank, preset, content);
        }

        // The core ignores an empty block; for a filled slot that is damage, not success.
        if (content.isEmpty())
            return "The preset has no content";

        const auto bankName = manager.copyBankName (bank);
        const auto presetName = manager.copyPresetName (bank, preset);
        const auto presetId = juce::String (manager.getPresetId (bank, preset));

        // The preset's state, its source and the clean flag are published together: a host
        // saving meanwhile gets the state before the load or the whole preset.
        const PluginCore::ScopedStateEdit edit (core);
        const auto error = core.loadStateFromMemory (content.getData(), (int) content.getSize(), 1);

        if (error.isNotEmpty())
            return error;

        core.setPresetSource (bankName, presetName, presetId);
        core.setDirty (false, true);
        core.resetUndoHistory (presetName);
        return {};
    }

}
