#include "Support/ScopedFileSizeLimit.hpp"

#include <stdexcept>

namespace vindrel::test_support {

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0) throw std::runtime_error("cannot read the file size limit");
    // Without this the kernel ends the process instead of failing the write.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = previous_;
    limited.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("cannot lower the file size limit");
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

}  // namespace vindrel::test_support
