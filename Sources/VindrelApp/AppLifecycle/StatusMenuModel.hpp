#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/AppLifecycle/StatusItemActions.hpp"
#include "VindrelCore/Presentation/StatusMenuPresentation.hpp"

namespace vindrel {

// One line of the status menu as the tray shows it: a separator, or an item bound to its command.
struct StatusMenuEntry {
    bool isSeparator = false;
    StatusMenuItemRole role = StatusMenuItemRole::quit;
    std::string title;
    bool isEnabled = true;
    // None: choosing the item does nothing (status rows, the disabled permission request).
    std::optional<StatusItemAction> action;
    // Only the Accessibility request shows a state.
    bool isChecked = false;

    bool operator==(const StatusMenuEntry&) const = default;
};

// The eight rows the application retitles at run time, in their order.
enum class StatusMenuRow {
    recentHotkey,
    currentApplicationHotkey,
    accessibility,
    windows,
    displays,
    recent,
    currentApplication,
    focusedWindow,
};
inline constexpr std::size_t statusMenuRowCount = 8;

// Turns the presentation's sections into the menu's lines, so the menu can be read without a tray.
namespace StatusMenuModel {

std::vector<StatusMenuEntry> entries(const std::vector<StatusMenuSectionPresentation>& sections);
StatusMenuEntry entry(const StatusMenuItemPresentation& item);
std::optional<StatusItemAction> action(StatusMenuItemRole role);
std::optional<StatusMenuRow> statusRow(StatusMenuItemRole role);

}  // namespace StatusMenuModel

}  // namespace vindrel
