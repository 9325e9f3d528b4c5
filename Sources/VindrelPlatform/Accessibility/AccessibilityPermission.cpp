/*
 * Forwards both trust questions to the given interface and keeps no answer, so each call asks
 * again.
 */
#include "VindrelPlatform/Accessibility/AccessibilityPermission.hpp"

namespace vindrel {

bool AccessibilityPermission::isTrusted(AccessibilityInterface& accessibility) {
    return accessibility.isProcessTrusted();
}

bool AccessibilityPermission::requestIfNeeded(AccessibilityInterface& accessibility, bool prompt) {
    return accessibility.isProcessTrustedWithOptions(prompt);
}

}  // namespace vindrel
