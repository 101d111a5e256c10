#pragma once

#include "framework/threads/LambdaThreadLauncher.h"
#include "framework/core/PluginResources.h"

/** The family's process-wide resources: the family preferences and a launcher for the family's
    fire-and-forget jobs. Message thread. */
class FensResources : public qx::PluginResources
{
public:
    explicit FensResources (const Settings& settings);
    ~FensResources() override;

    void addPreferences (qx::PreferencesSet& set) override;

    qx::LambdaThreadLauncher& getThreadLauncher() noexcept { return threadLauncher; }

protected:
    qx::LambdaThreadLauncher threadLauncher;
};

/** The product's process-wide resources: the skin archive "box_main.bin", the product's
    look-and-feel ("/interface") and the catalog. */
class Resources : public FensResources
{
public:
    Resources();
    ~Resources() override;

    bool loadResources (qx::StuffRepository& repository) override;
    void createLookAndFeels (qx::StuffRepository& repository) override;
    qx::PluginCatalog* createCatalog() override;

    /** The framework's defaults with no presets-per-bank count and the restore of a missing or
        empty user preset database switched on. */
    static Settings createSettings();
};
