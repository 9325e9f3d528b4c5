#pragma once

#include <compare>
#include <memory>

#include "VindrelPlatform/System/AccessibilityInterface.hpp"

namespace vindrel {

// One Accessibility observer of the interface, released with the last reference (with every notification
// it registered). Made and dropped on any thread; added to and removed from the main run loop on the main
// thread only, and taken out of it again before it is released.
class RegistryAXObserver {
public:
    // Names an observer across interfaces: observer ids are only unique within one interface.
    struct Key {
        const AccessibilityInterface* accessibility = nullptr;
        AXObserverID observer = 0;
        auto operator<=>(const Key&) const = default;
    };

    RegistryAXObserver(std::shared_ptr<AccessibilityInterface> accessibility, AXObserverID value);
    ~RegistryAXObserver();
    RegistryAXObserver(const RegistryAXObserver&) = delete;
    RegistryAXObserver& operator=(const RegistryAXObserver&) = delete;

    AXObserverID value() const { return value_; }
    Key key() const { return Key{accessibility_.get(), value_}; }
    AccessibilityInterface& accessibility() const { return *accessibility_; }

    // Main thread. Each does nothing when the observer already is where it asks.
    void addToRunLoop();
    void removeFromRunLoop();

private:
    std::shared_ptr<AccessibilityInterface> accessibility_;
    AXObserverID value_;
    bool inRunLoop_ = false;
};

}  // namespace vindrel
