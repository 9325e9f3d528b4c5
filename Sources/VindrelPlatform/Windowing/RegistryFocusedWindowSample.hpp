#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "VindrelCore/Domain/Windowing/RegistryWindowFocusSnapshot.hpp"
#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelPlatform/Windowing/RegistryAXElement.hpp"

namespace vindrel {

// The window-server client and desktop generations under which a focused element was sampled; the
// element is bound to a registry window only while both are still current.
struct RegistryFocusedBindingContext {
    std::uint64_t clientGeneration = 0;
    // The desktop-transition epoch (every transition raises it), not the count of current-desktop changes.
    std::uint64_t spaceGeneration = 0;

    bool operator==(const RegistryFocusedBindingContext&) const = default;
};

// Which window of a process holds focus, by what evidence, and its element when the evidence is the
// application's own focused window and that window is an ordinary, classified one.
struct RegistryFocusedWindowSample {
    RegistryObservedWindowFocus focus;
    // Shared with the read it came from.
    std::shared_ptr<RegistryAXElement> element;

    // The element is compared by identity.
    bool operator==(const RegistryFocusedWindowSample&) const = default;
};

// One Accessibility focus read of a process: the evidence, and the element the application named as its
// focused window (a new element, not invalidated).
struct RegistryWindowFocusRead {
    RegistryWindowFocusSnapshot snapshot;
    std::shared_ptr<RegistryAXElement> focusedElement;

    // None when the read resolves to nothing, only to a sole primary window, or to a window without a
    // number. Pure.
    std::optional<RegistryFocusedWindowSample> observedSample() const;

    bool operator==(const RegistryWindowFocusRead&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::RegistryFocusedBindingContext> {
    std::size_t operator()(const vindrel::RegistryFocusedBindingContext& context) const noexcept {
        return vindrel::hashValues(context.clientGeneration, context.spaceGeneration);
    }
};
