#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "VindrelPlatform/System/PointerEventSource.hpp"

namespace vindrel::test_support {

// One simulated tap: events reach the callback inline on the sender's thread while it is enabled.
class SimulatedPointerEventTap final : public PointerEventTap {
public:
    explicit SimulatedPointerEventTap(PointerEventCallback callback) : callback_(std::move(callback)) {}

    bool isEnabled() const override { return enabled_.load(); }
    void setEnabled(bool enabled) override { enabled_.store(enabled && !invalidated_.load()); }
    void invalidate() override;

    // False when the tap does not deliver.
    bool send(std::uint32_t type, double time = 0);
    // The system turns delivery off.
    void disableBySystem() { enabled_.store(false); }
    bool isInvalidated() const { return invalidated_.load(); }

private:
    std::mutex mutex_;
    PointerEventCallback callback_;
    std::atomic<bool> enabled_{false};
    std::atomic<bool> invalidated_{false};
};

// The simulated pointer tap backend: refuses taps on request and keeps the last tap made.
class SimulatedPointerEventSource final : public PointerEventSource {
public:
    std::shared_ptr<PointerEventTap> createTap(PointerEventCallback callback) override;

    void setRefusesTaps(bool refuses) { refusesTaps_ = refuses; }
    const std::shared_ptr<SimulatedPointerEventTap>& lastTap() const { return lastTap_; }
    int createdCount() const { return createdCount_; }

private:
    bool refusesTaps_ = false;
    std::shared_ptr<SimulatedPointerEventTap> lastTap_;
    int createdCount_ = 0;
};

}  // namespace vindrel::test_support
