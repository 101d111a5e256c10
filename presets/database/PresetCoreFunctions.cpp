#include "presets/database/PresetCoreFunctions.h"

#include "framework/core/PluginCore.h"
#include "framework/core/PluginSetup.h"

namespace qx
{

    namespace
    {
        /** What a stored preset's core is told once the write went through. */
        void markSaved (PresetManager& manager, PluginCore& core, juce::int64 id, const juce::String& name)
        {
            // Found by id: a change retried against a listing another instance changed may have
            // moved the slot.
            int bank = 0, preset = 0;
            const auto bankName = manager.findPresetById (id, bank, preset) ? manager.copyBankName (bank) : juce::String();

            // The clean flag and the new source reach a host's save together.
            const PluginCore::ScopedStateEdit edit (core);
            core.setDirty (false, true);
            core.setPresetSource (bankName, name, juce::String (id));
            core.resetUndoHistory (name);
        }
    }

    bool savePresetFromCore (PresetManager& manager, PluginCore& core, int bank, int preset, const juce::String& name)
    {
        if (! juce::isPositiveAndBelow (preset, manager.getNumPresets (bank)))
            return false;

        juce::MemoryBlock content;
        core.getStateData (content, 1);

        // Content and name go in one transaction, keeping the slot's flag: a failure cannot leave
        // the new content under the old name.
        const auto id = manager.getPresetId (bank, preset);

        if (! manager.writePreset (bank, preset, name, manager.getPresetFlag (bank, preset), &content, true, true))
            return false;

        markSaved (manager, core, id, name);
        return true;
    }

    bool insertPresetFromCore (PresetManager& manager, PluginCore& core, int bank, int position, const juce::String& name)
    {
        juce::MemoryBlock content;
        core.getStateData (content, 1);

        juce::int64 id = 0;

        if (! manager.insertPreset (bank, position, name, 0, &content, true, &id))
            return false;

        markSaved (manager, core, id, name);
        return true;
    }

    juce::String loadPresetIntoCore (PluginCore& core, PresetManager& manager, int bank, int preset)
    {
        if (! manager.isOpen() || ! juce::isPositiveAndBelow (preset, manager.getNumPresets (bank)))
            return "The preset does not exist";

        // The preset the caller chose from the listing it showed; its content comes from the file.
        const auto bankName = manager.copyBankName (bank);
        const auto presetName = manager.copyPresetName (bank, preset);
        const auto presetId = juce::String (manager.getPresetId (bank, preset));
        juce::MemoryBlock content;
        bool changedElsewhere = false;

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
            changedElsewhere = ! manager.getPresetContent (bank, preset, content);
        }

        // Whatever the load gives, the listing is brought up to date with the file.
        manager.refreshFromFile();

        if (changedElsewhere)
        {
            // Still listed as it was: then the file holds no content for it (damage).
            int b = 0, p = 0;
            const auto stillThere = manager.findPresetById (presetId.getLargeIntValue(), b, p) && manager.copyPresetName (b, p) == presetName;

            return stillThere ? "The preset has no content"
                              : "The preset \"" + presetName + "\" was deleted or renamed by another instance of the plug-in";
        }

        // The core ignores an empty block; for a filled slot that is damage, not success.
        if (content.isEmpty())
            return "The preset has no content";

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
