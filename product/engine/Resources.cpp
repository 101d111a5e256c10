/*
 * Builds the product's process-wide resources and supplies the pieces the framework asks for:
 * preferences, skin archive, look-and-feel and catalog. createPluginResources() is the way in; it
 * hands out an object only once initialisation has succeeded.
 */
#include "product/engine/Resources.h"

#include "gui/network/NewVersionCheck.h"
#include "gui/skin/StuffRepository.h"
#include "presets/preferences/StandardPreferences.h"
#include "product/engine/Catalog.h"
#include "product/engine/ProductEditorHooks.h"

FensResources::FensResources (const Settings& s)
    : qx::PluginResources (s)
{
}

FensResources::~FensResources() = default;

void FensResources::addPreferences (qx::PreferencesSet& set)
{
    qx::registerFamilyPreferences (set);
}

//==============================================================================
qx::PluginResources::Settings Resources::createSettings()
{
    // Static, because the result is an argument to the base constructor, when no Resources object
    // exists yet.
    return Settings().clearPresetsPerBank().enableUserDatabaseRestore();
}

Resources::Resources()
    : FensResources (createSettings())
{
}

// The launcher's destructor stops and deletes every job thread still running.
Resources::~Resources() = default;

bool Resources::loadResources (qx::StuffRepository& repository)
{
    const auto archive = getSharedDataFolder().getChildFile ("box_main.bin");
    if (! repository.loadEncipheredArchive (archive))
    {
        // The reason is left in the shared last-error text, since the return value says only that
        // loading failed.
        qx::getLastLoadError() = "unable to load: " + archive.getFullPathName();
        return false;
    }
    return true;
}

void Resources::createLookAndFeels (qx::StuffRepository& repository)
{
    // Without a registered function no "/interface" look-and-feel is added, so setProductEditor()
    // has to run before this.
    if (const auto create = getProductEditor().createLookAndFeel)
        repository.addLookAndFeel ("/interface", create (repository));
}

qx::PluginCatalog* Resources::createCatalog()
{
    return new Catalog();
}

//==============================================================================
qx::PluginResources* createPluginResources()
{
    auto resources = std::make_unique<Resources>();
    // On failure the unique_ptr deletes the half-made object and the caller gets null; on success
    // the caller receives the raw pointer through release().
    if (resources->initialise() && resources->isInitialised())
    {
        // The editor's new-version check runs only when the installation names an update server.
        qx::setUpdateServerAddress (resources->getUpdateServerAddress());
        return resources.release();
    }

    return nullptr;
}
