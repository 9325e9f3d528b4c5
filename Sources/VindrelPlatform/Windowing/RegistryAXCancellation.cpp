/*
 * Joins a one-way flag with the caller's optional check; the check runs after the mutex is
 * released, so one that calls cancel() here does not deadlock.
 */
#include "VindrelPlatform/Windowing/RegistryAXCancellation.hpp"

namespace vindrel {

RegistryAXCancellation::RegistryAXCancellation(std::function<bool()> externallyCancelled)
    : externallyCancelled_(std::move(externallyCancelled)) {}

bool RegistryAXCancellation::isCancelled() const {
    {
        std::lock_guard guard(lock_);
        if (cancelled_) return true;
    }
    return externallyCancelled_ && externallyCancelled_();
}

void RegistryAXCancellation::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

}  // namespace vindrel
