/*
 * Pins the exact texts, panel heights and activation choices behind the window switcher's field,
 * panel and toolbar by comparing whole results with literal values. The first two tests walk
 * tables of cases, so a new scope or measure is covered by adding a row, while the last one calls
 * its functions directly. Inputs are plain values built inside each test, and no test leaves
 * anything behind for the next.
 */
#include <gtest/gtest.h>

#include <limits>

#include "VindrelCore/Presentation/PanelToolbarButtonPresentation.hpp"
#include "VindrelCore/Presentation/SwitcherPanelLayout.hpp"
#include "VindrelCore/Presentation/WindowSwitcherFieldPresentation.hpp"

using namespace vindrel;

// Scope and trust together select the four members. Without trust, the search and recent scopes
// change their wording but keep the final flag true, whereas a current application turns it false.
// An unavailable current application gives the same result for both trust values, so that check
// wins over trust.
TEST(SwitcherFieldAndPanelPresentationTests, FieldTextsForEveryScopeAndTrustState) {
    struct Case {
        WindowSwitcherFieldScope scope;
        bool trusted;
        WindowSwitcherFieldPresentation expected;
    };
    // The application name is trimmed before use: " Mail\n" yields "Filter Mail windows", and a
    // name of only spaces falls back to "current app". The second text stays "Filter current app
    // windows" even when a name is known.
    const std::vector<Case> cases{
        {WindowSwitcherFieldScope::search(), true,
         {"Search all windows", "Search all windows", "Type to find a window across all apps.", true}},
        {WindowSwitcherFieldScope::search(), false,
         {"Search apps", "Search apps", "Type to search app names. Enable Accessibility to include window titles.",
          true}},
        {WindowSwitcherFieldScope::recent(), true,
         {"Filter recent windows", "Filter recent windows", "Type to narrow the recently used windows list.", true}},
        {WindowSwitcherFieldScope::recent(), false,
         {"Filter recent apps", "Filter recent apps",
          "Type to filter recent windows by app name. Enable Accessibility to include window titles.", true}},
        {WindowSwitcherFieldScope::currentApplication(" Mail\n"), true,
         {"Filter Mail windows", "Filter current app windows", "Type to filter Mail windows.", true}},
        {WindowSwitcherFieldScope::currentApplication("  "), true,
         {"Filter current app windows", "Filter current app windows", "Type to filter current app windows.", true}},
        {WindowSwitcherFieldScope::currentApplication(" "), false,
         {"Window titles unavailable", "Current app title filtering unavailable",
          "Enable Accessibility to filter current app window titles.", false}},
        {WindowSwitcherFieldScope::currentApplicationUnavailable(), true,
         {"Current app unavailable", "Current app windows unavailable", "Switch to another app to filter its windows.",
          false}},
        {WindowSwitcherFieldScope::currentApplicationUnavailable(), false,
         {"Current app unavailable", "Current app windows unavailable", "Switch to another app to filter its windows.",
          false}},
    };
    // Equality covers the whole value; the placeholder is streamed only to tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(WindowSwitcherFieldPresentation::current(c.scope, c.trusted), c.expected) << c.expected.placeholder;
}

// With items, the height is items * row + 2 * padding, so 3 rows of 28 with padding 6 give 84 + 12
// = 96. Without items, the empty height is used alone, and a negative count is treated as no
// items. Each negative or NaN measure counts as zero on its own: a row of -1 still leaves the
// padding, 2 * 0 + 12 = 12.
TEST(SwitcherFieldAndPanelPresentationTests, PreferredHeightTreatsBadMeasuresAsZero) {
    // NaN compares false with everything, so a clamp that only asks whether a value is below zero
    // would let it through into the sum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::int64_t items;
        double row, padding, empty, expected;
    };
    const std::vector<Case> cases{
        {3, 28, 6, 120, 96}, {0, 28, 6, 120, 120}, {0, 28, 6, -5, 0},  {-2, 28, 6, nan, 0},
        {2, -1, 6, 120, 12}, {2, 28, nan, 0, 56},  {1, nan, -3, 0, 0},
    };
    // Exact comparison of doubles works here because the expected heights are small whole numbers,
    // which a double holds without rounding.
    for (const auto& c : cases)
        EXPECT_EQ(SwitcherPanelLayout::preferredHeight(c.items, c.row, c.padding, c.empty), c.expected) << c.items;
}

TEST(SwitcherFieldAndPanelPresentationTests, ActivationToolbarAndSettingsStatusTexts) {
    EXPECT_EQ(switcherPanelActivationBehavior(true), SwitcherPanelActivationBehavior::preserveFrontmostApplication);
    EXPECT_EQ(switcherPanelActivationBehavior(false), SwitcherPanelActivationBehavior::activateApplication);
    // The parentheses around the braced value are needed: the preprocessor does not treat braces
    // as grouping and would split the macro arguments at the inner commas.
    EXPECT_EQ(PanelToolbarButtonPresentation::openAccessibilitySettings(),
              (PanelToolbarButtonPresentation{"lock.shield", "Open Accessibility Settings",
                                              "Enable Accessibility to show window titles and switch precisely"}));
    EXPECT_EQ(SystemSettingsOpenPresentation::accessibilitySettingsStatus(true), "Opened Accessibility settings.");
    EXPECT_EQ(SystemSettingsOpenPresentation::accessibilitySettingsStatus(false),
              "Could not open Accessibility settings.");
    EXPECT_EQ(SystemSettingsOpenPresentation::loginItemsSettingsStatus(true), "Opened Login Items settings.");
    EXPECT_EQ(SystemSettingsOpenPresentation::loginItemsSettingsStatus(false), "Could not open Login Items settings.");
}
