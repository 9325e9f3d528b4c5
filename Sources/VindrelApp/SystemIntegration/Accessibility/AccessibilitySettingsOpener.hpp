#pragma once

#include <string>
#include <vector>

#include "VindrelPlatform/System/UrlOpener.hpp"

namespace vindrel::AccessibilitySettingsOpener {

// The settings pages that grant window access, tried in order. X11 asks no permission for it, so there is
// none; callers tell the user what to do instead.
std::vector<std::string> accessibilitySettingsURLs();

// True when one of the pages opened.
bool openPrivacySettings(UrlOpener& opener);
bool openPrivacySettings();

}  // namespace vindrel::AccessibilitySettingsOpener
