#pragma once

#include <sys/resource.h>

#include <csignal>

namespace vindrel::test_support {

// Makes every write past the given size fail (EFBIG) for the life of the scope, even for root, so
// tests can see how a failed write is handled.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit previous_ {};
    void (*previousHandler_)(int) = SIG_DFL;
};

}  // namespace vindrel::test_support
