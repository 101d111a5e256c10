#pragma once

#include "framework/threads/RealtimeSafeNotifier.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <thread>

namespace rxb2test
{
    /** A marker for notifications: notifies a probe notifier from another thread and runs the
        message loop until the dispatcher has called it. Notifications requested before this call
        (by the calling thread, or by threads it has joined) have been delivered once it returns,
        so a test can then check that something did not happen without waiting for a clock.
        Message thread. */
    inline void waitForOneMoreNotifierDispatch()
    {
        std::atomic<int> probeCalls { 0 };
        qx::RealtimeSafeNotifier probe ([&probeCalls]
                                        { ++probeCalls; });
        std::thread ([&probe]
                     { probe.notify(); })
            .join();
        pumpUntil ("probeCalls.load() > 0", [&]
                   { return probeCalls.load() > 0; });
    }
}
