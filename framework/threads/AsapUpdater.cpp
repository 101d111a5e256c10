/*
 * Runs the update on the calling thread when it can, otherwise posts it; both routes end in
 * asapUpdate().
 */
#include "framework/threads/AsapUpdater.h"

namespace qx
{

    void AsapUpdater::triggerAsapUpdate()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        const bool runNow = mm == nullptr
                            || mm->isThisTheMessageThread()
                            || (processor != nullptr && processor->isNonRealtime());

        if (runNow)
        {
            // Dropped first, so an update already posted does not run a second time.
            cancelPendingUpdate();
            handleAsyncUpdate();
            return;
        }

        triggerAsyncUpdate();
    }

    void AsapUpdater::handleAsyncUpdate()
    {
        asapUpdate();
    }

} // namespace qx
