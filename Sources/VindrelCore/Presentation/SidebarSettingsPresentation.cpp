/*
 * Translates the sidebar's single access choice to and from the two settings that store it, and
 * supplies the section's texts and empty-list helpers. `apply` writes both settings and `current`
 * reads them back, so applying a mode and then reading it returns the same mode.
 */
#include "VindrelCore/Presentation/SidebarSettingsPresentation.hpp"

namespace vindrel {

std::string_view sidebar_access_mode::title(SidebarAccessMode mode) {
    switch (mode) {
        case SidebarAccessMode::off: return "Off";
        case SidebarAccessMode::edgeReveal: return "Reveal at screen edge";
        case SidebarAccessMode::iconStrip: return "Show icon strip";
    }
    // Reached only by a value outside the enumerators; the empty view then stands for "no title".
    return {};
}

std::string_view sidebar_access_mode::help(SidebarAccessMode mode) {
    switch (mode) {
        case SidebarAccessMode::off: return "Don't show the sidebar.";
        case SidebarAccessMode::edgeReveal:
            return "Show the sidebar when the pointer reaches the screen edge, and hide it when the pointer leaves.";
        case SidebarAccessMode::iconStrip:
            return "Keep a compact icon strip at the screen edge. Point at it to show the full sidebar.";
    }
    return {};
}

SidebarAccessMode sidebar_access_mode::current(const AppSettings& settings) {
    if (settings.sidebarInactiveMode == SidebarInactiveMode::icons) return SidebarAccessMode::iconStrip;
    return settings.sidebarEdgeRevealEnabled ? SidebarAccessMode::edgeReveal : SidebarAccessMode::off;
}

void sidebar_access_mode::apply(SidebarAccessMode mode, AppSettings& settings) {
    settings.sidebarInactiveMode =
        mode == SidebarAccessMode::iconStrip ? SidebarInactiveMode::icons : SidebarInactiveMode::hidden;
    // The icon strip turns edge reveal on too. Settings with icons and the switch off read as
    // `iconStrip`, and applying that same mode then stores the switch as on.
    settings.sidebarEdgeRevealEnabled = mode != SidebarAccessMode::off;
}

const SidebarSettingsPresentation& SidebarSettingsPresentation::current() {
    // Built once, on the first call, and shared afterwards. The texts are matched to the fields by
    // position, so they must keep the order of declaration.
    static const SidebarSettingsPresentation value{
        "Sidebar",
        "Screen edge",
        "Attach the sidebar and icon strip to the left or right screen edge.",
        "Display",
        "Show windows from the display under the pointer or from all displays.",
    };
    return value;
}

WindowListEmptyStateContext SidebarSettingsPresentation::emptyStateContext(const AppSettings& settings,
                                                                           std::optional<std::uint32_t> currentDisplayID) {
    // Tests whether an ID is present, not its value, so display 0 counts as known.
    if (currentDisplayID && settings.sidebarDisplayScope == SidebarDisplayScope::currentDisplayOnly)
        return WindowListEmptyStateContext::sidebarCurrentDisplay();
    return WindowListEmptyStateContext::sidebar();
}

AppSettings SidebarSettingsPresentation::settingsByShowingAllDisplays(const AppSettings& settings) {
    // Works on a copy: nothing changes until the caller stores the result.
    auto result = settings;
    result.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
    return result;
}

}  // namespace vindrel
