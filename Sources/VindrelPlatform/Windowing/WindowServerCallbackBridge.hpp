#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "VindrelCore/Support/Clock.hpp"
#include "VindrelPlatform/Windowing/WindowServerEvent.hpp"

namespace vindrel {

using WindowServerEventHandler = std::function<void(const WindowServerEvent&)>;

// Carries notifications from the window server's delivery thread to the handler of the current client. One
// per process: the notification numbers registered with the window server stay registered for its life.
class WindowServerCallbackBridge {
public:
    static WindowServerCallbackBridge& shared();

    // Replaces the profile and the handler; `clock` stamps arrivals and must outlive the installation.
    void install(WindowServerEventProfile profile, WindowServerEventHandler handler, const Clock& clock);
    // Clears the profile and the handler; what was registered stays registered.
    void uninstall();
    // Decodes under the lock and calls the handler outside it, on the calling (delivery) thread.
    void dispatch(std::uint32_t rawKind, const void* data, std::ptrdiff_t length);

    // Adds the number to the registered set; false when it was there already.
    bool insertRegistered(std::uint32_t rawKind);
    void removeRegistered(std::uint32_t rawKind);
    std::set<std::uint32_t> registeredRawKinds() const;

    // Only for tests: forgets everything, as in a fresh process.
    void resetForTesting();

private:
    WindowServerCallbackBridge() = default;

    mutable std::mutex lock_;
    std::optional<WindowServerEventProfile> profile_;
    // Shared so that a dispatch copies a pointer, not the handler.
    std::shared_ptr<const WindowServerEventHandler> storedHandler_;
    const Clock* clock_ = nullptr;
    std::set<std::uint32_t> registeredRawKinds_;
};

// The one function every notification number is delivered to; ignores the context and the connection.
void windowServerNotificationCallback(std::uint32_t notification, const void* data, std::ptrdiff_t length,
                                      void* context, std::uint32_t connection);

}  // namespace vindrel
