/*
 * Ties each settings enumeration to the text that stands for it in the settings document, through
 * specializations of EnumNames. The words shown to the user for the desktop scope are kept apart
 * from those tables, so a label can change without changing what is stored. Renaming a table
 * entry, by contrast, changes the stored form.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// The enumerations of the settings document, each stored as its case name.

enum class SidebarScreenEdge { left, right };

// The zero value is allDisplays while AppSettings starts from currentDisplayOnly, so a
// value-initialized scope is not the default setting.
enum class SidebarDisplayScope { allDisplays, currentDisplayOnly };

// SettingsDraft merges this together with sidebarEdgeRevealEnabled, as one choice.
enum class SidebarInactiveMode { hidden, icons };

enum class SwitcherDesktopScope { currentDesktop, allDesktops };

template <>
struct EnumNames<SidebarScreenEdge> {
    // The size is written out, so a new case needs a new row and a larger size. Size 3 with two
    // rows would still compile and add a pair of left and an empty name.
    static constexpr std::array<std::pair<SidebarScreenEdge, std::string_view>, 2> table{{
        {SidebarScreenEdge::left, "left"},
        {SidebarScreenEdge::right, "right"},
    }};
};

template <>
struct EnumNames<SidebarDisplayScope> {
    static constexpr std::array<std::pair<SidebarDisplayScope, std::string_view>, 2> table{{
        {SidebarDisplayScope::allDisplays, "allDisplays"},
        {SidebarDisplayScope::currentDisplayOnly, "currentDisplayOnly"},
    }};
};

template <>
struct EnumNames<SidebarInactiveMode> {
    static constexpr std::array<std::pair<SidebarInactiveMode, std::string_view>, 2> table{{
        {SidebarInactiveMode::hidden, "hidden"},
        {SidebarInactiveMode::icons, "icons"},
    }};
};

template <>
struct EnumNames<SwitcherDesktopScope> {
    static constexpr std::array<std::pair<SwitcherDesktopScope, std::string_view>, 2> table{{
        {SwitcherDesktopScope::currentDesktop, "currentDesktop"},
        {SwitcherDesktopScope::allDesktops, "allDesktops"},
    }};
};

// The settings window's texts for the desktop scope.
struct SwitcherDesktopScopeTexts {
    static constexpr std::array<SwitcherDesktopScope, 2> allCases{SwitcherDesktopScope::currentDesktop,
                                                                   SwitcherDesktopScope::allDesktops};
    static constexpr std::string_view settingLabel = "Show windows from";
    static constexpr std::string_view help =
        "Choose whether Recent Windows and Current App Windows include windows on other Desktops. "
        "Search always includes every Desktop.";

    static constexpr std::string_view title(SwitcherDesktopScope scope) {
        switch (scope) {
            case SwitcherDesktopScope::currentDesktop:
                return "Current Desktop";
            case SwitcherDesktopScope::allDesktops:
                return "All Desktops";
        }
        // Only a value outside the enumerators gets here.
        return {};
    }
};

}  // namespace vindrel
