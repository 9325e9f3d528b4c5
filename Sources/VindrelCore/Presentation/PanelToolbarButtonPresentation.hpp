#pragma once

#include <string>

#include "VindrelCore/Presentation/HostPlatformDescription.hpp"

namespace vindrel {

// A toolbar button of the switcher panel. Symbol names are the core's vocabulary; views map them to icons.
struct PanelToolbarButtonPresentation {
    std::string symbolName;
    std::string accessibilityLabel;
    std::string toolTip;

    static const PanelToolbarButtonPresentation& openAccessibilitySettings();

    bool operator==(const PanelToolbarButtonPresentation&) const = default;
};

// Status lines shown after trying to open a system settings pane.
namespace SystemSettingsOpenPresentation {

std::string accessibilitySettingsStatus(bool opened);
std::string loginItemsSettingsStatus(bool opened);
// The same, naming the page as `terms` do.
std::string loginItemsSettingsStatus(bool opened, const LaunchAtLoginTerms& terms);

}  // namespace SystemSettingsOpenPresentation

}  // namespace vindrel
