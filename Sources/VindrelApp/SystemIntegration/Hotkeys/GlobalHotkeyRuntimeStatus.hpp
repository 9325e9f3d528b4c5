#pragma once

#include <string>
#include <string_view>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

namespace NotificationName {
// The shortcuts' status changed (registered, refused by another program, released); posted by the application.
inline constexpr std::string_view vindrelHotkeyStatusDidChange = "VindrelHotkeyStatusDidChange";
}  // namespace NotificationName

// The two status-menu lines of the global shortcuts.
struct GlobalHotkeyRuntimeStatus {
    std::string recent = "Recent Hotkey: inactive";
    std::string currentApplication = "Current App Hotkey: inactive";

    bool operator==(const GlobalHotkeyRuntimeStatus&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::GlobalHotkeyRuntimeStatus> {
    std::size_t operator()(const vindrel::GlobalHotkeyRuntimeStatus& value) const {
        return vindrel::hashValues(value.recent, value.currentApplication);
    }
};
