#pragma once

#include <functional>
#include <utility>

namespace vindrel {

// A panel's hold on window-server queries while it animates. Move-only: its release (which removes the
// lease from its deferral and keeps that deferral alive until then) runs exactly once, when the last owner
// lets the lease go; there is no other way to end it.
class WindowServerQueryDeferralLease {
public:
    explicit WindowServerQueryDeferralLease(std::function<void()> release) : release_(std::move(release)) {}
    WindowServerQueryDeferralLease(WindowServerQueryDeferralLease&& other) noexcept
        : release_(std::exchange(other.release_, nullptr)) {}
    WindowServerQueryDeferralLease& operator=(WindowServerQueryDeferralLease&& other) noexcept {
        if (this != &other) {
            end();
            release_ = std::exchange(other.release_, nullptr);
        }
        return *this;
    }
    WindowServerQueryDeferralLease(const WindowServerQueryDeferralLease&) = delete;
    WindowServerQueryDeferralLease& operator=(const WindowServerQueryDeferralLease&) = delete;
    ~WindowServerQueryDeferralLease() { end(); }

private:
    void end() noexcept {
        if (auto release = std::exchange(release_, nullptr)) release();
    }

    std::function<void()> release_;
};

}  // namespace vindrel
