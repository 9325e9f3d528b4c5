#pragma once

#include <memory>
#include <mutex>

#include "VindrelPlatform/System/AXElement.hpp"

namespace vindrel {

// One Accessibility window element that components keep across threads (focus samples, preparation
// receipts, window metadata, observer registrations, liveness bindings). Shared by reference: holders
// compare the object, not the element. Once the window behind it is known to be destroyed it is
// invalidated for good, and readers treat it as absent.
class RegistryAXElement {
public:
    explicit RegistryAXElement(AXElement value) : value_(value) {}
    static std::shared_ptr<RegistryAXElement> make(AXElement value) {
        return std::make_shared<RegistryAXElement>(value);
    }

    RegistryAXElement(const RegistryAXElement&) = delete;
    RegistryAXElement& operator=(const RegistryAXElement&) = delete;

    const AXElement& value() const { return value_; }

    bool isInvalidated() const {
        std::lock_guard guard(lock_);
        return invalidated_;
    }
    // Never undone.
    void invalidate() {
        std::lock_guard guard(lock_);
        invalidated_ = true;
    }

private:
    const AXElement value_;
    mutable std::mutex lock_;
    bool invalidated_ = false;
};

using RegistryAXElementRef = std::shared_ptr<RegistryAXElement>;

}  // namespace vindrel
