#pragma once

#include <cstdint>

namespace vindrel {

// Whether showing the switcher panel makes this application active.
enum class SwitcherPanelActivationBehavior {
    activateApplication,
    // The hold gesture must not take focus from the application the user is switching away from.
    preserveFrontmostApplication,
};

SwitcherPanelActivationBehavior switcherPanelActivationBehavior(bool isHoldSwitcher);

namespace SwitcherPanelLayout {

// The panel's preferred height in points; negative or NaN measures count as 0.
double preferredHeight(std::int64_t itemCount, double rowHeight, double verticalPadding, double emptyHeight);

}  // namespace SwitcherPanelLayout

}  // namespace vindrel
