#pragma once

#include <string_view>

namespace vindrel {

// Which Accessibility windows are ordinary document or application windows. An empty role or subrole
// stands for an attribute the application does not provide.
struct AccessibilityWindowRoleClassifier {
    // Exact, case-sensitive comparisons.
    static bool isPrimaryWindow(std::string_view role, std::string_view subrole);
};

}  // namespace vindrel
