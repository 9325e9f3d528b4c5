#pragma once

#include <string>
#include <vector>

#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelPlatform/System/UrlOpener.hpp"

namespace vindrel::LoginItemsSettingsOpener {

// Where the user sees what starts at login, tried in order: the XDG autostart folder, when there is a
// configuration folder.
std::vector<std::string> loginItemsSettingsURLs(const ApplicationPaths::Environment& environment);

// True when one of them opened.
bool openLoginItemsSettings(UrlOpener& opener, const ApplicationPaths::Environment& environment);
bool openLoginItemsSettings();

}  // namespace vindrel::LoginItemsSettingsOpener
