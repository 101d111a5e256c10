/*
 * Publishes the live object's address through an atomic pointer that the constructor sets and the
 * destructor withdraws.
 */
#include "framework/PluginResources.h"

#include <atomic>

namespace qx
{
    namespace
    {
        std::atomic<PluginResources*> theInstance { nullptr };
    }

    PluginResources::PluginResources()
    {
        theInstance.store (this);
    }

    PluginResources::~PluginResources()
    {
        auto* self = this;
        // Clears the pointer only if it still names this object, so another registered instance
        // stays published.
        theInstance.compare_exchange_strong (self, nullptr);
    }

    PluginResources* PluginResources::getInstance() noexcept
    {
        return theInstance.load();
    }

    bool PluginResources::isReady() noexcept
    {
        auto* r = theInstance.load();
        return r != nullptr && r->isInitialised();
    }
}
