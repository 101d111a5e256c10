#pragma once

#include <csignal>
#include <sys/resource.h>

namespace rxb2test
{
    /** Limits the size of the files this process may write, for one scope: writes past the limit
        fail as on a full disk, for root too (a file-size limit binds every user). The signal such
        a write raises is ignored meanwhile, so the write itself reports the failure. Not for
        tests that run threads of their own while it is in place. */
    class ScopedFileSizeLimit
    {
    public:
        explicit ScopedFileSizeLimit (rlim_t bytes)
        {
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            getrlimit (RLIMIT_FSIZE, &previous);
            rlimit limited = previous;
            limited.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~ScopedFileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }

    private:
        rlimit previous {};
        void (*previousHandler) (int) = nullptr;
    };
}
