/*
 * Checks the registry's own records and how they are turned into what the rest of the program
 * reads. A WindowRegistryWindow becomes a WindowItem through item, and a WindowRegistrySnapshot
 * becomes an index through indexSnapshot, which leaves out windows that should not be listed, or
 * names its focused window through currentFocusedWindowIdentity. The last tests cover equality of
 * records and events, where a change in a single field has to show. testWindow supplies filled-in
 * windows in which title and native number follow from the node number.
 */
#include <gtest/gtest.h>

#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryEvent.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistrySnapshot.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

WindowRegistryWindow testWindow(std::uint64_t node, WindowPresentationState state = WindowPresentationState::ordinary) {
    WindowRegistryWindow window;
    window.nodeID = testNode(node);
    window.processInstanceID = testProcess(42, "org.example.editor");
    // Offset by 100 so that a mix-up of node and window number shows: node 1 has window number
    // 101.
    window.nativeWindowNumber = static_cast<std::int64_t>(node) + 100;
    window.applicationName = "Editor";
    window.title = "Notes " + std::to_string(node);
    window.source = WindowItemSource::windowServer;
    window.isOnScreen = true;
    window.presentationState = state;
    window.lastSeenAt = testDate(900);
    window.discoverySequence = 3;
    window.titleRevision = 4;
    window.metadataSequence = 5;
    return window;
}

std::vector<std::uint64_t> listedNodes(const WindowIndexSnapshot& index) {
    std::vector<std::uint64_t> nodes;
    // Reads the last byte of the id alone, so node numbers have to stay below 256 to be told
    // apart. nodeID is dereferenced unchecked, as items made from registry windows are expected to
    // carry one.
    for (const auto& item : index.windows) nodes.push_back(item.identity.nodeID->rawValue.bytes[15]);
    return nodes;
}

}  // namespace

TEST(WindowRegistryWindowTests, BecomesAnItemNamedByTheRegistry) {
    auto window = testWindow(1);
    window.frame = WindowFrame{10, 20, 300, 200};
    window.spaceIDs = {4};
    window.lastFocusedAt = testDate(950);
    window.focusSequence = 9;

    // Bundle and pid are not fields that testWindow sets on the window; the item has to take them
    // from processInstanceID. The single title fills both title and fallbackTitle.
    const WindowItem item = window.item({4});
    EXPECT_EQ(item.identity.nodeID, window.nodeID);
    EXPECT_EQ(item.identity.processInstanceID, window.processInstanceID);
    EXPECT_EQ(item.identity.bundleIdentifier, "org.example.editor");
    EXPECT_EQ(item.identity.processIdentifier, 42);
    EXPECT_EQ(item.identity.windowNumber, std::optional<std::int64_t>(101));
    EXPECT_FALSE(item.identity.accessibilityElementToken);
    EXPECT_EQ(item.identity.fallbackTitle, "Notes 1");
    EXPECT_EQ(item.title, "Notes 1");
    EXPECT_EQ(item.applicationName, "Editor");
    EXPECT_EQ(item.frame, window.frame);
    EXPECT_EQ(item.source, WindowItemSource::windowServer);
    EXPECT_EQ(item.lastSeenAt, testDate(900));
    EXPECT_EQ(item.lastFocusedAt, testDate(950));
    EXPECT_EQ(item.focusSequence, std::optional<std::uint64_t>(9));
    EXPECT_EQ(item.discoverySequence, std::optional<std::uint64_t>(3));

    // A window may lack a native number. It then has no native key, and its item must leave
    // windowNumber empty instead of inventing a value.
    window.nativeWindowNumber.reset();
    EXPECT_FALSE(window.nativeKey());
    EXPECT_FALSE(window.item({}).identity.windowNumber);
}

TEST(WindowRegistryWindowTests, IsOnTheCurrentDesktopBySharedDesktopsElseByBeingOnScreen) {
    struct Case {
        std::set<std::uint64_t> spaces;
        std::set<std::uint64_t> current;
        bool onScreen;
        bool expected;
    };
    // If both sets have entries, one shared desktop decides and isOnScreen is ignored: {1, 2} and
    // {2, 3} share 2, so the window counts although off screen, while {1} and {3} share none, so
    // it does not although on screen. If either set is empty, there is nothing to compare and
    // isOnScreen decides.
    const Case cases[] = {
        {{}, {2, 3}, true, true},  {{}, {2, 3}, false, false}, {{1}, {}, true, true},
        {{1}, {}, false, false},   {{1, 2}, {2, 3}, false, true}, {{1}, {3}, true, false},
    };
    for (const auto& c : cases) {
        auto window = testWindow(1);
        window.spaceIDs = c.spaces;
        window.isOnScreen = c.onScreen;
        EXPECT_EQ(window.item(c.current).isOnCurrentSpace, c.expected)
            << "spaces " << c.spaces.size() << " current " << c.current.size() << " onScreen " << c.onScreen;
    }
}

TEST(WindowRegistrySnapshotTests, ListsOrdinaryWindowsAndOthersOnlyWhileFocusedInSnapshotOrder) {
    using S = WindowPresentationState;
    WindowRegistrySnapshot snapshot;
    snapshot.generatedAt = testDate(2000);
    snapshot.generation = 7;
    snapshot.accessibilityTrusted = true;
    snapshot.windowEngineStatus = WindowEngineStatus::ready();
    snapshot.currentSpaceIDs = {1};
    // The node numbers run downwards, so a result sorted by node would not pass for snapshot
    // order.
    snapshot.windows = {testWindow(5, S::unclassified), testWindow(4), testWindow(3, S::auxiliary),
                        testWindow(2, S::phantom), testWindow(1)};

    struct Case {
        std::optional<std::uint64_t> focused;
        std::vector<std::uint64_t> listed;
    };
    // Focus admits a window that is otherwise left out, but does not move it: node 3 appears
    // between 4 and 1, its place in the snapshot. Node 99 is not in the snapshot and changes
    // nothing.
    const Case cases[] = {
        {std::nullopt, {4, 1}},
        {5, {5, 4, 1}},
        {3, {4, 3, 1}},
        {2, {4, 1}},  // a phantom is never listed, not even while focused
        {99, {4, 1}},
    };
    for (const auto& c : cases) {
        snapshot.currentFocusedNodeID = c.focused ? std::optional(testNode(*c.focused)) : std::nullopt;
        const auto index = snapshot.indexSnapshot();
        EXPECT_EQ(listedNodes(index), c.listed) << "focused " << c.focused.value_or(0);
        EXPECT_EQ(index.generatedAt, snapshot.generatedAt);
        EXPECT_TRUE(index.accessibilityTrusted);
        EXPECT_EQ(index.windowEngineStatus, WindowEngineStatus::ready());
        EXPECT_EQ(index.currentSpaceIDs, snapshot.currentSpaceIDs);
    }

    // Leaves the other fields at their defaults, which shows that a new snapshot reports the
    // engine as starting and that spaces are passed on even with no windows.
    WindowRegistrySnapshot empty;
    empty.generatedAt = testDate(3000);
    empty.spaces = {SpaceInfo{9, SpaceInfo::Kind::desktop, 1}};
    const auto index = empty.indexSnapshot();
    EXPECT_TRUE(index.windows.empty());
    EXPECT_EQ(index.spaces, empty.spaces);
    EXPECT_EQ(index.windowEngineStatus, WindowEngineStatus::starting());
}

TEST(WindowRegistrySnapshotTests, NamesTheFocusedWindowUnlessItIsUnknownOrAPhantom) {
    using S = WindowPresentationState;
    WindowRegistrySnapshot snapshot;
    snapshot.windows = {testWindow(1), testWindow(2, S::auxiliary), testWindow(3, S::phantom)};
    EXPECT_FALSE(snapshot.currentFocusedWindowIdentity());

    // An auxiliary window is named while focused, just as it is listed then. Node 3 is a phantom
    // and node 4 is not in the snapshot, so both give no identity.
    const std::pair<std::uint64_t, bool> cases[] = {{1, true}, {2, true}, {3, false}, {4, false}};
    for (const auto& [node, named] : cases) {
        snapshot.currentFocusedNodeID = testNode(node);
        const auto identity = snapshot.currentFocusedWindowIdentity();
        // Has to stop the test on a mismatch; the block below runs only with an identity and would
        // pass silently without one.
        ASSERT_EQ(identity.has_value(), named) << node;
        if (identity) {
            EXPECT_EQ(identity->nodeID, testNode(node));
            EXPECT_EQ(identity->windowNumber, std::optional<std::int64_t>(100 + static_cast<std::int64_t>(node)));
        }
    }
}

TEST(WindowRegistryRecordEqualityTests, ComparesEveryFieldWithCanonicallyEquivalentText) {
    WindowRegistrySnapshot a;
    a.windows = {testWindow(1), testWindow(2)};
    auto b = a;
    EXPECT_EQ(a, b);
    b.generatedAt = testDate(1);
    EXPECT_NE(a, b);
    // Undoes the date change first, since otherwise that difference would hide whether the swap is
    // noticed. After the swap the windows are the same, and order alone makes the snapshots
    // unequal.
    b = a;
    std::swap(b.windows[0], b.windows[1]);
    EXPECT_NE(a, b);

    // Both titles read the same, but their bytes differ (C3 A9 against 65 CC 81), so a plain
    // std::string comparison would report a changed title. Equality has to treat canonically
    // equivalent text as the same.
    auto composed = testWindow(1);
    composed.title = "Caf\xC3\xA9";  // é as one code point
    auto decomposed = composed;
    decomposed.title = "Cafe\xCC\x81";  // e + combining acute
    EXPECT_EQ(composed, decomposed);
    // With the titles already equal, a revision one higher is enough to make the windows differ.
    decomposed.titleRevision += 1;
    EXPECT_NE(composed, decomposed);

    auto seed = testSeed(testProcess(1), 5, 1);
    auto other = seed;
    EXPECT_EQ(seed, other);
    other.spaceIDs = {1};
    EXPECT_NE(seed, other);
}

TEST(WindowRegistryEventTests, PayloadsDifferByKindAndByEveryOptionalField) {
    using E = WindowRegistryEvent;
    const auto process = testProcess(7);
    const E withNumber{1, E::WindowRemoved{process, 12, std::nullopt}};
    const E withoutNumber{1, E::WindowRemoved{process, std::nullopt, std::nullopt}};
    EXPECT_NE(withNumber, withoutNumber);
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces.
    EXPECT_EQ(withNumber, (E{1, E::WindowRemoved{process, 12, std::nullopt}}));
    EXPECT_NE(withNumber, (E{2, E::WindowRemoved{process, 12, std::nullopt}}));

    const E noFrontmost{1, E::FrontmostProcessChanged{std::nullopt}};
    EXPECT_NE(noFrontmost, (E{1, E::FrontmostProcessChanged{0}}));
    EXPECT_EQ(noFrontmost, (E{1, E::FrontmostProcessChanged{}}));
    // Both events carry the same number and the same process, so the kind of payload alone has to
    // separate them.
    EXPECT_NE((E{1, E::ProcessRemoved{process}}), (E{1, E::RunningProcessesReconciled{{process}}}));
}
