#pragma once

#include "rxb2/ProductIdentity.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

struct sqlite3;

namespace qx
{
    class PluginCatalog;
    class PreferencesSet;
    class PresetManager;
    class StuffRepository;

    /** The text of the last failed start of the process-wide resources (empty until one fails;
        never cleared). The fallback processor's editor shows it. Message thread. */
    juce::String& getLastLoadError();

    /** The one process-wide object every live plug-in instance shares: the user's and the
        installation's folders, the skin resources, the preferences, the product's catalog and
        the two preset databases. The first live qx::PluginCore creates it through the product's
        createPluginResources(), the last one deletes it.

        Created, initialised, used and deleted on the message thread; the audio thread never
        touches it. */
    class PluginResources
    {
    public:
        /** The record the resources are built from; setters chain. */
        struct Settings
        {
            Settings();

            Settings& setBaseFolder (const juce::File& f)
            {
                baseFolder = f;
                return *this;
            }
            Settings& setMakerFolderName (const juce::String& n)
            {
                makerFolderName = n;
                return *this;
            }
            Settings& setProductFolderName (const juce::String& n)
            {
                productFolderName = n;
                return *this;
            }
            Settings& setUseSharedDocumentsFolder (bool b)
            {
                useSharedDocumentsFolder = b;
                return *this;
            }
            Settings& clearPresetsPerBank()
            {
                presetsPerBank = 0;
                return *this;
            }
            Settings& enableUserDatabaseRestore()
            {
                restoreUserDatabase = true;
                return *this;
            }
            Settings& setCheckInstallation (bool b)
            {
                checkInstallation = b;
                return *this;
            }
            Settings& setFactoryDatabaseName (const juce::String& n)
            {
                factoryDatabaseName = n;
                return *this;
            }
            Settings& setUserDatabaseName (const juce::String& n)
            {
                userDatabaseName = n;
                return *this;
            }

            juce::File baseFolder;
            juce::String makerFolderName { rxb2::identity::makerName };
            juce::String productFolderName { rxb2::identity::productName };
            bool useSharedDocumentsFolder = false;
            int presetsPerBank = 128;
            bool restoreUserDatabase = false;
            bool checkInstallation = true;
            juce::String factoryDatabaseName { "factory-presets.db" };
            juce::String userDatabaseName { "presets.db" };
        };

        /** Copies the settings and reads the display scale; registers itself as the process-wide
            instance when there is none. Creates nothing else. */
        explicit PluginResources (const Settings& settings);
        virtual ~PluginResources();

        //==============================================================================
        // Product hooks, called by initialise().
        virtual bool loadResources (StuffRepository& repository);
        virtual void resourcesLoaded (StuffRepository& repository);
        virtual void createLookAndFeels (StuffRepository& repository);
        virtual void addPreferences (PreferencesSet& preferences);
        /** A new catalog; the resources own it. */
        virtual PluginCatalog* createCatalog();
        virtual bool checkReady();

        /** Opens the folders, checks the installation, loads the skin, the preferences, the
            catalog and the preset databases. On a failure stores its text as the last load error
            and returns false, leaving what was created in place. A second call on initialised
            resources returns false and changes nothing. May ask the user a question (a file
            where the user folder should be) through the dialog runner; never waits for it. */
        bool initialise();

        bool isInitialised() const noexcept { return initialised; }
        static PluginResources* getInstance() noexcept;
        static bool isReady() noexcept;

        /** The process-wide instance's preferences and skin repository; null without an instance
            (or before it made them). */
        static PreferencesSet* findPreferences() noexcept;
        static StuffRepository* findStuffRepository() noexcept;

        //==============================================================================
        StuffRepository* getStuffRepository() const noexcept { return stuffRepository.get(); }
        PluginCatalog* getCatalog() const noexcept { return catalog.get(); }
        PreferencesSet* getPreferences() const noexcept { return preferences.get(); }
        PresetManager* getUserPresetManager() const noexcept { return userPresets.get(); }
        PresetManager* getFactoryPresetManager() const noexcept { return factoryPresets.get(); }

        juce::File getUserDataFolder() const;
        juce::File getMakerDataFolder() const;
        juce::File getSharedDataFolder() const;
        juce::File getSharedDocumentsFolder() const;

        float getDisplayScale() const noexcept { return displayScale; }
        int getDisplayScaleRounded() const noexcept { return displayScaleRounded; }

        const Settings& getSettings() const noexcept { return settings; }

        /** The update server the installation names: the "updateServer" attribute of
            "installation-info.xml" without surrounding spaces (empty when the record names none, which is how
            the product ships, and when the installation is not checked). Whether the address may
            be contacted is the update client's decision. */
        const juce::String& getUpdateServerAddress() const noexcept { return updateServerAddress; }

        /** Shows or hides the process-wide tooltip window. */
        void setTooltipsShown (bool show, juce::LookAndFeel* lookAndFeel);

    private:
        bool fail (const juce::String& text);
        void restoreUserDatabaseFromFactory (const juce::File& userFile, const juce::File& factoryFile);

        Settings settings;
        bool initialised = false;
        std::unique_ptr<StuffRepository> stuffRepository;
        std::unique_ptr<PluginCatalog> catalog;
        std::unique_ptr<PreferencesSet> preferences;
        std::unique_ptr<PresetManager> userPresets;
        std::unique_ptr<PresetManager> factoryPresets;
        std::unique_ptr<juce::TooltipWindow> tooltipWindow;
        float displayScale = 1.0f;
        int displayScaleRounded = 1;
        juce::String updateServerAddress;

        JUCE_DECLARE_NON_COPYABLE (PluginResources)
    };

    /** True when the SQLite statement ran without error on the connection. */
    bool executeStatement (sqlite3* connection, const juce::String& statement);
}

/** Product factory: creates and initialises the product's process-wide resources, or returns
    null (after storing the failure text) when they cannot be initialised. Message thread. */
qx::PluginResources* createPluginResources();
