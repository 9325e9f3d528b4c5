/*
 * Keeps event handlers and hot key registrations in two lists under one mutex and replays presses
 * against them. Both kinds draw references from the same counter, so a handler and a hot key never
 * share a number. A press is first resolved to the identifier it was registered with, then offered
 * to the handlers outside the lock.
 */
#include "Support/SimulatedKeyboard/SimulatedHotKeyRegistrar.hpp"

#include <algorithm>

namespace vindrel::test_support {

HotKeyRegistrarResult SimulatedHotKeyRegistrar::installEventHandler(Handler handler) {
    std::lock_guard guard(mutex_);
    // A scripted failure returns before the counter moves, so it stores nothing and uses up no
    // reference.
    if (installFailure_ != 0) return {installFailure_, 0};
    const auto reference = nextReference_++;
    handlers_.emplace_back(reference, std::move(handler));
    return {handled, reference};
}

HotKeyRegistrarResult SimulatedHotKeyRegistrar::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                               HotKeyIdentifier identifier) {
    std::lock_guard guard(mutex_);
    if (registrationFailure_ != 0) return {registrationFailure_, 0};
    const auto reference = nextReference_++;
    // Repeated combinations are accepted and kept side by side, each with its own reference.
    registrations_.push_back({reference, keyCode, modifiers, identifier});
    return {handled, reference};
}

std::int32_t SimulatedHotKeyRegistrar::unregisterHotKey(std::uint64_t hotKey) {
    std::lock_guard guard(mutex_);
    // An unknown reference, or one already removed, erases nothing and still reports handled.
    std::erase_if(registrations_, [&](const Registration& registration) { return registration.reference == hotKey; });
    return handled;
}

std::int32_t SimulatedHotKeyRegistrar::removeEventHandler(std::uint64_t handler) {
    std::lock_guard guard(mutex_);
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == handler; });
    return handled;
}

void SimulatedHotKeyRegistrar::failInstalls(std::int32_t status) {
    std::lock_guard guard(mutex_);
    installFailure_ = status;
}

void SimulatedHotKeyRegistrar::failRegistrations(std::int32_t status) {
    std::lock_guard guard(mutex_);
    registrationFailure_ = status;
}

std::int32_t SimulatedHotKeyRegistrar::deliver(const HotKeyEvent& event) {
    std::vector<std::pair<std::uint64_t, Handler>> handlers;
    {
        std::lock_guard guard(mutex_);
        // The copy lets handlers run without the mutex, which the install and remove methods lock
        // themselves. A handler removed during this delivery is still called if its turn has not
        // come, and one installed meanwhile waits for the next event.
        handlers = handlers_;
    }
    // Handlers may remove themselves (or others) while the event is delivered.
    for (const auto& [reference, handler] : handlers) {
        const auto status = handler(event);
        // The first handler to answer anything but eventNotHandled ends the delivery, so an error
        // status also keeps later handlers from seeing the event.
        if (status != eventNotHandled) return status;
    }
    return eventNotHandled;
}

std::int32_t SimulatedHotKeyRegistrar::press(std::uint32_t keyCode, std::uint32_t modifiers, TimeInterval time) {
    std::optional<HotKeyIdentifier> identifier;
    {
        std::lock_guard guard(mutex_);
        // The scan runs to the end, so the latest of several registrations for one combination
        // supplies the identifier.
        for (const auto& registration : registrations_)
            if (registration.keyCode == keyCode && registration.modifiers == modifiers) identifier = registration.identifier;
    }
    if (!identifier) return eventNotHandled;
    return deliver({handled, *identifier, time});
}

std::size_t SimulatedHotKeyRegistrar::handlerCount() const {
    std::lock_guard guard(mutex_);
    return handlers_.size();
}

std::vector<SimulatedHotKeyRegistrar::Registration> SimulatedHotKeyRegistrar::registrations() const {
    std::lock_guard guard(mutex_);
    return registrations_;
}

}  // namespace vindrel::test_support
