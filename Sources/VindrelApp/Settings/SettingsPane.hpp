#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vindrel {

// The four panes of the settings window, in toolbar order.
enum class SettingsPane { general, shortcuts, sidebar, rules };

namespace SettingsPanes {

inline constexpr std::array<SettingsPane, 4> allCases{SettingsPane::general, SettingsPane::shortcuts,
                                                      SettingsPane::sidebar, SettingsPane::rules};
inline constexpr const char* environmentVariable = "VINDREL_SETTINGS_PANE";

// "general", "shortcuts", "sidebar", "rules".
std::string_view rawValue(SettingsPane pane);
std::optional<SettingsPane> fromRawValue(std::string_view rawValue);
// "General"...; the toolbar's label.
std::string_view title(SettingsPane pane);
// The toolbar's symbol name ("slider.horizontal.3"...).
std::string_view symbolName(SettingsPane pane);
// "vindrel.settings." followed by the raw value.
std::string toolbarIdentifier(SettingsPane pane);
std::optional<SettingsPane> fromToolbarIdentifier(std::string_view identifier);

// The pane the window opens on: the variable's value lower-cased (not trimmed) when it names a pane, else
// General.
SettingsPane initialPane(const std::map<std::string, std::string>& environment);

}  // namespace SettingsPanes

}  // namespace vindrel

template <>
struct std::hash<vindrel::SettingsPane> {
    std::size_t operator()(vindrel::SettingsPane pane) const noexcept {
        return std::hash<int>{}(static_cast<int>(pane));
    }
};
