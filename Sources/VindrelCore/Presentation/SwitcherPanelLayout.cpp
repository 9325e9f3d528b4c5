/*
 * Chooses the activation behavior for the switcher and works out the panel's height from its row
 * count.
 */
#include "VindrelCore/Presentation/SwitcherPanelLayout.hpp"

#include <cmath>

namespace vindrel {

SwitcherPanelActivationBehavior switcherPanelActivationBehavior(bool isHoldSwitcher) {
    return isHoldSwitcher ? SwitcherPanelActivationBehavior::preserveFrontmostApplication
                          : SwitcherPanelActivationBehavior::activateApplication;
}

namespace {

// NaN needs its own test: every comparison with it is false, so `value < 0` alone would let it
// through.
double nonNegative(double value) { return std::isnan(value) || value < 0 ? 0 : value; }

}  // namespace

double SwitcherPanelLayout::preferredHeight(std::int64_t itemCount, double rowHeight, double verticalPadding,
                                            double emptyHeight) {
    if (itemCount <= 0) return nonNegative(emptyHeight);
    // Three rows of 40 with padding 8 give 3 * 40 + 2 * 8 = 136.
    return static_cast<double>(itemCount) * nonNegative(rowHeight) + 2 * nonNegative(verticalPadding);
}

}  // namespace vindrel
