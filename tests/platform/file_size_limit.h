// A file-size limit on the test's process, standing in for a full disk:
// writes past it fail with EFBIG (SIGXFSZ is ignored meanwhile). The
// limit and the signal's handling are put back by Lift, or when the object
// goes, so that a failed assertion leaves no limit on the tests after it.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <csignal>

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &oldAction);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = std::min(bytes, saved.rlim_max);
        set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit() { Lift(); }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // Whether the limit was set.
    bool IsSet() const { return set; }

    void Lift()
    {
        if (lifted)
            return;
        lifted = true;
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &oldAction, nullptr);
    }

private:
    struct sigaction oldAction {};
    rlimit saved{};
    bool set = false;
    bool lifted = false;
};
