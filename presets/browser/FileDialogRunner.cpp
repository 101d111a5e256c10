/*
 * Shows the platform's file dialogs without blocking and lets another runner stand in for them.
 * The three choose methods differ only in their flags and in how they unpack the result; launch()
 * does the rest. Callers go through get(), which follows the installed pointer or falls back to
 * one shared default.
 */
#include "presets/browser/FileDialogRunner.h"

namespace qx
{

    namespace
    {
        class FileChooserRunner : public FileDialogRunner
        {
        public:
            void chooseFilesToOpen (const juce::String& title, const juce::File& initialFolder,
                                    const juce::String& patterns, bool multiple,
                                    std::function<void (const juce::Array<juce::File>&)> onChosen) override
            {
                auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

                if (multiple)
                    flags |= juce::FileBrowserComponent::canSelectMultipleItems;

                // The callback is copied into the lambda, because this method returns before the
                // user has answered.
                launch (title, initialFolder, patterns, flags, [onChosen] (const juce::FileChooser& fc)
                        {
                    if (onChosen != nullptr)
                        onChosen (fc.getResults()); });
            }

            void chooseFileToSave (const juce::String& title, const juce::File& proposedFile,
                                   const juce::String& patterns,
                                   std::function<void (const juce::File&)> onChosen) override
            {
                const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                   | juce::FileBrowserComponent::warnAboutOverwriting;

                launch (title, proposedFile, patterns, flags, [onChosen] (const juce::FileChooser& fc)
                        {
                    if (onChosen != nullptr)
                        onChosen (fc.getResult()); });
            }

            void chooseFolder (const juce::String& title, const juce::File& initialFolder,
                               std::function<void (const juce::File&)> onChosen) override
            {
                const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

                launch (title, initialFolder, {}, flags, [onChosen] (const juce::FileChooser& fc)
                        {
                    if (onChosen != nullptr)
                        onChosen (fc.getResult()); });
            }

        private:
            void launch (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                         std::function<void (const juce::FileChooser&)> callback)
            {
                // One chooser at a time: a new request replaces (and so cancels) the one showing.
                chooser = std::make_unique<juce::FileChooser> (title, start, patterns);
                chooser->launchAsync (flags, std::move (callback));
            }

            // Has to outlive the call that launched it: the dialog runs asynchronously, and
            // destroying the chooser takes the dialog away.
            std::unique_ptr<juce::FileChooser> chooser;
        };

        // Not owned, so an installed runner must stay alive until it is replaced. Null means the
        // default.
        FileDialogRunner* installedRunner = nullptr;
    }

    FileDialogRunner& FileDialogRunner::getDefault()
    {
        // Built on first use and shared by every caller, which is what makes the rule of one
        // chooser at a time hold across them.
        static FileChooserRunner runner;
        return runner;
    }

    FileDialogRunner& FileDialogRunner::get()
    {
        return installedRunner != nullptr ? *installedRunner : getDefault();
    }

    void FileDialogRunner::set (FileDialogRunner* runner)
    {
        installedRunner = runner;
    }

    // Saves the raw pointer, not get(), so that "nothing installed" is restored as null and not as
    // the default runner. Nested scopes have to end in reverse order, or an outer one puts back
    // the wrong runner.
    ScopedFileDialogRunner::ScopedFileDialogRunner (FileDialogRunner& runner)
        : previous (installedRunner)
    {
        FileDialogRunner::set (&runner);
    }

    ScopedFileDialogRunner::~ScopedFileDialogRunner()
    {
        FileDialogRunner::set (previous);
    }

} // namespace qx
