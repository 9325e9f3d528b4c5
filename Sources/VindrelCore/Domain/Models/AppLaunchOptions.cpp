/*
 * Turns launch arguments into options and maps surfaces to and from their names. Both name lookups
 * search one table, so a name given out for a surface is read back as that surface. Argument
 * parsing has its own table of option spellings.
 */
#include "VindrelCore/Domain/Models/AppLaunchOptions.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace vindrel {

namespace {

// A surface without a row here would be named "normal" and could not be found by name, so a new
// enumerator needs a row and a larger array size.
constexpr std::array<std::pair<AppLaunchSurface, std::string_view>, 9> surfaceNames{{
    {AppLaunchSurface::normal, "normal"},
    {AppLaunchSurface::settings, "settings"},
    {AppLaunchSurface::about, "about"},
    {AppLaunchSurface::search, "search"},
    {AppLaunchSurface::sidebar, "sidebar"},
    {AppLaunchSurface::sidebarIcons, "sidebarIcons"},
    {AppLaunchSurface::recent, "recent"},
    {AppLaunchSurface::recentHold, "recentHold"},
    {AppLaunchSurface::currentApplication, "currentApplication"},
}};

}  // namespace

std::string_view appLaunchSurfaceName(AppLaunchSurface surface) {
    for (const auto& [candidate, name] : surfaceNames)
        if (candidate == surface) return name;
    return "normal";
}

std::optional<AppLaunchSurface> appLaunchSurfaceNamed(std::string_view name) {
    for (const auto& [surface, candidate] : surfaceNames)
        if (candidate == name) return surface;
    return std::nullopt;
}

AppLaunchOptions AppLaunchOptions::fromArguments(const std::vector<std::string>& arguments) {
    const auto present = [&](std::string_view option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    // Row order is priority: given both --show-recent and --show-settings, settings wins because
    // its row comes first. The normal surface has no option; it stays when no row matches.
    static constexpr std::array<std::pair<std::string_view, AppLaunchSurface>, 8> surfaces{{
        {"--show-settings", AppLaunchSurface::settings},
        {"--show-about", AppLaunchSurface::about},
        {"--show-search", AppLaunchSurface::search},
        {"--show-sidebar", AppLaunchSurface::sidebar},
        {"--show-sidebar-icons", AppLaunchSurface::sidebarIcons},
        {"--show-recent", AppLaunchSurface::recent},
        {"--show-recent-hold", AppLaunchSurface::recentHold},
        {"--show-current-app", AppLaunchSurface::currentApplication},
    }};
    AppLaunchOptions options;
    // Read apart from the surface, so it combines with any of them.
    options.skipsWelcome = present("--skip-welcome");
    for (const auto& [option, surface] : surfaces) {
        if (present(option)) {
            options.surface = surface;
            break;
        }
    }
    return options;
}

}  // namespace vindrel
