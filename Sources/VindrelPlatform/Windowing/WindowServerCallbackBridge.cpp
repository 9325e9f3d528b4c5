/*
 * Passes raw window server notifications to one installed handler through a single process-wide
 * object. The free callback function forwards to dispatch, which decodes with the installed
 * profile and then calls the handler. Profile, handler and clock change together under lock_, so a
 * dispatch on another thread sees a complete set or stops early.
 */
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"

namespace vindrel {

WindowServerCallbackBridge& WindowServerCallbackBridge::shared() {
    static WindowServerCallbackBridge bridge;
    return bridge;
}

void WindowServerCallbackBridge::install(WindowServerEventProfile profile, WindowServerEventHandler handler,
                                         const Clock& clock) {
    std::lock_guard guard(lock_);
    profile_ = std::move(profile);
    // An empty handler is stored as null, which dispatch checks, so an empty function is never
    // called.
    storedHandler_ = handler ? std::make_shared<const WindowServerEventHandler>(std::move(handler)) : nullptr;
    clock_ = &clock;
}

void WindowServerCallbackBridge::uninstall() {
    // Declared outside the locked scope so that the handler's captures are destroyed after the
    // lock is released; lock_ is not recursive, and a destructor calling back into the bridge
    // would block.
    std::shared_ptr<const WindowServerEventHandler> dropped;
    {
        std::lock_guard guard(lock_);
        profile_.reset();
        dropped = std::move(storedHandler_);
        storedHandler_ = nullptr;
        clock_ = nullptr;
    }
}

void WindowServerCallbackBridge::dispatch(std::uint32_t rawKind, const void* data, std::ptrdiff_t length) {
    std::optional<WindowServerEvent> event;
    std::shared_ptr<const WindowServerEventHandler> handler;
    {
        std::lock_guard guard(lock_);
        if (!storedHandler_ || !profile_ || clock_ == nullptr) return;
        event = profile_->decode(rawKind, data, length, clock_->date(), clock_->now());
        if (!event) return;
        // This reference keeps the handler alive during the call if it is replaced or uninstalled
        // meanwhile.
        handler = storedHandler_;
    }
    (*handler)(*event);
}

bool WindowServerCallbackBridge::insertRegistered(std::uint32_t rawKind) {
    std::lock_guard guard(lock_);
    return registeredRawKinds_.insert(rawKind).second;
}

void WindowServerCallbackBridge::removeRegistered(std::uint32_t rawKind) {
    std::lock_guard guard(lock_);
    registeredRawKinds_.erase(rawKind);
}

std::set<std::uint32_t> WindowServerCallbackBridge::registeredRawKinds() const {
    std::lock_guard guard(lock_);
    return registeredRawKinds_;
}

void WindowServerCallbackBridge::resetForTesting() {
    // Declared before the guard, so it is destroyed after the guard has unlocked.
    std::shared_ptr<const WindowServerEventHandler> dropped;
    std::lock_guard guard(lock_);
    profile_.reset();
    dropped = std::move(storedHandler_);
    storedHandler_ = nullptr;
    clock_ = nullptr;
    registeredRawKinds_.clear();
}

void windowServerNotificationCallback(std::uint32_t notification, const void* data, std::ptrdiff_t length,
                                      void* /*context*/, std::uint32_t /*connection*/) {
    WindowServerCallbackBridge::shared().dispatch(notification, data, length);
}

}  // namespace vindrel
