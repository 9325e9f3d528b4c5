/*
 * Checks how a Core Graphics window list becomes a front-to-back list of window numbers for one
 * process, and how a focus read is reduced to a sample of window number, evidence and optional
 * accessibility element. The list tests run the reader against a simulated desktop or hand-built
 * JSON. The sample tests fill a RegistryWindowFocusRead field by field and call observedSample()
 * after each step, so later expectations depend on what earlier steps left in the snapshot. A last
 * test covers equality of the binding context.
 */
#include <gtest/gtest.h>

#include "VindrelPlatform/Windowing/RegistryFocusedWindowSample.hpp"
#include "VindrelPlatform/Windowing/RegistrySnapshotReader.hpp"
#include "VindrelPlatformTests/Support/AccessibilityDesktopFixture.hpp"

using namespace vindrel;
using test_support::AccessibilityDesktopFixture;
using test_support::SimulatedDesktop;
using test_support::SimulatedFault;
using Candidate = RegistryWindowFocusCandidate;
using Evidence = WindowFocusVerificationEvidence;
using nlohmann::json;

namespace {

constexpr std::int32_t pid = 10;

// Varies just the number and the primary and modal flags; the remaining flags are fixed so that
// the default result can resolve as a focused or main window. The values are positional, so a
// change to the field order of Candidate has to be mirrored here.
Candidate classified(std::int64_t number, bool primary = true, bool modal = false) {
    return Candidate{number, false, primary, modal, false, false, true};
}

}  // namespace

using SnapshotReaderTests = AccessibilityDesktopFixture;

// Four of the six windows have to drop out, each for one reason: 31 and 32 for their layer, 40 for
// its owner and 33 for its space. What remains is 30 before 12, the reverse of the order in which
// they were opened.
TEST_F(SnapshotReaderTests, KeepsTheProcesssLayerZeroWindowsInListOrder) {
    // Opened back to front: the list reads 30, 31 (layer 3), 40 (another process), 12, 32 (layer 25), 33 (hidden away).
    for (const auto& [number, level, owner] : std::initializer_list<std::tuple<std::uint32_t, std::int32_t, std::int32_t>>{
             {33, 0, pid}, {32, 25, pid}, {12, 0, pid}, {40, 0, pid + 1}, {31, 3, pid}, {30, 0, pid}}) {
        SimulatedDesktop::Window window;
        window.number = number;
        window.pid = owner;
        window.level = level;
        desktop.openWindow(window);
    }
    // Window 33 would otherwise pass on both owner and layer, so its absence from the result shows
    // that windows of another space are left out.
    desktop.moveToSpace(33, 2);
    // Opening and moving windows happens before this point, so the log compared below holds just
    // the single list request made by the reader.
    clearLog();
    EXPECT_EQ(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(windowList, pid), (std::vector<std::int64_t>{30, 12}));
    EXPECT_EQ(world.log(), std::vector<std::string>{"copyWindowInfo options=17 relativeTo=0"});
}

TEST(RegistrySnapshotReaderTests, DropsMalformedEntriesAndKeepsTheRest) {
    json entries = json::array();
    // The malformed entries mostly have one defect each, so a lost check shows up as an extra
    // number in the result: here the owner is missing, next it is a string, then the layer is
    // missing or null, and then the number is missing.
    entries.push_back({{"kCGWindowNumber", 1}, {"kCGWindowLayer", 0}});
    entries.push_back({{"kCGWindowOwnerPID", "10"}, {"kCGWindowNumber", 2}, {"kCGWindowLayer", 0}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", 3}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", 4}, {"kCGWindowLayer", nullptr}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowLayer", 0}});
    // A JSON boolean must not be read as the number 1.
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", true}, {"kCGWindowLayer", 0}});
    // Floating-point numbers are accepted, so 7.0 on layer 0.0 counts as window 7.
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", 7.0}, {"kCGWindowLayer", 0.0}});
    // The owner is compared as a 32-bit process identifier.
    entries.push_back({{"kCGWindowOwnerPID", (std::int64_t{1} << 32) + pid}, {"kCGWindowNumber", 8}, {"kCGWindowLayer", 0}});
    entries.push_back({{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", 9}, {"kCGWindowLayer", 0}});
    // Windows 7, 8 and 9 survive in list order. Window 8 is kept because 4294967306, which is 2^32
    // + 10, leaves 10 in its low 32 bits.
    EXPECT_EQ(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(entries, pid), (std::vector<std::int64_t>{7, 8, 9}));
}

TEST_F(SnapshotReaderTests, AnUnreadableListGivesNothing) {
    open(5);
    // With the fault in place the list call itself fails, and the reader answers with an empty
    // list rather than an error.
    SimulatedFault unreadable;
    unreadable.call = "copyWindowInfo";
    unreadable.error = 1;
    desktop.addFault(unreadable);
    EXPECT_TRUE(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(windowList, pid).empty());
    // The same valid entry twice gives its number twice: the reader does not remove duplicates.
    const json entry = {{"kCGWindowOwnerPID", pid}, {"kCGWindowNumber", 1}, {"kCGWindowLayer", 0}};
    EXPECT_EQ(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(json::array({entry, entry}), pid),
              (std::vector<std::int64_t>{1, 1}));
    // The shape of the whole value is judged more strictly than the fields of an entry. In the
    // third value a single element that is not an object empties the result, although the entry
    // before it is valid.
    for (const json& value : {json::object(), json("windows"), json::array({entry, json(5)})})
        EXPECT_TRUE(RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(value, pid).empty()) << value.dump();
}

TEST(RegistryFocusedWindowSampleTests, AnElementOnlyForAnOrdinaryFocusedWindow) {
    const auto element = RegistryAXElement::make(AXElement{pid, 5});
    RegistryWindowFocusRead read;
    read.focusedElement = element;
    // The element and the focused window both stand for window 5, the one case in this test where
    // the sample keeps the element.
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
    // Window 6 comes first on screen and is among the primary windows, so it wins over focused
    // window 5. The element belongs to 5 and would be wrong beside number 6, so it is dropped.
    read.snapshot.primaryWindows = {classified(5), classified(6)};
    read.snapshot.frontToBackOnScreenWindowNumbers = {6, 5};
    EXPECT_EQ(read.observedSample(), (RegistryFocusedWindowSample{{6, Evidence::coreGraphicsFrontmostWindow}, nullptr}));
}

TEST(RegistryFocusedWindowSampleTests, NoSampleFromASolePrimaryWindowOrWithoutANumber) {
    RegistryWindowFocusRead read;
    // One primary window under a complete classification is still not enough for a sample; a
    // focused, main or frontmost window has to point at it.
    read.snapshot.primaryWindows = {classified(5)};
    read.snapshot.hasCompleteWindowClassification = true;
    EXPECT_EQ(read.observedSample(), std::nullopt);
    // This focused window has no number. Neither the element set below nor primary window 5, still
    // in the snapshot, stands in for it.
    read.snapshot.focusedWindow = Candidate{std::nullopt, true, true, false, false, false, true};
    read.focusedElement = RegistryAXElement::make(AXElement{pid, 5});
    EXPECT_EQ(read.observedSample(), std::nullopt);
    EXPECT_EQ(RegistryWindowFocusRead{}.observedSample(), std::nullopt);
}

// The unequal pairs differ in one generation at a time, so a comparison that skipped either field
// would fail here.
TEST(RegistryFocusedBindingContextTests, EqualOnlyWhenBothGenerationsAre) {
    EXPECT_EQ((RegistryFocusedBindingContext{3, 4}), (RegistryFocusedBindingContext{3, 4}));
    EXPECT_NE((RegistryFocusedBindingContext{3, 4}), (RegistryFocusedBindingContext{3, 5}));
    EXPECT_NE((RegistryFocusedBindingContext{2, 4}), (RegistryFocusedBindingContext{3, 4}));
}
