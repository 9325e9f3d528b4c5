/*
 * Tests the role before the subrole, so a standard subrole cannot rescue a window whose role is
 * something else.
 */
#include "VindrelPlatform/Windowing/AccessibilityWindowRoleClassifier.hpp"

namespace vindrel {

bool AccessibilityWindowRoleClassifier::isPrimaryWindow(std::string_view role, std::string_view subrole) {
    if (!role.empty() && role != "AXWindow") return false;
    return subrole.empty() || subrole == "AXStandardWindow" || subrole == "AXUnknown";
}

}  // namespace vindrel
