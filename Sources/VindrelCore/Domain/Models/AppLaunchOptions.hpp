#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindrel {

// What a launch opens first.
enum class AppLaunchSurface {
    normal,
    settings,
    about,
    search,
    sidebar,
    sidebarIcons,
    recent,
    recentHold,
    currentApplication,
};

// The case's own name ("recentHold"), as a later start hands it to the running one.
std::string_view appLaunchSurfaceName(AppLaunchSurface surface);
// The case with exactly this name, or none.
std::optional<AppLaunchSurface> appLaunchSurfaceNamed(std::string_view name);

// Only a plain launch may show the welcome window.
inline bool shouldShowWelcome(AppLaunchSurface surface) { return surface == AppLaunchSurface::normal; }
// A launch that opens a window runs as a regular application.
inline bool prefersRegularActivationPolicy(AppLaunchSurface surface) { return surface != AppLaunchSurface::normal; }

struct AppLaunchOptions {
    AppLaunchSurface surface = AppLaunchSurface::normal;
    bool skipsWelcome = false;

    // The full argument list, executable first. An option counts only as an exact whole element;
    // when several surfaces are asked for, the fixed option order decides, not their position.
    static AppLaunchOptions fromArguments(const std::vector<std::string>& arguments);

    bool shouldShowWelcome() const { return surface == AppLaunchSurface::normal && !skipsWelcome; }
    bool prefersRegularActivationPolicy() const { return vindrel::prefersRegularActivationPolicy(surface); }

    bool operator==(const AppLaunchOptions&) const = default;
};

}  // namespace vindrel
