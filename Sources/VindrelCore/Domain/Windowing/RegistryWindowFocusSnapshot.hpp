#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Windowing/WindowFocusVerification.hpp"

namespace vindrel {

// One window of the target's application as a focus read saw it.
struct RegistryWindowFocusCandidate {
    // The window-server number behind the element; absent when the lookup failed.
    std::optional<std::int64_t> nativeWindowNumber;
    bool matchesTargetElement = false;
    bool isPrimary = false;
    bool isBlockingModal = false;
    bool reportsFocused = false;
    bool reportsMain = false;
    // Role and subrole could be read, so the two classification flags mean something.
    bool classificationAvailable = false;

    // It has a number, or it is the target's own element.
    bool isIdentifiable() const { return nativeWindowNumber.has_value() || matchesTargetElement; }

    bool operator==(const RegistryWindowFocusCandidate&) const = default;
};

// One focus read of the target's application.
struct RegistryWindowFocusSnapshot {
    std::optional<std::int64_t> expectedWindowNumber;
    bool targetAvailable = false;
    std::optional<RegistryWindowFocusCandidate> focusedWindow;
    std::optional<RegistryWindowFocusCandidate> mainWindow;
    std::optional<RegistryWindowFocusCandidate> blockingModalWindow;
    std::vector<RegistryWindowFocusCandidate> primaryWindows;
    // The process's on-screen windows of the normal layer, frontmost first.
    std::vector<std::int64_t> frontToBackOnScreenWindowNumbers;
    // Every window of the application could be classified.
    bool hasCompleteWindowClassification = false;

    bool operator==(const RegistryWindowFocusSnapshot&) const = default;
};

// The window a read shows as focused, and what named it.
struct RegistryObservedWindowFocus {
    std::int64_t windowNumber = 0;
    WindowFocusVerificationEvidence evidence = WindowFocusVerificationEvidence::none;

    bool operator==(const RegistryObservedWindowFocus&) const = default;
};

// The registry's identity of each window-server window number, taken before or after a focus read.
using RegistryFocusIdentities = std::unordered_map<std::int64_t, WindowIdentity>;

}  // namespace vindrel
