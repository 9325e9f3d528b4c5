#pragma once

#include <functional>
#include <mutex>

namespace vindrel {

// The cancellation handed to one piece of blocking Accessibility work: set by the awaiting task when it
// gives up, or asked of the caller's own cancellation. Shared by the work and every shouldContinue check.
class RegistryAXCancellation {
public:
    explicit RegistryAXCancellation(std::function<bool()> externallyCancelled = {});
    RegistryAXCancellation(const RegistryAXCancellation&) = delete;
    RegistryAXCancellation& operator=(const RegistryAXCancellation&) = delete;

    // Own flag first (under the lock), then the caller's check (outside it).
    bool isCancelled() const;
    // Set once by the awaiting task's cancellation; never reset.
    void cancel();
    // What the Accessibility routines poll between calls.
    bool shouldContinue() const { return !isCancelled(); }

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    std::function<bool()> externallyCancelled_;
};

}  // namespace vindrel
