/*
 * Checks the factory and user preset databases when an editor content opens, and reports to the
 * user what is wrong or what was added. The constructor may import new factory banks, then
 * registers with the core and posts an async update. When that runs, checkDatabases() shows its
 * messages and contentOpened() follows. Two process-wide flags keep each database error from
 * appearing again in later editors, while the count of new banks belongs to one content object.
 */
#include "gui/editor/PluginSimpleEditorContent.h"
#include "framework/util/SystemLauncher.h"

#include "framework/core/PluginResources.h"
#include "presets/database/PresetManager.h"
#include "rxb2/ProductIdentity.h"

#include <atomic>

namespace qx
{
    namespace
    {
        std::atomic<int> factoryMessageShown { 0 };
        std::atomic<int> userMessageShown { 0 };

        // The exchange from 0 to 1 succeeds for a single caller, so true means "first one here".
        // Later calls find 1 and get false until resetOncePerProcessMessages() puts the flags back
        // to 0.
        bool claim (std::atomic<int>& flag) noexcept
        {
            int expected = 0;
            return flag.compare_exchange_strong (expected, 1);
        }
    }

    PluginSimpleEditorContent::PluginSimpleEditorContent (PluginCore& c)
        : PluginSimpleEditorContent (c, Options())
    {
    }

    PluginSimpleEditorContent::PluginSimpleEditorContent (PluginCore& c, const Options& o)
        : pluginCore (c), contentOptions (o)
    {
        auto* resources = PluginResources::getInstance();

        if (contentOptions.importNewFactoryBanks && resources != nullptr)
        {
            auto* user = resources->getUserPresetManager();
            auto* factory = resources->getFactoryPresetManager();

            if (user != nullptr && factory != nullptr && user->isOpen() && factory->isOpen())
            {
                // Has to be read before the import, which itself adds banks. A user database with
                // no banks and version code 0 counts as fresh, so its first fill is not announced:
                // 12 banks added to a fresh database give a count of 0, to an existing one 12.
                const auto fresh = user->getNumBanks() == 0 && user->getStoredVersionCode() == 0;
                const auto added = user->importNewFactoryBanks (*factory);
                // -1 is a failed import: nothing was added.
                newFactoryBanksCount = fresh ? 0 : juce::jmax (0, added);
            }
        }

        pluginCore.addListener (this);
        // The check is deferred because virtual calls made from this base constructor would not
        // reach the overrides of the derived content.
        triggerAsyncUpdate();
    }

    PluginSimpleEditorContent::~PluginSimpleEditorContent()
    {
        pluginCore.removeListener (this);
        cancelPendingUpdate();
    }

    void PluginSimpleEditorContent::stateLoaded (PluginCore&, int)
    {
        refreshContent (std::nullopt);
    }

    void PluginSimpleEditorContent::refreshContent (std::optional<ParameterKey>) {}

    void PluginSimpleEditorContent::resetOncePerProcessMessages() noexcept
    {
        factoryMessageShown = 0;
        userMessageShown = 0;
    }

    juce::String PluginSimpleEditorContent::getErrorTitle()
    {
        return juce::String (rxb2::identity::productName) + " error";
    }

    void PluginSimpleEditorContent::showMessage (const juce::String& title, const juce::String& text)
    {
        // This class is not a component itself, so the cast goes across to the juce::Component
        // side of the derived object. It yields null if there is none.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, title, text, "OK",
                                                dynamic_cast<juce::Component*> (this));
    }

    void PluginSimpleEditorContent::revealToUser (const juce::File& fileOrFolder)
    {
        qx::revealToUser (fileOrFolder);
    }

    void PluginSimpleEditorContent::handleAsyncUpdate()
    {
        checkDatabases();
        contentOpened();
    }

    void PluginSimpleEditorContent::checkDatabases()
    {
        auto* resources = PluginResources::getInstance();

        if (resources == nullptr)
            return;

        auto* factory = resources->getFactoryPresetManager();

        if (factory == nullptr || ! factory->isOpen())
        {
            // A file of 0 bytes is no database: it counts as missing.
            const auto exists = factory != nullptr && ! PresetManager::isMissingDatabase (factory->getDatabaseFile());
            const juce::String text = juce::String ("Installation corrupted! The database of factory presets is ")
                                      + (exists ? "malformed" : "missing")
                                      + ".\n\nRe-run the installer to fix the problem";

            // The flag is claimed only after a failure was found, so a check that finds the
            // database open does not use up the one message.
            if (claim (factoryMessageShown))
                showMessage (getErrorTitle(), text);
        }

        auto* user = resources->getUserPresetManager();

        if (user == nullptr || ! user->isOpen())
        {
            // Without a manager there is no file to ask for, so the path is put together from the
            // data folder and the configured name.
            const auto file = user != nullptr ? user->getDatabaseFile()
                                              : resources->getUserDataFolder().getChildFile (resources->getSettings().userDatabaseName);
            juce::String text;
            juce::File toReveal;

            if (! PresetManager::isMissingDatabase (file))
            {
                text = "The database of presets is malformed.\n\nPlease send the following file to "
                       + juce::String (rxb2::identity::makerName) + " for investigation:\n" + file.getFullPathName();
                toReveal = file;
            }
            else
            {
                text = "The database of presets cannot be created.\n\nCheck that you have write permissions for the following folder:\n"
                       + file.getParentDirectory().getFullPathName();
                toReveal = file.getParentDirectory();
            }

            // One claim covers both the file browser and the message, so later editors in this
            // process open neither.
            if (claim (userMessageShown))
            {
                revealToUser (toReveal);
                showMessage (getErrorTitle(), text);
            }
        }

        if (newFactoryBanksCount > 0)
        {
            // The count is taken and cleared before the message is shown, so another check would
            // not announce the same banks again. getNewFactoryBanksCount() returns 0 from here on.
            const auto count = newFactoryBanksCount;
            newFactoryBanksCount = 0;
            showMessage (getNewBanksTitle(), juce::String (count)
                                                 + " new factory banks have been found and\nhave been added at the bottom of your bank list");
        }
    }
}
