#pragma once

#include "framework/core/PluginCore.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace qx
{
    /** The listener base of every editor content: follows the core, and once the content is
        built and shown checks both preset databases and tells the user, at most once per process
        for each database, what is wrong with them. A content class derives from juce::Component
        and from this. Message thread only. */
    class PluginSimpleEditorContent : public PluginCore::Listener,
                                      private juce::AsyncUpdater
    {
    public:
        struct Options
        {
            Options() = default;
            Options (bool firstFlag, bool shouldImportNewFactoryBanks)
                : reserved (firstFlag), importNewFactoryBanks (shouldImportNewFactoryBanks) {}

            /** Kept with the content; the framework reads it nowhere. */
            bool reserved = false;
            /** Copy factory banks the user database does not have yet when the content opens. */
            bool importNewFactoryBanks = true;
        };

        /** With importNewFactoryBanks set and both preset databases open, imports the factory
            banks that are new to the user database (silently when the user database was created
            in this run). Registers with the core and schedules the database check. */
        PluginSimpleEditorContent (PluginCore& core, const Options& options);
        explicit PluginSimpleEditorContent (PluginCore& core);
        ~PluginSimpleEditorContent() override;

        void stateLoaded (PluginCore&, int mode) override;

        /** Called once, at the end of the deferred database check. */
        virtual void contentOpened() {}
        /** Brings widgets up to date: one parameter, or every one without a key. */
        virtual void refreshContent (std::optional<ParameterKey> key);

        PluginCore& getCore() const noexcept { return pluginCore; }
        const Options& getOptions() const noexcept { return contentOptions; }
        int getNewFactoryBanksCount() const noexcept { return newFactoryBanksCount; }

        /** Runs the pending database check now (the check otherwise runs from the message loop). */
        void runPendingCheck() { handleUpdateNowIfNeeded(); }

        /** The process-wide "shown once" flags of the two database messages start again. Only the
            tests use this: the product never resets them. */
        static void resetOncePerProcessMessages() noexcept;

        /** The titles and the fixed texts of the check's messages. */
        static juce::String getErrorTitle();
        static juce::String getNewBanksTitle() { return "New banks added!"; }

    protected:
        /** Shows an asynchronous message box without icon, with one "OK" button, attached to the
            content component. */
        virtual void showMessage (const juce::String& title, const juce::String& text);
        /** Shows the file or folder in the system's file browser. */
        virtual void revealToUser (const juce::File& fileOrFolder);

    private:
        void handleAsyncUpdate() override;
        void checkDatabases();

        PluginCore& pluginCore;
        Options contentOptions;
        int newFactoryBanksCount = 0;

        JUCE_DECLARE_NON_COPYABLE (PluginSimpleEditorContent)
    };
}
