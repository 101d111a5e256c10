#pragma once

#include <juce_core/juce_core.h>

namespace qx
{

    /** Hands files and folders to the desktop (xdg-open on Linux).

    The program is started directly with its arguments, never through a shell, so no character
    of a path can change what runs; it is detached (the host never waits for it and is left no
    child to reap). A missing file, or a missing xdg-open, does nothing and answers false.
    Message thread; allocates.
*/
    /** Opens an existing file with the desktop's default application for its type. */
    bool openWithDefaultApplication (const juce::File& file);

    /** Opens an existing folder in the desktop's file browser. */
    bool revealInFileBrowser (const juce::File& folder);

    /** Shows a file in the file browser: the folder itself, or the folder that holds the file. */
    bool revealToUser (const juce::File& fileOrFolder);

    /** Starts `arguments[0]` (looked up on PATH) with the other arguments, detached. False when
        the list is empty or the program could not be started. */
    bool launchDetached (const juce::StringArray& arguments);

    /** The folder of the module (plug-in shared object or program) this code was loaded from. */
    juce::File getModuleFolder();

} // namespace qx
