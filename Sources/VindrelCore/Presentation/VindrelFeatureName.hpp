#pragma once

#include <string_view>

// The names of the four ways to a window, so every menu, message and tooltip uses the same words.
namespace vindrel::VindrelFeatureName {

inline constexpr std::string_view searchWindows = "Search Windows";
inline constexpr std::string_view recentWindows = "Recent Windows";
inline constexpr std::string_view currentAppWindows = "Current App Windows";
inline constexpr std::string_view sidebar = "Sidebar";

}  // namespace vindrel::VindrelFeatureName
