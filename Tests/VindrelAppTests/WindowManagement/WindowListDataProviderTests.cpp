/*
 * Checks that the provider removes windows from a snapshot and leaves the rest of it alone, for
 * the list input and the search input alike. Both tests start from one mixed snapshot and compare
 * the titles that remain, then compare whole snapshots to catch changes elsewhere.
 */
#include <gtest/gtest.h>

#include "Support/SwitcherFixtures.hpp"
#include "Support/WindowItemTitles.hpp"
#include "Support/WindowRegistryFixtures.hpp"

#include "VindrelApp/WindowManagement/WindowListDataProvider.hpp"

using namespace vindrel;
using test_support::switcherWindow;
using test_support::titles;

namespace {

constexpr std::int32_t ownPid = 42;

// Windows 1 and 2 belong to the application's own process, 3 and 5 share process 100, and 4 is
// alone in process 200, so each filter has something to remove and something to keep.
WindowIndexSnapshot mixedSnapshot() {
    WindowIndexSnapshot snapshot = test_support::readySnapshot({
        switcherWindow(1, "Vindrel Settings", 1, ownPid),
        switcherWindow(2, "About Vindrel", 2, ownPid),
        switcherWindow(3, "Report", 3, 100),
        switcherWindow(4, "Chat", 4, 200),
        switcherWindow(5, "Secret diary", 5, 100),
    });
    // These lists are filled so that a provider that dropped them would fail the equality checks.
    snapshot.displays = {DisplayInfo{}};
    snapshot.currentSpaceIDs = {1, 4};
    snapshot.spaces = {SpaceInfo{}};
    return snapshot;
}

}  // namespace

TEST(WindowListDataProviderTests, DropsOwnAndIgnoredWindowsAndKeepsEveryOtherField) {
    // An own window stays only if its title is allowed here: Vindrel Settings is kept and About
    // Vindrel goes.
    const WindowListDataProvider provider(ownPid, {"Vindrel Settings"});
    AppSettings settings = AppSettings::defaults();
    settings.ignoredBundleIdentifiers = {"org.example.app200"};
    settings.ignoredWindowTitlePatterns = {"diary"};
    const WindowIndexSnapshot snapshot = mixedSnapshot();
    SearchMemory memory;
    memory.record("rep", snapshot.windows[2], test_support::testDate(10));

    const WindowListDataInput input = provider.makeInput(settings, snapshot);
    const SearchWindowDataInput search = provider.makeSearchInput(settings, snapshot, memory);
    for (const WindowIndexSnapshot* filtered : {&input.snapshot, &search.snapshot}) {
        EXPECT_EQ(titles(filtered->windows), (std::vector<std::string>{"Vindrel Settings", "Report"}));
        WindowIndexSnapshot rest = *filtered;
        // With the original windows put back in the copy, equality compares all the other fields.
        rest.windows = snapshot.windows;
        // The ignored application keeps its record; nothing but the window list changed.
        EXPECT_EQ(rest, snapshot);
    }
    EXPECT_EQ(input.settings, settings);
    EXPECT_EQ(search.settings, settings);
    EXPECT_EQ(search.searchMemory, memory);
}

TEST(WindowListDataProviderTests, WithoutAllowedTitlesEveryOwnWindowGoesAndAnEmptySnapshotStaysEmpty) {
    const WindowListDataProvider provider(ownPid, {});
    EXPECT_EQ(titles(provider.makeInput(AppSettings::defaults(), mixedSnapshot()).snapshot.windows),
              (std::vector<std::string>{"Report", "Chat", "Secret diary"}));

    // Only the windows are cleared; the displays and spaces must still come through.
    WindowIndexSnapshot empty = mixedSnapshot();
    empty.windows.clear();
    EXPECT_EQ(provider.makeInput(AppSettings::defaults(), empty).snapshot, empty);
}
