#pragma once

#include "product/editor/family/FensPresetFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

class FensEditor;

/** The toolbar's burger menu: the version, the manual, the preferences window, the data folders,
    adding a scribble, copying and pasting the whole state through the clipboard, and the preset
    files. Its entries carry their actions, which do nothing once the menu object has gone.
    Message thread. */
class FensBurgerMenu
{
public:
    /** The editor gives the manual, the preferences window, the scribbles' area and the options;
        the paste asks its question through `commands` and the file entries run `files`. */
    FensBurgerMenu (FensEditor& editor, FensPresetCommands& commands, FensPresetFiles& files);

    /** The menu as built at a click. */
    juce::PopupMenu createMenu (bool altDown);
    /** Shows the menu below `target`, for the Alt key as it is now. */
    void show (juce::Component& target);
    /** Loads a state document as the host would; one the setup refuses is reported
        ("Paste error") and changes nothing. */
    void pasteState (const juce::XmlElement& state);

private:
    FensCore& getCore() const noexcept { return commands.getCore(); }

    FensEditor& editor;
    FensPresetCommands& commands;
    FensPresetFiles& files;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FensBurgerMenu)
    JUCE_DECLARE_NON_COPYABLE (FensBurgerMenu)
};
