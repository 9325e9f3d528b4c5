#include <gtest/gtest.h>

#include "VindrelPlatform/Windowing/RegistryFocusedWindowSample.hpp"
#include "VindrelPlatform/Windowing/RegistrySnapshotReader.hpp"
#include "VindrelPlatformTests/Support/FakeWindowList.hpp"

using namespace vindrel;
using test_support::FakeWindowList;
using Candidate = RegistryWindowFocusCandidate;
using Evidence = WindowFocusVerificationEvidence;
using nlohmann::json;

namespace {

constexpr std::int32_t pid = 10;

Candidate classified(std::int64_t number, bool primary = true, bool modal = false) {
    return Candidate{number, false, primary, modal, false, false, true};
}

}  // namespace

TEST(RegistrySnapshotReaderTests, KeepsTheProcesssLayerZeroWindowsInListOrder) {
    FakeWindowList list;
    list.list = json::array({FakeWindowList::entry(pid, 30), FakeWindowList::entry(pid, 31, 3),
                             FakeWindowList::entry(pid + 1, 40), FakeWindowList::entry(pid, 12),
                             FakeWindowList::entry(pid, 32, 25), FakeWindowList::entry(pid, 30)});
    EXPECT_EQ(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(list, pid), (std::vector<std::int64_t>{30, 12, 30}));
    EXPECT_EQ(list.options, std::vector<std::uint32_t>{0x11});
}

TEST(RegistrySnapshotReaderTests, DropsMalformedEntriesAndKeepsTheRest) {
    json entries = json::array();
    entries.push_back({{"kCGWindowNumber", 1}, {"kCGWindowLayer", 0}});
    entries.push_back({{"kCGWindowOwnerPID", "10"}, {"kCGWindowNumber", 2}, {"kCGWindowLayer", 0}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", 3}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", 4}, {"kCGWindowLayer", nullptr}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowLayer", 0}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", true}, {"kCGWindowLayer", 0}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", 7.0}, {"kCGWindowLayer", 0.0}});
    // The owner is compared as a 32-bit process identifier.
    entries.push_back({{"kCGWindowOwnerPID", (std::int64_t{1} << 32) + pid}, {"kCGWindowNumber", 8}, {"kCGWindowLayer", 0}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", 9}, {"kCGWindowLayer", 0}});
    EXPECT_EQ(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(entries, pid), (std::vector<std::int64_t>{7, 8, 9}));
}

TEST(RegistrySnapshotReaderTests, AnUnreadableListGivesNothing) {
    FakeWindowList list;
    list.list = std::nullopt;
    EXPECT_TRUE(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(list, pid).empty());
    for (const json& value : {json::object(), json("windows"), json::array({FakeWindowList::entry(pid, 1), json(5)})})
        EXPECT_TRUE(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(value, pid).empty()) << value.dump();
}

TEST(RegistryFocusedWindowSampleTests, AnElementOnlyForAnOrdinaryFocusedWindow) {
    const auto element = RegistryAXElement::make(AXElement{pid, 5});
    RegistryWindowFocusRead read;
    read.focusedElement = element;
    read.snapshot.focusedWindow = classified(5);
    EXPECT_EQ(read.observedSample(),
              (RegistryFocusedWindowSample{{5, Evidence::accessibilityFocusedWindow}, element}));

    // Resolved by the main window while the focused one could not be classified: no element.
    read.snapshot.focusedWindow = Candidate{};
    read.snapshot.mainWindow = classified(5);
    EXPECT_EQ(read.observedSample(), (RegistryFocusedWindowSample{{5, Evidence::accessibilityMainWindow}, nullptr}));

    // A focused blocking modal resolves by the focused window, yet carries no element.
    read.snapshot.mainWindow.reset();
    read.snapshot.focusedWindow = classified(7, false, true);
    EXPECT_EQ(read.observedSample(), (RegistryFocusedWindowSample{{7, Evidence::accessibilityFocusedWindow}, nullptr}));

    // The on-screen order names another window than the focused one.
    read.snapshot.focusedWindow = classified(5);
    read.snapshot.primaryWindows = {classified(5), classified(6)};
    read.snapshot.frontToBackOnScreenWindowNumbers = {6, 5};
    EXPECT_EQ(read.observedSample(), (RegistryFocusedWindowSample{{6, Evidence::coreGraphicsFrontmostWindow}, nullptr}));
}

TEST(RegistryFocusedWindowSampleTests, NoSampleFromASolePrimaryWindowOrWithoutANumber) {
    RegistryWindowFocusRead read;
    read.snapshot.primaryWindows = {classified(5)};
    read.snapshot.hasCompleteWindowClassification = true;
    EXPECT_EQ(read.observedSample(), std::nullopt);
    read.snapshot.focusedWindow = Candidate{std::nullopt, true, true, false, false, false, true};
    read.focusedElement = RegistryAXElement::make(AXElement{pid, 5});
    EXPECT_EQ(read.observedSample(), std::nullopt);
    EXPECT_EQ(RegistryWindowFocusRead{}.observedSample(), std::nullopt);
}

TEST(RegistryFocusedBindingContextTests, EqualOnlyWhenBothGenerationsAre) {
    EXPECT_EQ((RegistryFocusedBindingContext{3, 4}), (RegistryFocusedBindingContext{3, 4}));
    EXPECT_NE((RegistryFocusedBindingContext{3, 4}), (RegistryFocusedBindingContext{3, 5}));
    EXPECT_NE((RegistryFocusedBindingContext{2, 4}), (RegistryFocusedBindingContext{3, 4}));
}
