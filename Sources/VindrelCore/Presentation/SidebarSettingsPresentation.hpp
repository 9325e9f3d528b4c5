#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Presentation/WindowListEmptyStateResolver.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// How the sidebar is reached: the settings window's one choice that stands for the inactive mode and
// the edge-reveal switch together.
enum class SidebarAccessMode { off, edgeReveal, iconStrip };

template <>
struct EnumNames<SidebarAccessMode> {
    static constexpr std::array<std::pair<SidebarAccessMode, std::string_view>, 3> table{{
        {SidebarAccessMode::off, "off"},
        {SidebarAccessMode::edgeReveal, "edgeReveal"},
        {SidebarAccessMode::iconStrip, "iconStrip"},
    }};
};

namespace sidebar_access_mode {

// The order in which the settings window lists the choices.
inline constexpr std::array<SidebarAccessMode, 3> allCases{SidebarAccessMode::off, SidebarAccessMode::edgeReveal,
                                                           SidebarAccessMode::iconStrip};
inline std::string_view rawValue(SidebarAccessMode mode) { return toString(mode); }
// Exact, case-sensitive.
inline std::optional<SidebarAccessMode> fromRawValue(std::string_view text) { return parseEnum<SidebarAccessMode>(text); }

std::string_view title(SidebarAccessMode mode);
std::string_view help(SidebarAccessMode mode);

// The icon strip wins whatever the edge-reveal switch says.
SidebarAccessMode current(const AppSettings& settings);
// Writes the inactive mode and the edge-reveal switch, nothing else.
void apply(SidebarAccessMode mode, AppSettings& settings);

}  // namespace sidebar_access_mode

// The fixed labels of the sidebar settings, and the sidebar's empty-list helpers.
struct SidebarSettingsPresentation {
    std::string accessModeLabel;
    std::string screenEdgeLabel;
    std::string screenEdgeHelp;
    std::string displayScopeLabel;
    std::string displayScopeHelp;

    static const SidebarSettingsPresentation& current();

    // Limited to one display under the same conditions as the sidebar's list.
    static WindowListEmptyStateContext emptyStateContext(const AppSettings& settings,
                                                         std::optional<std::uint32_t> currentDisplayID);
    static AppSettings settingsByShowingAllDisplays(const AppSettings& settings);

    bool operator==(const SidebarSettingsPresentation&) const = default;
};

}  // namespace vindrel
