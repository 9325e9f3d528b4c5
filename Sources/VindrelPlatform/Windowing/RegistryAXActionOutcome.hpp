#pragma once

namespace vindrel {

// The Accessibility part of one window action.
struct RegistryAXActionOutcome {
    // The window's element was found and its process was still the same run when the action was due.
    bool foundTarget = false;
    // The action took effect; meaningful only with foundTarget.
    bool succeeded = false;

    bool operator==(const RegistryAXActionOutcome&) const = default;
};

}  // namespace vindrel
