#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/SessionNotices.hpp"

namespace vindrel {

// Tells the registry service when the screen is locked and unlocked, once per real change. It listens to
// the session's lock notices, whose source accepts them only from the session's own screen saver and login
// manager; without a source it reports nothing. It never asks for the current state: until the first
// notice after a start the state is unknown, which the service treats as unlocked. Main thread only.
class RegistryScreenLockMonitor : public std::enable_shared_from_this<RegistryScreenLockMonitor> {
public:
    static std::shared_ptr<RegistryScreenLockMonitor> create(std::shared_ptr<SessionNotices> notices,
                                                             std::shared_ptr<MainExecutor> executor);

    RegistryScreenLockMonitor(const RegistryScreenLockMonitor&) = delete;
    RegistryScreenLockMonitor& operator=(const RegistryScreenLockMonitor&) = delete;

    // Replaces any earlier start: the earlier handler is never called again. The handler gets true for locked.
    void start(std::function<void(bool)> onChange);
    // Removes the registrations and forgets the last state; deliveries already queued are dropped.
    void stop();
    // The last state reported since the last start; none before the first notice.
    std::optional<bool> isScreenLocked() const { return isScreenLocked_; }

private:
    RegistryScreenLockMonitor(std::shared_ptr<SessionNotices> notices, std::shared_ptr<MainExecutor> executor);
    void deliver(std::uint64_t registrationGeneration, bool locked);

    std::shared_ptr<SessionNotices> notices_;
    std::shared_ptr<MainExecutor> executor_;
    std::vector<ObservationToken> observers_;
    std::uint64_t generation_ = 0;
    std::optional<bool> isScreenLocked_;
    std::function<void(bool)> onChange_;
};

}  // namespace vindrel
