#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

namespace vindrel {

// Where a new user looks first (the welcome window, the General pane): whether the configured shortcuts reach
// the application on this desktop. A shortcut another program holds, or that never arrives because another
// program takes the Super key alone, is said with the window manager's name and where to learn how to free it.
struct ShortcutAvailabilityPresentation {
    // "Super+Tab does not work yet: another program holds it (the window manager is Xfwm4 (Xfce)). Settings →
    // Shortcuts shows how to free it."
    std::string text;
    // The whole advice for each shortcut, as the Shortcuts pane gives it.
    std::string detail;

    // None while the shortcuts are off or every configured shortcut can arrive.
    static std::optional<ShortcutAvailabilityPresentation> current(const AppSettings& settings,
                                                                   const DesktopShortcutAdvisor::DesktopShortcutFacts& facts,
                                                                   const ShortcutNaming& naming);
    // The manager as the log names it: "Xfwm4 (Xfce)", "i3"; empty when none runs.
    static std::string managerLabel(std::string_view windowManagerName);
    // A sentence saying a window manager runs, with its name: "A window manager is running: Xfwm4 (Xfce)."; the
    // sentence unchanged when no name is known or it does not end with a period.
    static std::string namingManager(std::string_view sentence, std::string_view windowManagerName);

    bool operator==(const ShortcutAvailabilityPresentation&) const = default;
};

}  // namespace vindrel
