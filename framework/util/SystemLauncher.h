#pragma once

#include <juce_core/juce_core.h>

namespace qx
{

    /** Hands files and folders to the desktop (xdg-open on Linux).

        The program is started directly with its arguments, never through a shell, so no character
        of a path can change what runs; it is detached (the host never waits for it and is left no
        child to reap), and it inherits none of the host's descriptors beyond standard input, output
        and error, nor its signal mask or ignored signals. A missing file, or a missing xdg-open,
        does nothing and answers false. Message thread; allocates.
    */
    /** Opens an existing file with the desktop's default application for its type. */
    bool openWithDefaultApplication (const juce::File& file);

    /** Opens an existing folder in the desktop's file browser. */
    bool revealInFileBrowser (const juce::File& folder);

    /** Opens an http or https address in the desktop's browser; any other address answers false. */
    bool openUrlInBrowser (const juce::URL& url);

    /** Shows a file in the file browser: the folder itself, or the folder that holds the file. */
    bool revealToUser (const juce::File& fileOrFolder);

    /** Starts `arguments[0]` (a path, or a name looked up in the folders of PATH) with the other
        arguments, detached. Answers once the program has started: false when the list is empty,
        no executable file is found, or the system cannot run it (a file without a "#!" line is not
        handed to a shell). */
    bool launchDetached (const juce::StringArray& arguments);

    /** The folder of the module (plug-in shared object or program) this code was loaded from. */
    juce::File getModuleFolder();

} // namespace qx
