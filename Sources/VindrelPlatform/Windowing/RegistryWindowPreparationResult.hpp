#pragma once

namespace vindrel {

// What selecting an activation target did to the window, one flag per step that succeeded.
struct RegistryWindowPreparationResult {
    bool restoredMinimized = false;
    bool madeMain = false;
    bool raised = false;
    bool setFocused = false;

    bool operator==(const RegistryWindowPreparationResult&) const = default;
};

}  // namespace vindrel
