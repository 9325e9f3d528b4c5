#pragma once

#include <string>

namespace vindrel {

// The developer-mode texts of the settings window, by the saved value and the switch's unsaved state.
struct DeveloperModePresentation {
    std::string statusText;
    std::string statusAccessibilityLabel;
    std::string statusHelp;
    std::string controlHelp;
    // Details stay visible until a switch-off is saved, and appear as soon as a switch-on is chosen.
    bool showsDeveloperDetails = false;

    static DeveloperModePresentation current(bool savedDeveloperModeEnabled, bool selectedDeveloperModeEnabled);
    static DeveloperModePresentation current(bool developerModeEnabled) {
        return current(developerModeEnabled, developerModeEnabled);
    }

    bool operator==(const DeveloperModePresentation&) const = default;
};

}  // namespace vindrel
