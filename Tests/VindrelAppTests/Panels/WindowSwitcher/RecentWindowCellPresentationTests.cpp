/*
 * Checks how a window and its search highlights become the title, highlight ranges, column width
 * and accessibility texts of a recent-window cell. A small builder supplies the window, and the
 * tests pass it to make with an icon number, a width and optional highlights, then read the
 * resulting value back. The column width is tested apart from that, through a static function that
 * takes the text measurement as a callback, so no real font is involved.
 */
#include <gtest/gtest.h>

#include "Support/SwitcherFixtures.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentWindowCellPresentation.hpp"

using namespace vindrel;
using test_support::switcherWindow;

namespace {

using Ranges = std::vector<TextRange>;

// Both identifying numbers stay at 1, so two windows built here differ only in title and
// application name.
WindowItem window(std::string title, std::string application = "Notes") {
    WindowItem item = switcherWindow(1, std::move(title), 1);
    item.applicationName = std::move(application);
    return item;
}

}  // namespace

TEST(RecentWindowCellPresentationTests, TitleRangesAreRebasedOntoTheDisplayedTitle) {
    struct Case {
        const char* name;
        WindowItem item;
        // The application ranges come first and the title ranges second, each range being a start
        // and a length. Title ranges count from the start of the raw title, spaces included: in "
        // Report " the range {6, 5} moves back by the two spaces to start at 4, and only 2 of its
        // 5 units still fit in the six-letter "Report".
        SearchMatchHighlights highlights;
        std::string title;
        Ranges titleRanges;
    };
    const std::vector<Case> cases{
        {"two leading spaces", window("  Report "), {{}, {{2, 6}}}, "Report", {{0, 6}}},
        {"an empty title shows the application", window("", "Safari"), {{{0, 2}}, {}}, "Safari", {{0, 2}}},
        {"overlap at the end is clipped", window("  Report "), {{}, {{6, 5}}}, "Report", {{4, 2}}},
        {"outside the title is dropped", window("  Report "), {{}, {{0, 2}, {8, 1}}}, "Report", {}},
        {"source order kept", window("Report"), {{}, {{3, 2}, {0, 1}}}, "Report", {{3, 2}, {0, 1}}},
        {"no source ranges", window("Report"), {{{0, 3}}, {}}, "Report", {}},
        {"untitled without an application name", window(" ", " "), {{{0, 1}}, {}}, "Untitled window", {}},
        {"UTF-16 offsets", window(" \xF0\x9F\x93\x9D Plan"), {{}, {{1, 4}}}, "\xF0\x9F\x93\x9D Plan", {{0, 4}}},
    };
    for (const Case& c : cases) {
        // The icon number and width play no part in these cases, so they stay fixed.
        const auto presentation = RecentWindowCellPresentation::make(c.item, 7, 60, c.highlights);
        EXPECT_EQ(presentation.title, c.title) << c.name;
        EXPECT_EQ(presentation.titleRanges(), c.titleRanges) << c.name;
        EXPECT_EQ(presentation.applicationRanges(), c.highlights.application) << c.name << ": kept as given";
    }
    // Absent highlights stay absent instead of turning into an empty set, yet titleRanges() can
    // still be called and gives an empty list.
    const auto plain = RecentWindowCellPresentation::make(window("  Report "), 7, 60, std::nullopt);
    EXPECT_FALSE(plain.highlights.has_value());
    EXPECT_TRUE(plain.titleRanges().empty());
}

TEST(RecentWindowCellPresentationTests, EqualityCoversIconIdentityWidthAndHighlights) {
    const WindowItem item = window("Report");
    const SearchMatchHighlights highlights{{}, {{0, 2}}};
    // Each comparison below changes one argument of this call, so a failure points to the one part
    // that equality ignores.
    const auto first = RecentWindowCellPresentation::make(item, 7, 60, highlights);
    EXPECT_EQ(first, RecentWindowCellPresentation::make(item, 7, 60, highlights));
    EXPECT_NE(first, RecentWindowCellPresentation::make(item, 8, 60, highlights)) << "another icon object";
    EXPECT_NE(first, RecentWindowCellPresentation::make(item, 7, 61, highlights));
    EXPECT_NE(first, RecentWindowCellPresentation::make(item, 7, 60, std::nullopt));
    EXPECT_EQ(first.application, "Notes");
}

TEST(RecentWindowCellPresentationTests, ColumnWidthIsTheWidestNameRoundedUpPlusFourWithinBounds) {
    // A fixed 7.3 per character makes widths predictable and fractional, which exercises the
    // rounding.
    const auto byLength = [](const std::string& name) { return static_cast<double>(name.size()) * 7.3; };
    // No names gives 0, not the lower bound of 48.
    EXPECT_EQ(RecentWindowCellPresentation::applicationColumnWidth({}, byLength), 0);
    // One character measures 7.3, which becomes 8 + 4 = 12 and is raised to 48.
    EXPECT_EQ(RecentWindowCellPresentation::applicationColumnWidth({"X"}, byLength), 48);
    // Forty characters measure 292, which becomes 296 and is cut to 136.
    EXPECT_EQ(RecentWindowCellPresentation::applicationColumnWidth({std::string(40, 'W')}, byLength), 136);
    // 10 × 7.3 = 73 → 73 + 4; 11 × 7.3 = 80.3 → 81 + 4.
    EXPECT_EQ(RecentWindowCellPresentation::applicationColumnWidth({"abcdefghij", "Mail"}, byLength), 77);
    EXPECT_EQ(RecentWindowCellPresentation::applicationColumnWidth({"abcdefghijk"}, byLength), 85);
}

TEST(RecentWindowCellPresentationTests, AccessibilityTexts) {
    auto untitled = window("", "Terminal");
    // This source, together with the empty title, is what brings the extra sentence about enabling
    // Accessibility into the help text.
    untitled.source = WindowItemSource::coreGraphics;
    const auto presentation = RecentWindowCellPresentation::make(untitled, 1, 60, std::nullopt);
    EXPECT_EQ(presentation.accessibilityLabel(), "Terminal") << "the title is the application name";
    EXPECT_EQ(presentation.windowAccessibilityLabel(), "Terminal");
    EXPECT_EQ(presentation.accessibilityHelp(),
              "Select this window, then press Return to activate it. Enable Accessibility to show this window title.");

    // With a title of its own, the window is announced as application name, comma, title; the
    // untitled one above says the shared name just once.
    const auto titled = RecentWindowCellPresentation::make(window("Report"), 1, 60, std::nullopt);
    EXPECT_EQ(titled.accessibilityLabel(), "Notes, Report");
    EXPECT_EQ(titled.accessibilityHelp(), "Select this window, then press Return to activate it.");
}
