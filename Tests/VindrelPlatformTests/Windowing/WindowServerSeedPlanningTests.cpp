/*
 * Checks how raw window records become seeds for the registry. The topology decides which windows
 * are top-level and folds child windows onto them; the inventory plan joins that with
 * applications, allowed own titles and registry lookups into seeds, subscriptions and identities;
 * the state plan uses installed identities to refresh windows that are already known. The helpers
 * build records that agree with each other, so a test changes just the fact it is about. Lookups,
 * dates and node generators are passed in, so no coordinator or desktop is needed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VindrelPlatform/Windowing/WindowServerInventoryPlan.hpp"
#include "VindrelPlatform/Windowing/WindowServerWindowStatePlan.hpp"
#include "VindrelPlatform/Windowing/WindowServerWindowTopology.hpp"

using namespace vindrel;

namespace {

using Topology = WindowServerWindowTopology;
using State = WindowPresentationState;

constexpr std::int32_t ownPID = 1;
// The bit that the seed test sets to get a seed with isMinimized.
constexpr std::uint64_t minimizedTag = std::uint64_t{1} << 60;
const DisplayInfo mainDisplay{7, WindowFrame{0, 0, 1920, 1080}, true};
const Date observed{5000};

// With the default parent of 0 this is a top-level window; passing a parent turns it into a child.
WindowServerRawWindow raw(std::uint32_t number, std::int32_t pid, std::string title = "", std::uint32_t parent = 0) {
    WindowServerRawWindow window;
    window.windowID = number;
    window.processIdentifier = pid;
    window.parentWindowID = parent;
    window.attributes = 0x2;
    window.spaceIDs = {1};
    window.title = std::move(title);
    window.frame = WindowFrame{10, 20, 800, 600};
    return window;
}

// Bundle identifier and launch date follow the same formulas as in application() below. Change
// both together, or the state plan will take the application for another instance and refuse its
// windows.
ProcessInstanceID instance(std::int32_t pid) {
    return ProcessInstanceID("org.example.App" + std::to_string(pid), pid, Date{1000.0 + pid});
}

// Pass false for regular to get an accessory application, whose windows the plans leave out unless
// the process is the own one.
ApplicationRecord application(std::int32_t pid, bool regular = true) {
    ApplicationRecord record;
    record.bundleIdentifier = "org.example.App" + std::to_string(pid);
    record.processIdentifier = pid;
    record.localizedName = "App " + std::to_string(pid);
    record.isRegular = regular;
    record.launchDate = Date{1000.0 + pid};
    return record;
}

WindowNodeID node(std::uint64_t value) { return WindowNodeID{Uuid::fromInteger(value)}; }
NativeWindowKey key(std::int32_t pid, std::int64_t number) { return NativeWindowKey{instance(pid), number}; }

WindowServerAXMetadata metadata(std::int32_t pid, std::int64_t number, std::string title, State state) {
    return WindowServerAXMetadata{pid, number, std::move(title), "AXWindow", "", state, nullptr};
}

// The registry facts behind the lookups.
struct Registry {
    // Kept apart from hold, so a test can give a window metadata, a registry record, both or
    // neither.
    std::unordered_map<NativeWindowKey, WindowServerAXMetadata> metadata;
    std::unordered_map<NativeWindowKey, WindowNodeID> nodes;
    std::unordered_map<WindowNodeID, WindowRegistryWindow> windows;

    // Fills nodes and windows together, so the key leads to a node and the node to its record. The
    // default desktops {1, 2} differ from the {1} of raw(), which lets a test tell which source a
    // seed used.
    void hold(const NativeWindowKey& nativeKey, const WindowNodeID& id, std::string title, State state,
              std::set<std::uint64_t> spaces = {1, 2}) {
        nodes[nativeKey] = id;
        WindowRegistryWindow window;
        window.nodeID = id;
        window.processInstanceID = nativeKey.processInstanceID;
        window.nativeWindowNumber = nativeKey.windowNumber;
        window.title = std::move(title);
        window.presentationState = state;
        window.spaceIDs = std::move(spaces);
        windows[id] = window;
    }
    // The functions capture this and return pointers into the maps, so the Registry has to outlive
    // the result and keep its entries while a plan is being built.
    WindowServerSeedLookups lookups() const {
        return WindowServerSeedLookups{
            [this](const NativeWindowKey& nativeKey) -> const WindowServerAXMetadata* {
                // A null result means there is no metadata, and the plan moves on to its next
                // source.
                const auto found = metadata.find(nativeKey);
                return found == metadata.end() ? nullptr : &found->second;
            },
            [this](const NativeWindowKey& nativeKey) -> std::optional<WindowNodeID> {
                const auto found = nodes.find(nativeKey);
                return found == nodes.end() ? std::nullopt : std::optional(found->second);
            },
            [this](const WindowNodeID& id) -> const WindowRegistryWindow* {
                const auto found = windows.find(id);
                return found == windows.end() ? nullptr : &found->second;
            }};
    }
};

// Builds an inventory input with one matching application per pid. Processes without an entry in
// either list count as untracked.
WindowServerInventoryPlan::Input input(std::vector<WindowServerRawWindow> windows, std::vector<std::int32_t> regular,
                                       std::vector<std::int32_t> accessory = {}) {
    WindowServerInventoryPlan::Input made;
    made.windows = std::move(windows);
    // emplace keeps an existing entry, so a pid given in both lists stays regular.
    for (std::int32_t pid : regular) made.applicationsByPID.emplace(pid, std::pair(instance(pid), application(pid)));
    for (std::int32_t pid : accessory)
        made.applicationsByPID.emplace(pid, std::pair(instance(pid), application(pid, false)));
    made.ownProcessIdentifier = ownPID;
    made.displays = {mainDisplay};
    made.observedAt = observed;
    return made;
}

std::vector<std::int64_t> seededNumbers(const std::vector<WindowRegistryWindowSeed>& seeds) {
    std::vector<std::int64_t> numbers;
    // A seed without a native number shows up as -1, so a comparison fails visibly instead of
    // skipping it.
    for (const auto& seed : seeds) numbers.push_back(seed.nativeWindowNumber.value_or(-1));
    return numbers;
}

}  // namespace

// A top-level window has level 0, no parent, a finite frame and more than one point in both
// directions. The sizes 1 and 2 mark the two sides of that limit.
TEST(WindowServerWindowTopologyTests, TopLevelWindows) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        WindowFrame frame;
        std::int32_t level;
        std::uint32_t parent;
        bool topLevel;
    };
    const std::vector<Case> cases = {
        {"ordinary", {0, 0, 800, 600}, 0, 0, true},
        {"two by two points", {0, 0, 2, 2}, 0, 0, true},
        {"one point wide", {0, 0, 1, 500}, 0, 0, false},
        {"one point tall", {0, 0, 500, 1}, 0, 0, false},
        {"another level", {0, 0, 800, 600}, 3, 0, false},
        {"with a parent", {0, 0, 800, 600}, 0, 9, false},
        {"NaN width", {0, 0, nan, 600}, 0, 0, false},
        {"infinite height", {0, 0, 800, infinity}, 0, 0, false},
        {"NaN origin", {nan, 0, 800, 600}, 0, 0, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Starts from an ordinary window and replaces the three properties under test, so a
        // rejected case is rejected for one of them.
        WindowServerRawWindow window = raw(1, 10);
        window.frame = testCase.frame;
        window.level = testCase.level;
        window.parentWindowID = testCase.parent;
        EXPECT_EQ(Topology::isTopLevel(window), testCase.topLevel);
    }
}

// The walk follows parents until it reaches a top-level window of the same process. With 4 naming
// 2 and 2 naming 1, both end at 1. A walk that meets a missing parent, another process or a loop
// gives no entry.
TEST(WindowServerWindowTopologyTests, CanonicalWalk) {
    struct Case {
        std::string name;
        std::vector<WindowServerRawWindow> windows;
        // Maps a window to its top-level window, which maps to itself; windows that reach none are
        // absent.
        std::map<std::uint32_t, std::uint32_t> canonical;
    };
    WindowServerRawWindow tiny = raw(3, 10, "", 0);
    // One point wide, so it is not top-level although it has no parent, and the walk from its
    // child ends without a result.
    tiny.frame.width = 1;
    // Top-level by itself. In the case that uses it, a later record for 5 names the missing parent
    // 9, so neither 5 nor its child 6 gets an entry.
    WindowServerRawWindow firstRecord = raw(5, 10);
    const std::vector<Case> cases = {
        {"a sheet and its own child fold onto the top-level window",
         {raw(1, 10), raw(2, 10, "", 1), raw(4, 10, "", 2)}, {{1, 1}, {2, 1}, {4, 1}}},
        {"a parent of another process", {raw(1, 10), raw(2, 20, "", 1)}, {{1, 1}}},
        {"a missing parent", {raw(2, 10, "", 9)}, {}},
        {"a parent that is not top-level and has none", {tiny, raw(2, 10, "", 3)}, {}},
        {"two windows naming each other", {raw(1, 10, "", 2), raw(2, 10, "", 1)}, {}},
        {"a window naming itself", {raw(1, 10, "", 1)}, {}},
        {"a repeated number counts by its later record", {firstRecord, raw(6, 10, "", 5), raw(5, 10, "", 9)}, {}},
        {"a repeated number whose later record is top-level", {raw(5, 10, "", 9), raw(6, 10, "", 5), raw(5, 10)},
         {{5, 5}, {6, 5}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(Topology::canonicalWindowIDs(testCase.windows), testCase.canonical);
    }
    // Inverts the map and leaves out windows that map to themselves: 1 gets {2, 4}, and 7, which
    // has no children, gets no entry.
    EXPECT_EQ(Topology::childrenByParentID({{1, 1}, {2, 1}, {4, 1}, {7, 7}}),
              (std::map<std::uint32_t, std::set<std::int64_t>>{{1, {2, 4}}}));
}

// Own windows go by an allow list instead of by the kind of application. 10 passes by title, 13
// and 14 by number; 11 is not allowed, and its child 12 is ignored with it.
TEST(WindowServerInventoryPlanTests, OwnWindowsAreListedOnlyWhenAllowedAndTheirChildrenFollow) {
    auto made = input({raw(10, ownPID, "Settings"), raw(11, ownPID, "Probe"), raw(12, ownPID, "", 11),
                       raw(13, ownPID, ""), raw(14, ownPID, "Known")},
                      {});
    // Added by hand as an accessory application, which shows that allowed own windows are listed
    // even though the application is not regular.
    made.applicationsByPID.emplace(ownPID, std::pair(instance(ownPID), application(ownPID, false)));
    made.allowedOwnWindowTitles = {"Settings"};
    // The title given here fills in when the window has none, as for 13; window 14 keeps its own
    // title "Known".
    made.allowedOwnWindowTitlesByID = {{13, "About"}, {14, "Listed"}};
    const Registry registry;
    const WindowServerInventoryPlan plan(made, registry.lookups(), sequentialUuidGenerator());
    EXPECT_EQ(seededNumbers(plan.seeds), (std::vector<std::int64_t>{10, 13, 14}));
    EXPECT_EQ(plan.seeds[1].title, "About");
    EXPECT_EQ(plan.seeds[2].title, "Known");
    EXPECT_EQ(plan.identities.ignoredOwnWindowIDs, (std::set<std::uint32_t>{11, 12}));
    // Ignored own windows get no subscription either, so no events are requested for them.
    EXPECT_EQ(plan.subscribedWindowIDs, (std::set<std::uint32_t>{10, 13, 14}));
}

// Window 5 belongs to an accessory application, 6 to no tracked one, and 7 and 9 changed while the
// inventory was taken. They must be missing from the whole result, not just from the seeds.
TEST(WindowServerInventoryPlanTests, WindowsOutsideTrackedApplicationsOrChangedAreLeftOutEverywhere) {
    auto made = input({raw(1, 10), raw(2, 10, "", 1), raw(3, 10, "", 99), raw(4, 20, "", 1), raw(5, 30), raw(6, 40),
                       raw(7, 50), raw(8, 10, "", 7), raw(9, 10)},
                      {10, 20, 50}, {30});
    // Window 7 is excluded by its number and by its process, window 9 by its number alone,
    // although its process 10 is otherwise kept.
    made.changedWindowIDs = {7, 9};
    made.changedProcessIDs = {50};
    const Registry registry;
    const WindowServerInventoryPlan plan(made, registry.lookups(), sequentialUuidGenerator());

    std::vector<std::uint32_t> owned;
    for (const auto& window : plan.ownedWindows) owned.push_back(window.windowID);
    // 3, 4 and 8 are still owned, since their processes are tracked and unchanged; what they lack
    // is a usable top-level parent.
    EXPECT_EQ(owned, (std::vector<std::uint32_t>{1, 2, 3, 4, 8}));
    EXPECT_EQ(seededNumbers(plan.seeds), std::vector<std::int64_t>{1});
    EXPECT_EQ(plan.canonicalWindowIDs, (std::map<std::uint32_t, std::uint32_t>{{1, 1}, {2, 1}}));
    // Child 2 is subscribed along with its parent although it gets no seed, so that its events can
    // be traced to window 1.
    EXPECT_EQ(plan.subscribedWindowIDs, (std::set<std::uint32_t>{1, 2}));
    EXPECT_EQ(plan.identities.canonicalWindowIDByObservedWindowID, (std::map<std::uint32_t, std::uint32_t>{{1, 1}, {2, 1}}));
    // Keys exist for top-level windows; a child is reached through its canonical number.
    EXPECT_EQ(plan.identities.nativeKeyByWindowID, (std::map<std::uint32_t, NativeWindowKey>{{1, key(10, 1)}}));
    // A child of another process, or of a window not listed (or left out), belongs to no application window.
    EXPECT_EQ(plan.identities.nonApplicationWindowIDs, (std::set<std::uint32_t>{3, 4, 8}));
    EXPECT_TRUE(plan.identities.ignoredOwnWindowIDs.empty());
}

// The title comes from the raw record first and then from metadata. The state goes the other way:
// metadata first, then the registry's record, and the tags when neither is there.
TEST(WindowServerInventoryPlanTests, TitlesAndPresentationFallBackInOrder) {
    struct Case {
        std::string name;
        std::vector<WindowServerRawWindow> windows;
        bool withMetadata;
        bool held;
        std::string title;
        State state;
    };
    // Builds windows of process 10, so a second entry in a case also changes how many windows that
    // process has.
    auto tagged = [](std::uint32_t number, std::uint64_t tags, std::string title = "") {
        WindowServerRawWindow window = raw(number, 10, std::move(title));
        window.tags = tags;
        return window;
    };
    const std::vector<Case> cases = {
        {"tags 0x2 alone make a phantom", {tagged(1, 0x2)}, false, false, "", State::phantom},
        {"tags 0x3 with two windows in the process", {tagged(1, 0x3), tagged(2, 0)}, false, false, "", State::unclassified},
        {"a single window is ordinary", {tagged(1, 0x3)}, false, false, "", State::ordinary},
        {"the registry's record before the tags", {tagged(1, 0x2, "Raw")}, false, true, "Raw", State::auxiliary},
        {"metadata before everything", {tagged(1, 0x2)}, true, true, "From metadata", State::ordinary},
        {"the raw title before the metadata's", {tagged(1, 0, "Raw"), tagged(2, 0)}, true, false, "Raw", State::ordinary},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Registry registry;
        if (testCase.withMetadata) registry.metadata[key(10, 1)] = metadata(10, 1, "From metadata", State::ordinary);
        // Held with a state that the tags would not give, so the result shows which source was
        // used.
        if (testCase.held) registry.hold(key(10, 1), node(77), "Held", State::auxiliary);
        const WindowServerInventoryPlan plan(input(testCase.windows, {10}), registry.lookups(), sequentialUuidGenerator());
        ASSERT_FALSE(plan.seeds.empty());
        EXPECT_EQ(plan.seeds[0].title, testCase.title);
        EXPECT_EQ(plan.seeds[0].presentationState, testCase.state);
    }
}

// A window is known by its process instance and number. Keeping its node over repeated inventories
// lets whatever refers to the node stay valid.
TEST(WindowServerInventoryPlanTests, KnownWindowsKeepTheirNodeAndNewOnesGetAFreshOneEachTime) {
    Registry registry;
    registry.hold(key(10, 1), node(77), "Held", State::ordinary);
    const auto made = input({raw(1, 10), raw(2, 10)}, {10});
    // The generators start at different values, so a node shows which plan created it.
    const WindowServerInventoryPlan first(made, registry.lookups(), sequentialUuidGenerator(100));
    const WindowServerInventoryPlan second(made, registry.lookups(), sequentialUuidGenerator(200));
    EXPECT_EQ(first.seeds[0].nodeID, node(77));
    EXPECT_EQ(second.seeds[0].nodeID, node(77));
    // The generator's first value goes to window 2, so none was used up for the known window 1.
    EXPECT_EQ(first.seeds[1].nodeID, node(100));
    EXPECT_EQ(second.seeds[1].nodeID, node(200));
}

// Window 1 is listed once, with the title and also the position of its later record, which is why
// it follows window 2.
TEST(WindowServerInventoryPlanTests, ARepeatedWindowNumberCountsByItsLaterRecord) {
    auto made = input({raw(1, 10, "Earlier"), raw(2, 10), raw(1, 10, "Later")}, {10});
    const Registry registry;
    const WindowServerInventoryPlan plan(made, registry.lookups(), sequentialUuidGenerator());
    EXPECT_EQ(seededNumbers(plan.seeds), (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(plan.seeds[1].title, "Later");
}

// Compares whole seeds, so a field that either plan fills differently shows up. The same window
// goes through both plans, and just the desktops and the observation date may differ.
TEST(WindowServerSeedPlanningTests, SeedFieldsOfBothPlans) {
    WindowServerRawWindow window = raw(1, 10, "");
    window.tags = minimizedTag;
    window.attributes = 0;
    // Differs from the {1, 2} of the held record, so the source of the seed's desktops can be
    // seen: the inventory uses this value.
    window.spaceIDs = {3};
    auto made = input({window}, {10});
    made.applicationsByPID.at(10).second.isHidden = true;
    Registry registry;
    // Metadata and the held record disagree on title and state, and the metadata is expected to
    // win both.
    registry.metadata[key(10, 1)] = metadata(10, 1, "From metadata", State::auxiliary);
    registry.hold(key(10, 1), node(77), "Held", State::ordinary, {1, 2});

    WindowRegistryWindowSeed expected;
    expected.nodeID = node(77);
    expected.processInstanceID = instance(10);
    expected.nativeWindowNumber = 1;
    expected.applicationName = "App 10";
    expected.title = "From metadata";
    expected.frame = window.frame;
    expected.display = mainDisplay;
    expected.source = WindowItemSource::windowServer;
    expected.isMinimized = true;
    expected.isHidden = true;
    expected.isOnScreen = false;
    expected.spaceIDs = {3};
    expected.presentationState = State::auxiliary;
    expected.observedAt = observed;

    const WindowServerInventoryPlan plan(made, registry.lookups(), sequentialUuidGenerator());
    ASSERT_EQ(plan.seeds.size(), 1u);
    EXPECT_EQ(plan.seeds[0], expected);

    // The state plan carries the registry's desktops: a query lists none.
    WindowServerIdentityIndex identities;
    // The state plan finds windows through these identities, so they have to be installed before
    // it is built.
    identities.install(plan.identities, {{10, instance(10)}}, true);
    const Date later{6000};
    ApplicationRecord hidden = application(10);
    hidden.isHidden = true;
    const WindowServerWindowStatePlan statePlan(
        {window}, {{1, node(77)}}, identities, [&](std::int32_t) { return std::optional(hidden); }, ownPID,
        {mainDisplay}, later, registry.lookups());
    // The registry's desktops replace the window's own {3}. Taking them from the query would wipe
    // what the last inventory found.
    expected.spaceIDs = {1, 2};
    expected.observedAt = later;
    ASSERT_EQ(statePlan.seeds.size(), 1u);
    EXPECT_EQ(statePlan.seeds[0], expected);
    EXPECT_EQ(statePlan.seededWindowIDs, std::set<std::uint32_t>{1});

    // Without metadata the title and state come from the raw title and the record.
    registry.metadata.clear();
    // With neither a raw title nor metadata, the title and the state both fall back to the held
    // record.
    const WindowServerWindowStatePlan withoutMetadata(
        {window}, {{1, node(77)}}, identities, [&](std::int32_t) { return std::optional(hidden); }, ownPID,
        {mainDisplay}, later, registry.lookups());
    EXPECT_EQ(withoutMetadata.seeds[0].title, "Held");
    EXPECT_EQ(withoutMetadata.seeds[0].presentationState, State::ordinary);
    // The plans copied the window when they were built, so this change reaches just the one below.
    window.title = "Raw";
    const WindowServerWindowStatePlan withRawTitle(
        {window}, {{1, node(77)}}, identities, [&](std::int32_t) { return std::optional(hidden); }, ownPID,
        {mainDisplay}, later, registry.lookups());
    EXPECT_EQ(withRawTitle.seeds[0].title, "Raw");
}

// Between an inventory and a later query a window number can pass to another window or process.
// The plan therefore compares node, key, topology and running application, and drops the window
// when one of them disagrees.
TEST(WindowServerWindowStatePlanTests, WindowsThatNoLongerMatchTheRegistryAreRefused) {
    Registry registry;
    registry.hold(key(10, 1), node(1), "Held", State::ordinary);
    WindowServerIdentityIndex identities;
    WindowServerIdentityIndex::InventoryIdentities installed;
    installed.nativeKeyByWindowID = {{1, key(10, 1)}};
    installed.canonicalWindowIDByObservedWindowID = {{1, 1}};
    identities.install(installed, {{10, instance(10)}}, true);

    struct Case {
        std::string name;
        WindowServerRawWindow window;
        // The node the caller expects behind a window number; a number without an entry is not
        // seeded.
        std::map<std::uint32_t, WindowNodeID> targets;
        // What the application lookup returns; empty stands for a process that is no longer
        // running.
        std::optional<ApplicationRecord> running;
        bool seeded;
    };
    ApplicationRecord upperCase = application(10);
    // Bundle identifiers are compared without regard to case, so this one still matches.
    upperCase.bundleIdentifier = "ORG.EXAMPLE.APP10";
    ApplicationRecord otherBundle = application(10);
    otherBundle.bundleIdentifier = "org.example.Other";
    ApplicationRecord relaunched = application(10);
    // The installed instance was launched at 1000 + 10 = 1010, so another date means a new process
    // with the same pid.
    relaunched.launchDate = Date{9999};
    ApplicationRecord undated = application(10);
    // An unknown launch date is no contradiction, so the window is still accepted.
    undated.launchDate.reset();
    ApplicationRecord otherPID = application(10);
    otherPID.processIdentifier = 11;
    // The same number as the known window but now with a parent, so it is no longer top-level.
    WindowServerRawWindow child = raw(1, 10, "", 5);
    const std::vector<Case> cases = {
        {"a matching window", raw(1, 10), {{1, node(1)}}, application(10), true},
        {"the target node differs", raw(1, 10), {{1, node(2)}}, application(10), false},
        {"a window that is no target", raw(1, 10), {}, application(10), false},
        {"a window without a key", raw(2, 10), {{2, node(1)}}, application(10), false},
        {"a key of another process", raw(1, 20), {{1, node(1)}}, application(20), false},
        {"no longer top-level", child, {{1, node(1)}}, application(10), false},
        {"no running application", raw(1, 10), {{1, node(1)}}, std::nullopt, false},
        {"an accessory application", raw(1, 10), {{1, node(1)}}, application(10, false), false},
        {"an application of another pid", raw(1, 10), {{1, node(1)}}, otherPID, false},
        {"the bundle identifier in another case", raw(1, 10), {{1, node(1)}}, upperCase, true},
        {"another bundle identifier", raw(1, 10), {{1, node(1)}}, otherBundle, false},
        {"another launch date", raw(1, 10), {{1, node(1)}}, relaunched, false},
        {"an application without a launch date", raw(1, 10), {{1, node(1)}}, undated, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const WindowServerWindowStatePlan plan(
            {testCase.window}, testCase.targets, identities, [&](std::int32_t) { return testCase.running; }, ownPID,
            {mainDisplay}, observed, registry.lookups());
        EXPECT_EQ(plan.seeds.size(), testCase.seeded ? 1u : 0u);
        // The set of seeded numbers must agree with the seeds, so that a refused window is not
        // reported as refreshed.
        EXPECT_EQ(plan.seededWindowIDs.contains(testCase.window.windowID), testCase.seeded);
    }

    // The record of a node the registry no longer holds refuses too.
    registry.windows.clear();
    const WindowServerWindowStatePlan plan({raw(1, 10)}, {{1, node(1)}}, identities,
                                           [](std::int32_t) { return std::optional(application(10)); }, ownPID,
                                           {mainDisplay}, observed, registry.lookups());
    EXPECT_TRUE(plan.seeds.empty());
}

TEST(WindowServerWindowStatePlanTests, EachProcessIsAskedForItsApplicationOncePerPass) {
    // Asking for an application reads the whole desktop: a pass over many windows of few processes must not ask
    // once per window.
    Registry registry;
    WindowServerIdentityIndex::InventoryIdentities installed;
    std::vector<WindowServerRawWindow> windows;
    std::map<std::uint32_t, WindowNodeID> targets;
    for (std::uint32_t number = 1; number <= 40; ++number) {
        // Even numbers go to process 10 and odd ones to 20, so the two alternate and remembering
        // just the last answer would not be enough.
        const std::int32_t pid = number % 2 == 0 ? 10 : 20;
        registry.hold(key(pid, number), node(number), "Held", State::ordinary);
        installed.nativeKeyByWindowID[number] = key(pid, number);
        installed.canonicalWindowIDByObservedWindowID[number] = number;
        windows.push_back(raw(number, pid));
        targets[number] = node(number);
    }
    WindowServerIdentityIndex identities;
    // Both instances are installed and the 40 windows match their keys, so none is refused before
    // its application is looked up.
    identities.install(installed, {{10, instance(10)}, {20, instance(20)}}, true);
    std::map<std::int32_t, int> asked;
    const WindowServerWindowStatePlan plan(
        windows, targets, identities,
        [&](std::int32_t pid) {
            // Counts the calls per process: 20 windows each, but one call each is expected.
            ++asked[pid];
            return std::optional(application(pid));
        },
        ownPID, {mainDisplay}, observed, registry.lookups());
    EXPECT_EQ(plan.seeds.size(), 40u);
    EXPECT_EQ(asked, (std::map<std::int32_t, int>{{10, 1}, {20, 1}}));
}
