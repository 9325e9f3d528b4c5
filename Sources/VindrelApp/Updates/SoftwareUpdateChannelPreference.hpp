#pragma once

#include <optional>
#include <set>
#include <string>

#include "VindrelPlatform/System/UserDefaults.hpp"

namespace vindrel::SoftwareUpdateChannelPreference {

// The update channels offered beyond the default one: {"canary"} for a stored "canary" (white space and newlines
// around it ignored), else none.
std::set<std::string> allowedChannels(const std::optional<std::string>& storedValue);
bool receivesPreviewUpdates(UserDefaults& defaults);
// Stores "canary", or removes the key.
void setReceivesPreviewUpdates(bool enabled, UserDefaults& defaults);

}  // namespace vindrel::SoftwareUpdateChannelPreference
