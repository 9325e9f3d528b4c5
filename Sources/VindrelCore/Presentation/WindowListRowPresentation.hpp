#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"

// The texts of one window-list row: its title, detail line, numbering of untitled windows, and the
// accessibility label and help of rows and group headers.
namespace vindrel {

namespace WindowListTitlePresentation {

// The trimmed title, else the trimmed application name, else "Untitled window".
std::string title(const WindowItem& item);

}  // namespace WindowListTitlePresentation

namespace WindowListDetailPresentation {

// Why a window shows no title: only a window known from the window list alone lacks it for want of
// Accessibility.
std::optional<std::string> titleAvailabilityHelp(const WindowItem& item);

// The parts joined with " · "; the match description shows only in developer mode.
std::string text(const WindowItem& item, const std::optional<std::string>& matchDescription,
                 bool developerModeEnabled, bool showsUnavailableTitleInDetail, bool showsDisplayInDetail,
                 const std::optional<std::string>& disambiguationDetail);

}  // namespace WindowListDetailPresentation

namespace WindowListDuplicateDetailPresentation {

// "Window i of n" for the untitled windows of each application that has several, by list order.
std::unordered_map<WindowIdentity, std::string> details(const std::vector<WindowItem>& items);

}  // namespace WindowListDuplicateDetailPresentation

namespace WindowListAccessibilityPresentation {

std::string rowLabel(const std::string& title, const std::string& detail, std::optional<std::int64_t> shortcutNumber);
std::string rowHelp(std::optional<std::int64_t> shortcutNumber, const std::string& targetName,
                    const std::optional<std::string>& supplementalHelp);
std::string headerLabel(const std::string& title);

}  // namespace WindowListAccessibilityPresentation

}  // namespace vindrel
