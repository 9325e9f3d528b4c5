/*
 * Hands the list of settings pages, empty here, to the shared link opener; the overload without an
 * argument supplies the system's own opener.
 */
#include "VindrelApp/SystemIntegration/Accessibility/AccessibilitySettingsOpener.hpp"

#include "VindrelApp/SystemIntegration/SystemSettingsLinks.hpp"

namespace vindrel::AccessibilitySettingsOpener {

std::vector<std::string> accessibilitySettingsURLs() { return {}; }

bool openPrivacySettings(UrlOpener& opener) {
    return SystemSettingsLinks::openFirst(opener, accessibilitySettingsURLs());
}

bool openPrivacySettings() { return openPrivacySettings(SystemSettingsLinks::systemOpener()); }

}  // namespace vindrel::AccessibilitySettingsOpener
