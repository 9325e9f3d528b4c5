#pragma once

#include <string_view>

namespace vindrel::NotificationName {

// The live settings changed.
inline constexpr std::string_view vindrelSettingsDidChange = "VindrelSettingsDidChange";
// Search memory or the window-activity ledger changed on disk.
inline constexpr std::string_view vindrelHistoryDidChange = "VindrelHistoryDidChange";

}  // namespace vindrel::NotificationName
