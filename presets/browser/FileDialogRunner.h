#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qx
{

    /** Asks the user for files to open or a file to save, without a modal loop.

    The preset browser chooses its files through the one process-wide runner (get()); the default
    one shows juce::FileChooser asynchronously, and tests install their own (set()) to answer. A
    runner may answer at once or later on the message thread; the callback is called exactly once,
    with no file when the user cancelled. Message thread only; allocates.
*/
    class FileDialogRunner
    {
    public:
        virtual ~FileDialogRunner() = default;

        /** One file (or several with `multiple`) to open; `patterns` as juce::FileChooser takes them. */
        virtual void chooseFilesToOpen (const juce::String& title, const juce::File& initialFolder,
                                        const juce::String& patterns, bool multiple,
                                        std::function<void (const juce::Array<juce::File>&)> onChosen) = 0;

        /** A file to write, starting at `proposedFile`; a non-existing file on cancel. */
        virtual void chooseFileToSave (const juce::String& title, const juce::File& proposedFile,
                                       const juce::String& patterns,
                                       std::function<void (const juce::File&)> onChosen) = 0;

        /** An existing folder, starting in `initialFolder`; a non-existing file on cancel. */
        virtual void chooseFolder (const juce::String& title, const juce::File& initialFolder,
                                   std::function<void (const juce::File&)> onChosen) = 0;

        /** The runner in use: the one set last, else the default (juce::FileChooser, asynchronous). */
        static FileDialogRunner& get();

        /** Installs a runner (not owned; null restores the default). */
        static void set (FileDialogRunner* runner);

        static FileDialogRunner& getDefault();
    };

    /** Installs a runner for the lifetime of the object, then restores the previous one. */
    class ScopedFileDialogRunner
    {
    public:
        explicit ScopedFileDialogRunner (FileDialogRunner& runner);
        ~ScopedFileDialogRunner();

    private:
        FileDialogRunner* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedFileDialogRunner)
    };

} // namespace qx
