#pragma once

#include <mutex>

namespace vindrel {

// The one-shot permission of an activation to make an application frontmost through Accessibility.
// The state store revokes it when the process's desktop layout changes or a desktop transition begins;
// the activation side finishes it when it no longer needs it. Neither flag is ever cleared. Any thread.
class RegistryFrontmostFallbackPermit {
public:
    bool isRevoked() const {
        std::lock_guard guard(lock_);
        return revoked_;
    }
    bool isFinished() const {
        std::lock_guard guard(lock_);
        return finished_;
    }
    // Revoked or finished, read together.
    bool isSpent() const {
        std::lock_guard guard(lock_);
        return revoked_ || finished_;
    }
    void revoke() {
        std::lock_guard guard(lock_);
        revoked_ = true;
    }
    void finish() {
        std::lock_guard guard(lock_);
        finished_ = true;
    }

private:
    mutable std::mutex lock_;
    bool revoked_ = false;
    bool finished_ = false;
};

}  // namespace vindrel
