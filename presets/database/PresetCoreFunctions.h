#pragma once

#include "presets/database/PresetManager.h"

namespace qx
{
    class PluginCore;

    /** Stores the core's state (setup-only document) in slot `preset` of bank `bank` under
        `name`, content and name in one change. Only when the database took the write: the core's
        preset source becomes (bank name, name, preset id), its state is clean and its undo
        history restarts with one snapshot named after the preset. A refused or failed write
        returns false and leaves the core as it was (still dirty). Message thread; allocates. */
    bool savePresetFromCore (PresetManager& manager, PluginCore& core, int bank, int preset, const juce::String& name);

    /** Stores the core's state as a new preset `name` at `position` of bank `bank` (negative: at
        the end): the slot, its content and its name in one change, so a failure (or a program
        killed half-way) leaves no empty slot behind. Otherwise as savePresetFromCore. Message
        thread; allocates. */
    bool insertPresetFromCore (PresetManager& manager, PluginCore& core, int bank, int position, const juce::String& name);

    /** Loads slot `preset` of bank `bank` into the core in setup-only mode (an empty slot loads
        a fresh setup). The slot's preset is the one the manager's listing shows; its content is
        read from the file as it is now, so a preset another instance overwrote loads its new
        content, and one it deleted or renamed fails with a reason instead of loading another
        preset's content. The listing is then refreshed from the file (refreshFromFile). Empty
        result on success: then the preset source is set, the state is clean and the undo history
        restarts. Otherwise the error text, and the core's dirty flag, preset source and undo
        history are as they were. Message thread; allocates. */
    juce::String loadPresetIntoCore (PluginCore& core, PresetManager& manager, int bank, int preset);
}
