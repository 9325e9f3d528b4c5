/*
 * Checks how the sidebar pane's access-mode buttons map to the two stored fields behind them,
 * along with the edge and display segments. Settings go in through apply and come out through
 * update, which writes onto a settings object the caller already has; clicks in between play the
 * user. The rule running through the tests is that an edit changes its own setting and leaves the
 * other loaded values intact.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include "VindrelApp/Settings/SettingsSegmentedControl.hpp"
#include "VindrelApp/Settings/SettingsSidebarPane.hpp"

using namespace vindrel;

namespace {

// Throws when no button carries the mode, so a lost mode fails the test with a message instead of
// handing back a bad reference.
QRadioButton& button(const SettingsSidebarPane& pane, SidebarAccessMode mode) {
    for (const auto& [buttonMode, radio] : pane.accessModeButtons()) {
        if (buttonMode == mode) return *radio;
    }
    throw std::logic_error("no button");
}

}  // namespace

// Icons with edge reveal off has no button of its own, since picking the icon strip writes icons
// with reveal on. The pane shows it as the icon strip, and while the mode is not touched update
// must keep the stored false.
TEST(SettingsSidebarPaneTests, IconsWithoutRevealSurviveAnEdgeOnlyEdit) {
    SettingsSidebarPane pane;
    int changes = 0;
    pane.onChange = [&] { ++changes; };
    AppSettings saved;
    saved.sidebarInactiveMode = SidebarInactiveMode::icons;
    saved.sidebarEdgeRevealEnabled = false;
    saved.sidebarScreenEdge = SidebarScreenEdge::right;
    pane.apply(saved);
    EXPECT_TRUE(button(pane, SidebarAccessMode::iconStrip).isChecked());
    EXPECT_EQ(changes, 0);

    pane.screenEdgeControl().segment(0).click();
    EXPECT_EQ(changes, 1);
    AppSettings edited = saved;
    pane.update(edited);
    EXPECT_EQ(edited.sidebarScreenEdge, SidebarScreenEdge::left);
    EXPECT_EQ(edited.sidebarInactiveMode, SidebarInactiveMode::icons);
    EXPECT_FALSE(edited.sidebarEdgeRevealEnabled);

    // Choosing the icon strip after another mode (each change saved) writes the full mode.
    button(pane, SidebarAccessMode::edgeReveal).click();
    pane.update(edited);
    button(pane, SidebarAccessMode::iconStrip).click();
    pane.update(edited);
    EXPECT_EQ(edited.sidebarInactiveMode, SidebarInactiveMode::icons);
    EXPECT_TRUE(edited.sidebarEdgeRevealEnabled);
    // One segment click and two button clicks; apply and update add nothing.
    EXPECT_EQ(changes, 3);
}

// Off is hidden with reveal false, edge reveal is hidden with true, and the icon strip is icons
// with true. The first two differ only in the flag, so a check of the inactive mode alone could
// not tell them apart.
TEST(SettingsSidebarPaneTests, ModesWriteTheirTwoFields) {
    SettingsSidebarPane pane;
    pane.apply(AppSettings());
    EXPECT_TRUE(button(pane, SidebarAccessMode::edgeReveal).isChecked());
    AppSettings settings;
    button(pane, SidebarAccessMode::off).click();
    pane.update(settings);
    EXPECT_EQ(settings.sidebarInactiveMode, SidebarInactiveMode::hidden);
    EXPECT_FALSE(settings.sidebarEdgeRevealEnabled);
    button(pane, SidebarAccessMode::edgeReveal).click();
    pane.update(settings);
    EXPECT_EQ(settings.sidebarInactiveMode, SidebarInactiveMode::hidden);
    EXPECT_TRUE(settings.sidebarEdgeRevealEnabled);
    button(pane, SidebarAccessMode::iconStrip).click();
    pane.update(settings);
    EXPECT_EQ(settings.sidebarInactiveMode, SidebarInactiveMode::icons);
    EXPECT_TRUE(settings.sidebarEdgeRevealEnabled);
    // Clicking the chosen button again keeps it chosen.
    button(pane, SidebarAccessMode::iconStrip).click();
    EXPECT_TRUE(button(pane, SidebarAccessMode::iconStrip).isChecked());
}

TEST(SettingsSidebarPaneTests, OffDisablesBothSegmentsAndKeepsTheirValues) {
    SettingsSidebarPane pane;
    AppSettings saved;
    saved.sidebarScreenEdge = SidebarScreenEdge::right;
    saved.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
    pane.apply(saved);
    button(pane, SidebarAccessMode::off).click();
    EXPECT_FALSE(pane.screenEdgeControl().isEnabled());
    EXPECT_FALSE(pane.displayScopeControl().isEnabled());
    AppSettings settings;
    // Disabled does not mean cleared: update still writes right and all displays, so turning the
    // sidebar off and on again loses neither choice.
    pane.update(settings);
    EXPECT_EQ(settings.sidebarScreenEdge, SidebarScreenEdge::right);
    EXPECT_EQ(settings.sidebarDisplayScope, SidebarDisplayScope::allDisplays);
    button(pane, SidebarAccessMode::edgeReveal).click();
    EXPECT_TRUE(pane.screenEdgeControl().isEnabled());
    EXPECT_TRUE(pane.displayScopeControl().isEnabled());
}

TEST(SettingsSidebarPaneTests, DisplaySegmentZeroIsTheCurrentDisplay) {
    SettingsSidebarPane pane;
    EXPECT_EQ(pane.displayScopeControl().segment(0).text(), QStringLiteral("Current Display"));
    AppSettings saved;
    saved.sidebarDisplayScope = SidebarDisplayScope::currentDisplayOnly;
    pane.apply(saved);
    EXPECT_EQ(pane.displayScopeControl().selectedSegment(), 0);
    // Starts at the opposite value, so the check passes only if update really wrote the field.
    AppSettings settings;
    settings.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
    pane.update(settings);
    EXPECT_EQ(settings.sidebarDisplayScope, SidebarDisplayScope::currentDisplayOnly);
    // No selection counts as all displays and the left edge.
    pane.displayScopeControl().setSelectedSegment(-1);
    // The two fallbacks are not the same position: the edge falls back to its segment 0, left,
    // while the display does not fall back to its segment 0, the current display.
    pane.screenEdgeControl().setSelectedSegment(-1);
    pane.update(settings);
    EXPECT_EQ(settings.sidebarDisplayScope, SidebarDisplayScope::allDisplays);
    EXPECT_EQ(settings.sidebarScreenEdge, SidebarScreenEdge::left);
}
