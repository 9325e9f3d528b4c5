#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "VindrelPlatform/System/HotKeyRegistrar.hpp"

namespace vindrel::test_support {

// The simulated registered hot keys: scripted failures, and presses delivered on the caller's thread at the
// time the test gives, to the handlers in installation order.
class SimulatedHotKeyRegistrar final : public HotKeyRegistrar {
public:
    struct Registration {
        std::uint64_t reference = 0;
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        HotKeyIdentifier identifier;
    };

    HotKeyRegistrarResult installEventHandler(Handler handler) override;
    HotKeyRegistrarResult registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                         HotKeyIdentifier identifier) override;
    std::int32_t unregisterHotKey(std::uint64_t hotKey) override;
    std::int32_t removeEventHandler(std::uint64_t handler) override;

    // A non-zero status fails every later call of that kind until reset to 0.
    void failInstalls(std::int32_t status);
    void failRegistrations(std::int32_t status);

    // Delivers an event as the system would; answers the status the handlers ended with.
    std::int32_t deliver(const HotKeyEvent& event);
    // A press of the registered combination at `time`; eventNotHandled when nothing is registered for it.
    std::int32_t press(std::uint32_t keyCode, std::uint32_t modifiers, TimeInterval time);

    std::size_t handlerCount() const;
    std::vector<Registration> registrations() const;

private:
    mutable std::mutex mutex_;
    std::int32_t installFailure_ = 0;
    std::int32_t registrationFailure_ = 0;
    std::uint64_t nextReference_ = 1;
    std::vector<std::pair<std::uint64_t, Handler>> handlers_;
    std::vector<Registration> registrations_;
};

}  // namespace vindrel::test_support
