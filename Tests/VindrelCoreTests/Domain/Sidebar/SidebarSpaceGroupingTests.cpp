/*
 * Windows with lists of space identifiers are sorted into titled sections by SidebarSpaceGrouping,
 * and the rows are compared as short text lines. Sections come in the order of the given space
 * list, with shared windows before them and windows on no known space after them. If fewer than
 * two sections would result, the output must equal that of SidebarListBuilder, so that builder
 * supplies the expected value there. Applications without windows come first in either form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VindrelCore/Domain/Sidebar/SidebarListBuilder.hpp"
#include "VindrelCore/Domain/Sidebar/SidebarSpaceGrouping.hpp"
#include "VindrelCoreTests/Domain/Sidebar/SidebarTestFixtures.hpp"

using namespace vindrel;
using namespace vindrel::test_support::sidebar;

namespace {

using Names = std::vector<std::string>;
using Kind = SpaceInfo::Kind;

// The number only feeds the title: 2 gives "Desktop 2", and an absent number gives plain
// "Desktop". Windows are matched by the identifier.
SpaceInfo desktop(std::uint64_t id, std::optional<std::int64_t> number) { return {id, Kind::desktop, number}; }
SpaceInfo fullScreen(std::uint64_t id) { return {id, Kind::fullScreen, std::nullopt}; }

// Two applications so that sections show the application order within them.
SidebarApplicationGroups groups(const std::vector<std::vector<std::uint64_t>>& zedSpaces,
                                const std::vector<std::vector<std::uint64_t>>& ableSpaces, bool withIdle = false) {
    // Each inner list holds the spaces of one window, and its position gives the title, so the
    // second entry for Able becomes able1. Able is added before Zed, although its parameter comes
    // second.
    SidebarApplicationGroups result;
    SidebarApplicationGroup able{app(1, "Able"), {}};
    for (std::size_t i = 0; i < ableSpaces.size(); ++i)
        able.windows.push_back(window(1).spaces(ableSpaces[i]).title("able" + std::to_string(i)));
    SidebarApplicationGroup zed{app(2, "Zed"), {}};
    for (std::size_t i = 0; i < zedSpaces.size(); ++i)
        zed.windows.push_back(window(2).spaces(zedSpaces[i]).title("zed" + std::to_string(i)));
    // An application without windows is left out entirely here; only Idle goes into the windowless
    // list.
    if (!able.windows.empty()) result.withWindows.push_back(able);
    if (!zed.windows.empty()) result.withWindows.push_back(zed);
    if (withIdle) result.withoutWindows.push_back({app(3, "Idle"), {}});
    return result;
}

}  // namespace

TEST(SidebarSpaceGroupingTests, SectionsFollowTheDesktopList) {
    // Desktop 2 stands before desktop 1 on purpose, so sorting by number would give a different
    // result from keeping the list order.
    const std::vector<SpaceInfo> spaces = {desktop(20, 2), fullScreen(30), desktop(10, 1), desktop(40, std::nullopt),
                                           desktop(50, std::nullopt)};
    struct Case {
        const char* name;
        SidebarApplicationGroups groups;
        Names expected;
    };
    // Unknown identifiers are dropped before a window is judged. A window on 20 and 555 is
    // therefore on desktop 2 alone and not shared, while one with an empty list or only 99 ends up
    // under Other Windows. Known spaces without windows get no header.
    const Case cases[] = {
        {"desktops in list order, not by number",
         groups({{10}}, {{20}, {10}}),
         {"# Desktop 2", "w able0", "# Desktop 1", "w able1", "w zed0"}},
        {"shared, full screen and unknown sections",
         groups({{}, {99}}, {{10, 20}, {30}, {10}}),
         {"# All Spaces", "w able0", "# Full Screen", "w able1", "# Desktop 1", "w able2", "# Other Windows", "w zed0",
          "w zed1"}},
        {"one desktop and no known desktop", groups({{777}}, {{10}}),
         {"# Desktop 1", "w able0", "# Other Windows", "w zed0"}},
        {"unknown identifiers are ignored", groups({{20, 555}}, {{10, 777}}),
         {"# Desktop 2", "w zed0", "# Desktop 1", "w able0"}},
        {"desktops without numbers", groups({{50}}, {{40}}), {"# Desktop", "w able0", "# Desktop", "w zed0"}},
        {"apps come first", groups({{20}}, {{10}}, true), {"# Apps", "a Idle", "# Desktop 2", "w zed0", "# Desktop 1",
                                                           "w able0"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(SidebarSpaceGrouping::rows(c.groups, spaces)), c.expected) << c.name;
        // Groups given up are moved into the rows, with the same result.
        SidebarApplicationGroups given = c.groups;
        EXPECT_EQ(SidebarSpaceGrouping::rows(std::move(given), spaces), SidebarSpaceGrouping::rows(c.groups, spaces))
            << c.name;
    }
}

// Each input puts its windows into one section at most, whether a desktop, All Spaces or Other
// Windows. The idle application does not count as a section.
TEST(SidebarSpaceGroupingTests, FewerThanTwoSectionsFallBackToRowsByApplication) {
    const std::vector<SpaceInfo> spaces = {desktop(10, 1), desktop(20, 2), fullScreen(30)};
    const SidebarApplicationGroups cases[] = {
        groups({{10}}, {{10}, {10}}, true),  // all on one desktop
        groups({{10, 20}}, {{10, 20, 30}}),   // all shared
        groups({{}}, {{99}}),                 // all unknown
        groups({}, {}, true),                 // no windows
    };
    for (const auto& g : cases) {
        EXPECT_EQ(SidebarSpaceGrouping::rows(g, spaces), SidebarListBuilder::rows(g));
        EXPECT_EQ(SidebarSpaceGrouping::rows(g, {}), SidebarListBuilder::rows(g));
        SidebarApplicationGroups given = g;
        EXPECT_EQ(SidebarSpaceGrouping::rows(std::move(given), spaces), SidebarListBuilder::rows(g));
    }
    // No desktops given: by application whatever the windows' desktops.
    const auto spread = groups({{20}}, {{10}});
    EXPECT_EQ(describe(SidebarSpaceGrouping::rows(spread, {})), (Names{"# Windows", "w able0", "w zed0"}));
}

// Identifier 10 is listed twice, as number 1 and as number 3. It must give one section, at the
// place and with the title of its first entry.
TEST(SidebarSpaceGroupingTests, RepeatedDesktopTakesTheFirstTitle) {
    const std::vector<SpaceInfo> spaces = {desktop(10, 1), desktop(20, 5), desktop(10, 3)};
    EXPECT_EQ(describe(SidebarSpaceGrouping::rows(groups({{20}}, {{10}}), spaces)),
              (Names{"# Desktop 1", "w able0", "# Desktop 5", "w zed0"}));
}
