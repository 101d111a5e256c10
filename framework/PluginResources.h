#pragma once

namespace qx
{
    /** The one process-wide object every live plug-in instance shares. The first live
        qx::PluginCore creates it through the product's createPluginResources(), the last one
        deletes it (both on the message thread, under the core's instance-list lock).

        This is the least form the core needs: it registers itself as the process-wide instance
        and answers whether it is initialised. The folders, repository, preferences, catalog and
        preset managers are added to it by the product's resources. */
    class PluginResources
    {
    public:
        /** Registers this object as the process-wide instance (replacing none: there is at most
            one). Message thread. */
        PluginResources();

        /** Unregisters the process-wide instance. Message thread. */
        virtual ~PluginResources();

        /** True once initialisation has succeeded. */
        bool isInitialised() const noexcept  { return initialised; }

        /** The process-wide instance, or null when there is none. */
        static PluginResources* getInstance() noexcept;

        /** An instance exists and is initialised. */
        static bool isReady() noexcept;

    protected:
        /** Marks the object initialised (or not); called by the product's initialisation. */
        void setInitialised (bool isNowInitialised) noexcept  { initialised = isNowInitialised; }

    private:
        bool initialised = false;

        PluginResources (const PluginResources&) = delete;
        PluginResources& operator= (const PluginResources&) = delete;
    };
}

/** Product factory: creates and initialises the product's process-wide resources, or returns
    null (after storing the failure text) when they cannot be initialised. Message thread. */
qx::PluginResources* createPluginResources();
