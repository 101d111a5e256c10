#include "product/editor/Editor.h"

#include "framework/util/PlatformFolders.h"
#include "framework/core/PluginResources.h"
#include "product/editor/SkinRegistry.h"
#include "rxb2/ProductIdentity.h"

bool Editor::checkGraphicResources()
{
    const auto* resources = qx::PluginResources::getInstance();
    const auto shared = resources != nullptr ? resources->getSharedDataFolder()
                                             : qx::PlatformFolders::getSharedDataFolder (rxb2::identity::makerName, rxb2::identity::productName);

    qx::box::setFolder (shared.getChildFile ("assets_box").getFullPathName());

    const auto& registry = qx::box::getResourceRegistry();
    if (registry.empty())
        return false;

    for (auto* entry : registry)
        if (! qx::box::isResourceFilePresent (entry))
            return false;

    return true;
}
