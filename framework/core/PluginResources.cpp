/*
 * Builds a product's folders, skin, preferences, catalog and preset databases in one fixed
 * sequence, and publishes the object that holds them through an atomic pointer. The constructor
 * only reads the display scale and claims that pointer; initialise() does the rest, so an instance
 * can be found before it is ready. A bad folder or installation record stops the sequence and
 * leaves a text in getLastLoadError(), while a preset database that does not open does not stop
 * it. The product adds its own parts through hooks that run between the stages.
 */
#include "framework/core/PluginResources.h"

#include "framework/util/FileUtilities.h"
#include "framework/util/PlatformFolders.h"
#include "framework/parameters/PluginCatalog.h"
#include "framework/util/TextUtilities.h"
#include "framework/state/UntrustedXml.h"
#include "gui/skin/DisplayScale.h"
#include "gui/skin/StuffRepository.h"
#include "presets/preferences/PreferencesSet.h"
#include "presets/database/PresetManager.h"
#include "presets/preferences/StandardPreferences.h"
#include "rxb2/ProductIdentity.h"

#include <sqlite3.h>

#include <atomic>
#include <cmath>

namespace qx
{
    namespace
    {
        std::atomic<PluginResources*> processInstance { nullptr };

        const char* const builtInVersion = rxb2::identity::versionText;
        const char* const productName = rxb2::identity::productName;
        constexpr int maxRestoreAttempts = 5;
        constexpr juce::int64 maxInstallationRecordBytes = 65536;

        juce::String folderErrorText (const juce::File& folder)
        {
            return "Unable to create or access this folder:\n" + folder.getFullPathName();
        }
    }

    juce::String& getLastLoadError()
    {
        // A function-local static is built on the first call and is independent of any
        // PluginResources object, so the text can still be read after a failed one has been
        // deleted.
        static juce::String lastLoadError;
        return lastLoadError;
    }

    //==============================================================================
    PluginResources::Settings::Settings()
        : baseFolder (PlatformFolders::getUserApplicationDataFolder())
    {
    }

    PluginResources::PluginResources (const Settings& s)
        : settings (s)
    {
        displayScale = (float) getPrimaryDisplayScale();
        // A scale that is NaN, infinite, zero or negative would spoil later size calculations, so
        // it is replaced by 1 before the rounding.
        if (! std::isfinite (displayScale) || displayScale <= 0.0f)
            displayScale = 1.0f;
        // With the default rounding mode 1.25 gives 1, 1.5 gives 2, and 2.5 also gives 2.
        displayScaleRounded = (int) std::nearbyint (displayScale); // ties to even

        // The exchange succeeds only while the pointer is null. A second object built while the
        // first is registered works on its own but is not what getInstance() returns.
        PluginResources* expected = nullptr;
        processInstance.compare_exchange_strong (expected, this);
    }

    PluginResources::~PluginResources()
    {
        // Clears the pointer only if it holds this object, so deleting an unregistered one leaves
        // the registered one in place. This comes before the resets, so the static finders return
        // null while the members go away.
        PluginResources* expected = this;
        processInstance.compare_exchange_strong (expected, nullptr);

        // Explicit resets make the order independent of the member declarations: the databases go
        // before the preferences and the catalog, and the skin repository goes last.
        tooltipWindow.reset();
        factoryPresets.reset();
        userPresets.reset();
        preferences.reset();
        catalog.reset();
        stuffRepository.reset();
    }

    PluginResources* PluginResources::getInstance() noexcept { return processInstance.load(); }

    PreferencesSet* PluginResources::findPreferences() noexcept
    {
        auto* resources = getInstance();
        return resources != nullptr ? resources->getPreferences() : nullptr;
    }

    StuffRepository* PluginResources::findStuffRepository() noexcept
    {
        auto* resources = getInstance();
        return resources != nullptr ? resources->getStuffRepository() : nullptr;
    }

    bool PluginResources::isReady() noexcept
    {
        // The constructor registers the object before initialise() has run, so a non-null instance
        // alone does not mean the resources are usable.
        auto* instance = getInstance();
        return instance != nullptr && instance->isInitialised();
    }

    bool PluginResources::loadResources (StuffRepository&) { return true; }
    void PluginResources::resourcesLoaded (StuffRepository&) {}
    void PluginResources::createLookAndFeels (StuffRepository&) {}
    void PluginResources::addPreferences (PreferencesSet&) {}
    // With this null result initialise() still carries on, and getCatalog() then returns null.
    PluginCatalog* PluginResources::createCatalog() { return nullptr; }
    bool PluginResources::checkReady() { return true; }

    //==============================================================================
    juce::File PluginResources::getUserDataFolder() const
    {
        return getMakerDataFolder().getChildFile (settings.productFolderName);
    }

    juce::File PluginResources::getMakerDataFolder() const
    {
        return settings.baseFolder.getChildFile (settings.makerFolderName);
    }

    juce::File PluginResources::getSharedDataFolder() const
    {
        return PlatformFolders::getSharedDataFolder (settings.makerFolderName, settings.productFolderName);
    }

    juce::File PluginResources::getSharedDocumentsFolder() const
    {
        if (! settings.useSharedDocumentsFolder)
            return {};
        return PlatformFolders::getSharedDocumentsFolder (settings.makerFolderName, settings.productFolderName);
    }

    void PluginResources::setTooltipsShown (bool show, juce::LookAndFeel* lookAndFeel)
    {
        // Compares the wanted state with whether a window exists. Showing twice keeps the first
        // window, and the look and feel of the second call is not applied.
        if (show == (tooltipWindow != nullptr))
            return;

        if (show)
        {
            tooltipWindow = std::make_unique<juce::TooltipWindow>();
            if (lookAndFeel != nullptr)
                tooltipWindow->setLookAndFeel (lookAndFeel);
        }
        else
        {
            tooltipWindow.reset();
        }
    }

    //==============================================================================
    bool PluginResources::fail (const juce::String& text)
    {
        // Returning false lets initialise() store the text and leave in a single return statement.
        getLastLoadError() = text;
        return false;
    }

    bool PluginResources::initialise()
    {
        // The flag is set only at the very end, so this stops a repeat after success but not a new
        // attempt after a failure.
        if (initialised)
            return false;

        const auto userFolder = getUserDataFolder();
        if (! ensureWritableFolder (userFolder, productName))
            return fail (folderErrorText (userFolder));

        if (settings.useSharedDocumentsFolder)
        {
            const auto documents = getSharedDocumentsFolder();
            if (! ensureWritableFolder (documents, productName))
                return fail (folderErrorText (documents));
        }

        // This folder is only tested, not created: its contents come from the installation, so an
        // empty new one would be of no use.
        const auto sharedFolder = getSharedDataFolder();
        if (! sharedFolder.isDirectory())
            return fail ("Unable to access this folder:\n" + sharedFolder.getFullPathName()
                         + "\nRepeat installation to fix the problem");

        if (settings.checkInstallation)
        {
            const auto record = sharedFolder.getChildFile ("installation-info.xml");
            std::unique_ptr<juce::XmlElement> root;
            // The installation record is tiny; anything large is not one. A damaged file goes
            // through the same careful loader as any other outside document.
            juce::MemoryBlock bytes;
            // The size is tested before the file is read into memory; a record of 65536 bytes or
            // more is skipped. A missing, oversized, unreadable or unparsable record leaves root
            // null, and one message below covers them all.
            if (record.existsAsFile() && record.getSize() < maxInstallationRecordBytes && record.loadFileAsData (bytes))
            {
                juce::String parseError;
                UntrustedXmlLimits limits;
                limits.maxBytes = (size_t) maxInstallationRecordBytes;
                root = parseUntrustedXml (bytes.getData(), bytes.getSize(), parseError, limits);
            }

            if (root == nullptr)
                return fail ("Installation seems to be corrupted.\nRe-run the installer to fix the problem.");

            const auto installed = root->getStringAttribute ("installedVersion");
            // The texts must match exactly, so "1.2" and "1.2.0" count as different. The
            // comparison below only chooses which version the message tells the user to install.
            if (installed != builtInVersion)
            {
                const auto newer = compareVersionStrings (builtInVersion, installed) <= 0 ? installed
                                                                                          : juce::String (builtInVersion);
                return fail (juce::String (productName) + " cannot be loaded because this is version " + builtInVersion
                             + ", while the latest version installed on your system is " + installed
                             + ".\n\nRun the Fen RXB-2" + " " + newer + " installer to fix the problem.");
            }

            updateServerAddress = root->getStringAttribute ("updateServer").trim();
        }

        stuffRepository = std::make_unique<StuffRepository>();
        if (! loadResources (*stuffRepository))
        {
            // Dropped so that getStuffRepository() goes back to null instead of handing out a
            // partly loaded skin.
            stuffRepository.reset();
            return false;
        }

        resourcesLoaded (*stuffRepository);
        createLookAndFeels (*stuffRepository);

        preferences = std::make_unique<PreferencesSet>();
        // Both groups of preferences are registered before load(), so the file is read into the
        // complete set.
        registerFrameworkPreferences (*preferences);
        addPreferences (*preferences);
        preferences->setFile (userFolder.getChildFile ("preferences.xml"));
        preferences->load();
        preferences->save();

        catalog.reset (createCatalog());

        const auto factoryFile = sharedFolder.getChildFile (settings.factoryDatabaseName);
        const auto userFile = userFolder.getChildFile (settings.userDatabaseName);

        // Has to run before the user database is created below, or a new file would already sit
        // where the factory copy belongs.
        if (settings.restoreUserDatabase)
            restoreUserDatabaseFromFactory (userFile, factoryFile);

        factoryPresets = std::make_unique<PresetManager> (productName, settings.presetsPerBank, factoryFile);
        // A failed open closes the manager but keeps the object, so getFactoryPresetManager() is
        // still non-null and initialisation goes on.
        if (! factoryPresets->open (false))
            factoryPresets->close (true);

        userPresets = std::make_unique<PresetManager> (productName, settings.presetsPerBank, userFile);
        // Created only when there is no file, so an existing user database is not replaced.
        if (! userFile.existsAsFile())
            PresetManager::createDatabaseFile (userFile);
        if (! userPresets->open (true))
            userPresets->close (true);

        // The hook has the last word. If it returns false everything built above stays, but
        // isReady() remains false.
        initialised = checkReady();
        return initialised;
    }

    void PluginResources::restoreUserDatabaseFromFactory (const juce::File& userFile, const juce::File& factoryFile)
    {
        for (int attempt = 0; attempt < maxRestoreAttempts; ++attempt)
        {
            // Tested before each copy, so a database that is present is left alone and a
            // successful copy ends the loop. At most five copies are tried, with no pause between
            // them.
            if (! PresetManager::isMissingDatabase (userFile))
                break;

            // Copied beside the target and renamed into place: a half-copied database is never
            // seen under the user database's name.
            PresetManager::copyDatabaseIfMissing (factoryFile, userFile);
        }

        // A failure here is only logged; initialise() then creates a new user database if the file
        // does not exist.
        if (PresetManager::isMissingDatabase (userFile))
            juce::Logger::outputDebugString ("Failed restoring the user preset database: " + userFile.getFullPathName());
    }

    bool executeStatement (sqlite3* connection, const juce::String& statement)
    {
        // A null connection gives false without reaching SQLite. No callback or error pointer is
        // passed, so result rows and the error text are dropped; text with several statements
        // stops at the first one that fails.
        return connection != nullptr
               && sqlite3_exec (connection, statement.toRawUTF8(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
}
