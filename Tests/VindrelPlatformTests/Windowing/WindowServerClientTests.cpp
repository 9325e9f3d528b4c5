#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/Windowing/WindowServerEventCompatibilityProbe.hpp"

using namespace vindrel;
using nlohmann::json;

namespace {

// A scripted window server: desktops, what each desktop lists and what a query returns.
class ScriptedWindowServer final : public WindowServerInterface {
public:
    std::uint32_t connection = 7;
    // An empty array is a valid answer without displays; an empty optional means the call itself
    // failed.
    std::optional<json> displays = json::array();
    // Keyed by desktop, with two kinds of absence: an empty optional as the value makes the
    // listing fail, and an empty optional inside the list is an entry without a usable id. A
    // desktop that is not in the map lists no windows.
    std::map<std::uint64_t, std::optional<std::vector<std::optional<std::uint64_t>>>> listed;
    std::vector<WindowServerQueryRow> rows;
    bool queryReturnsNull = false;
    // Numbers that are not in the map are accepted with status 0.
    std::map<std::uint32_t, std::int32_t> registrationStatus;
    std::int32_t subscriptionStatus = 0;

    std::vector<std::uint32_t> registered;
    // An empty optional records a call with a null window pointer, which is kept distinct from an
    // empty list.
    std::vector<std::optional<std::vector<std::uint32_t>>> subscriptions;
    std::vector<std::vector<std::uint32_t>> queries;
    WindowServerNotificationSink sink;

    std::uint32_t mainConnectionID() override { return connection; }
    std::optional<json> copyManagedDisplaySpaces(std::uint32_t) override { return displays; }
    std::optional<std::vector<std::optional<std::uint64_t>>> copyWindowsWithOptionsAndTags(
        std::uint32_t, std::uint32_t owner, const std::vector<std::uint64_t>& spaces, std::uint32_t options,
        std::uint64_t setTags, std::uint64_t clearTags) override {
        EXPECT_EQ(owner, 0u);
        EXPECT_EQ(options, 7u);
        EXPECT_EQ(setTags, 0u);
        EXPECT_EQ(clearTags, 0u);
        // One desktop per call is what lets the client tell which desktop a window is on. The
        // check does not stop the function, so the lookup below uses at, which throws on an empty
        // list.
        EXPECT_EQ(spaces.size(), 1u);
        const auto found = listed.find(spaces.at(0));
        if (found == listed.end()) return std::vector<std::optional<std::uint64_t>>{};
        return found->second;
    }
    std::optional<std::vector<WindowServerQueryRow>> queryWindows(std::uint32_t,
                                                                  const std::vector<std::uint32_t>& windows) override {
        queries.push_back(windows);
        if (queryReturnsNull) return std::nullopt;
        std::vector<WindowServerQueryRow> answer;
        // Answers in the order of the scripted rows, repeats included, so ordering and duplicates
        // are left for the client to deal with.
        for (const auto& row : rows) {
            if (std::find(windows.begin(), windows.end(), row.windowID) != windows.end()) answer.push_back(row);
        }
        return answer;
    }
    std::int32_t registerConnectionNotifyProc(std::uint32_t, std::uint32_t notification) override {
        registered.push_back(notification);
        const auto status = registrationStatus.find(notification);
        return status == registrationStatus.end() ? 0 : status->second;
    }
    std::int32_t requestNotificationsForWindows(std::uint32_t, const std::uint32_t* windows,
                                                std::int32_t count) override {
        if (windows == nullptr) {
            EXPECT_EQ(count, 0);
            subscriptions.push_back(std::nullopt);
        } else {
            subscriptions.push_back(std::vector<std::uint32_t>(windows, windows + count));
        }
        return subscriptionStatus;
    }
    void setNotificationSink(WindowServerNotificationSink newSink) override { sink = std::move(newSink); }
};

class ScriptedLoader final : public WindowServerLoader {
public:
    std::shared_ptr<ScriptedWindowServer> server = std::make_shared<ScriptedWindowServer>();
    std::vector<std::string> missingNames;
    int version = 15;
    WindowServerLoad load() override {
        WindowServerLoad result;
        // The interface is handed over only when no name is missing, so a load is either usable or
        // explains itself.
        if (missingNames.empty()) result.interface = server;
        result.missingNames = missingNames;
        result.systemMajorVersion = version;
        result.versionsWithProvenEvents = {14, 15, 26};
        return result;
    }
};

json desktop(std::uint64_t id, int type = 0) { return json{{"ManagedSpaceID", id}, {"type", type}}; }

WindowServerQueryRow row(std::uint32_t windowID, std::int32_t pid, std::string title = "") {
    WindowServerQueryRow result;
    result.windowID = windowID;
    result.processIdentifier = pid;
    result.bounds = {10, 20, 300, 200};
    // An empty argument leaves the row's title unset, as when the server has none; the inventory
    // is expected to turn that into an empty string.
    if (!title.empty()) result.title = title;
    return result;
}

// Returns the client error that was thrown, or nothing if the operation succeeded. Exceptions of
// other types pass through and fail the test.
template <class F>
std::optional<WindowServerClientError> errorOf(F&& operation) {
    try {
        operation();
    } catch (const WindowServerClientError& error) {
        return error;
    }
    return std::nullopt;
}

struct ClientFixture : ::testing::Test {
    ScriptedLoader loader;
    ManualClock clock;
    void SetUp() override { WindowServerCallbackBridge::shared().resetForTesting(); }
    void TearDown() override { WindowServerCallbackBridge::shared().resetForTesting(); }
    WindowServerClient client(WindowServerClient::Options options = {}) {
        return WindowServerClient(loader, options, clock);
    }
};

}  // namespace

TEST_F(ClientFixture, AnUnavailableClientSaysWhatWasMissingAndFailsEveryOperation) {
    auto forced = client({.forceUnavailable = true});
    EXPECT_EQ(forced.resolvedSymbolCount(), 0);
    EXPECT_EQ(forced.missingSymbolNames(), std::vector<std::string>{"forced-unavailable"});
    const auto expected = WindowServerClientError::missingSymbols({"forced-unavailable"});
    EXPECT_EQ(errorOf([&] { forced.start([](const WindowServerEvent&) {}); }), expected);
    EXPECT_EQ(errorOf([&] { forced.inventory(); }), expected);
    EXPECT_EQ(errorOf([&] { forced.subscribe({}); }), expected);
    // An empty query returns at once without an error, even on an unavailable client, whereas the
    // empty subscription above still throws.
    EXPECT_TRUE(forced.query({}).empty());

    loader.missingNames = {"SkyLight"};
    EXPECT_EQ(client().missingSymbolNames(), std::vector<std::string>{"SkyLight"});
    // The loader stops at the first unresolved entry point: the third is named, the fifth never looked up.
    loader.missingNames = {"SLSCopyWindowsWithOptionsAndTags"};
    EXPECT_EQ(errorOf([&] { client().inventory(); }),
              WindowServerClientError::missingSymbols({"SLSCopyWindowsWithOptionsAndTags"}));

    loader.missingNames.clear();
    // With connection 0 the load succeeds and the 17 symbols resolve, but operations that need the
    // server fail; the empty query again does not.
    loader.server->connection = 0;
    auto disconnected = client();
    EXPECT_EQ(disconnected.resolvedSymbolCount(), 17);
    for (auto error : {errorOf([&] { disconnected.start([](const WindowServerEvent&) {}); }),
                       errorOf([&] { disconnected.inventory(); }), errorOf([&] { disconnected.subscribe({1}); }),
                       errorOf([&] { disconnected.query({1}); })}) {
        EXPECT_EQ(error, WindowServerClientError::connectionFailed());
    }
    EXPECT_TRUE(disconnected.query({}).empty());

    loader.server->connection = 7;
    // The symbols and the connection are fine here. Without an event profile, start has no
    // notification numbers to work with and reports the system version instead.
    EXPECT_EQ(errorOf([&] { client({.withEventProfile = false}).start([](const WindowServerEvent&) {}); }),
              WindowServerClientError::unsupportedSystemVersion(15));
}

TEST_F(ClientFixture, TheProbeIsNeededOffTheVersionsWithProvenEventsAndErrorsReadAsTheyAre) {
    // 16 lies between proven versions and still needs the probe, so the rule is membership in the
    // loader's list and not a range. A profile is available for each of these versions either way.
    for (const auto& [version, probe] : std::vector<std::pair<int, bool>>{{15, false}, {14, false}, {26, false},
                                                                           {13, true},  {16, true},  {27, true}}) {
        loader.version = version;
        auto made = client();
        EXPECT_EQ(made.requiresCompatibilityProbe(), probe) << version;
        EXPECT_EQ(made.eventProfileMajorVersion(), std::optional<int>(version));
    }
    EXPECT_EQ(WindowServerClientError::missingSymbols({"a", "b"}).description(), "missingSymbols([\"a\", \"b\"])");
    EXPECT_EQ(WindowServerClientError::notificationRegistrationFailed(811, -1).description(),
              "notificationRegistrationFailed(811, -1)");
    EXPECT_EQ(WindowServerClientError::subscriptionFailed(-1).description(), "subscriptionFailed(-1)");
    EXPECT_EQ(WindowServerClientError::queryFailed().reason(), WindowEngineUnavailableReason::queryFailed);
}

TEST_F(ClientFixture, NotificationNumbersAreRegisteredOncePerProcess) {
    loader.server->registrationStatus[811] = -1;
    auto first = client();
    EXPECT_EQ(errorOf([&] { first.start([](const WindowServerEvent&) {}); }),
              WindowServerClientError::notificationRegistrationFailed(811, -1));
    // Registration runs in order and stops at the first refusal: 811 was tried and nothing after
    // it. The bridge remembers just the four accepted numbers.
    EXPECT_EQ(loader.server->registered, (std::vector<std::uint32_t>{804, 806, 807, 808, 811}));
    EXPECT_EQ(WindowServerCallbackBridge::shared().registeredRawKinds(), (std::set<std::uint32_t>{804, 806, 807, 808}));

    loader.server->registrationStatus.clear();
    loader.server->registered.clear();
    auto second = client();
    std::vector<WindowServerEvent> seen;
    second.start([&](const WindowServerEvent& event) { seen.push_back(event); });
    // The second client skips the four numbers accepted earlier and resumes with the refused one.
    // Together that makes eleven, each accepted once.
    EXPECT_EQ(loader.server->registered, (std::vector<std::uint32_t>{811, 815, 816, 1325, 1326, 1329, 1401}));
    // The second client's handler is the one installed.
    const std::uint32_t window = 1234;
    // Sends a raw notification the way the server would, with a 4-byte window id as payload.
    loader.server->sink(808, &window, 4, 7);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, WindowServerEvent::Kind::windowFocused);

    // Ids are passed on in ascending order whatever order they came in. An empty set becomes a
    // null pointer with count 0, recorded as an empty optional.
    second.subscribe({30, 7, 12});
    second.subscribe({});
    ASSERT_EQ(loader.server->subscriptions.size(), 2u);
    EXPECT_EQ(loader.server->subscriptions[0], (std::vector<std::uint32_t>{7, 12, 30}));
    EXPECT_EQ(loader.server->subscriptions[1], std::nullopt);
    loader.server->subscriptionStatus = -1;
    EXPECT_EQ(errorOf([&] { second.subscribe({1}); }), WindowServerClientError::subscriptionFailed(-1));
}

TEST(WindowServerTopologyTests, DesktopsAreNumberedAcrossDisplaysAndOnlyTheFirstOfADuplicateCounts) {
    // Traced by display: 10 becomes desktop 1, 11 is full screen and gets no number, and 19 with
    // type 2 is left out. On the second display 12 becomes desktop 2, the repeated 10 is ignored,
    // and 13, given as id64 without a type, becomes desktop 3. Entries that are not objects are
    // skipped.
    const json displays = json::array({
        {{"Spaces", {desktop(10, 0), desktop(11, 4), {{"ManagedSpaceID", 19}, {"type", 2}}}},
         {"Current Space", desktop(10)}},
        {{"Spaces", {desktop(12), desktop(10), {{"id64", 13}}, "not a desktop"}},
         {"CurrentSpace", {{"id64", 13}}}},
        {{"Current Space", desktop(99)}},
        "not a display",
    });
    const auto topology = WindowServerClient::spaceTopology(displays);
    EXPECT_EQ(topology.spaceIDs, (std::vector<std::uint64_t>{10, 11, 12, 13}));
    // Both spellings of the current-space key are read, and so are both id keys. 99 does not
    // count, because its display lists no spaces.
    EXPECT_EQ(topology.currentSpaceIDs, (std::set<std::uint64_t>{10, 13}));
    ASSERT_EQ(topology.spaces.size(), 4u);
    EXPECT_EQ(topology.spaces[0].desktopNumber, std::optional<std::int64_t>(1));
    EXPECT_EQ(topology.spaces[1].kind, SpaceInfo::Kind::fullScreen);
    EXPECT_EQ(topology.spaces[1].desktopNumber, std::nullopt);
    EXPECT_EQ(topology.spaces[2].desktopNumber, std::optional<std::int64_t>(2));
    EXPECT_EQ(topology.spaces[3].desktopNumber, std::optional<std::int64_t>(3));
}

TEST_F(ClientFixture, AnInventoryListsEveryDesktopAndQueriesOnce) {
    auto& server = *loader.server;
    server.displays = json::array({{{"Spaces", {desktop(11), desktop(12)}}, {"Current Space", desktop(11)}}});
    // Holds an empty entry and a number above 32 bits whose low half equals 5. Neither adds an id
    // to the query below.
    server.listed[11] = std::vector<std::optional<std::uint64_t>>{5, 9, std::nullopt, (1ULL << 32) + 5};
    server.listed[12] = std::vector<std::optional<std::uint64_t>>{5, 8};
    // Window 8 vanished between the listing and the query.
    server.rows = {row(9, 100, "Nine"), row(5, 100)};
    auto tracked = client();
    const auto inventory = tracked.inventory();
    ASSERT_EQ(server.queries.size(), 1u);
    // The lists of both desktops are merged into one query: window 5 is on both and is asked for
    // once, and its desktops are then joined in the result.
    EXPECT_EQ(server.queries[0], (std::vector<std::uint32_t>{5, 8, 9}));
    ASSERT_EQ(inventory.windows.size(), 2u);
    EXPECT_EQ(inventory.windows[0].windowID, 5u);
    EXPECT_EQ(inventory.windows[0].spaceIDs, (std::set<std::uint64_t>{11, 12}));
    EXPECT_EQ(inventory.windows[0].title, "");
    EXPECT_EQ(inventory.windows[1].title, "Nine");
    // Window 8 was listed but had no row, so it is reported as missing and not as an error.
    EXPECT_EQ(inventory.missingWindowIDs, std::set<std::uint32_t>{8});
    EXPECT_EQ(inventory.currentSpaceIDs, std::set<std::uint64_t>{11});

    // A listing that fails for one desktop fails the whole inventory, so a partial result is never
    // passed off as complete.
    server.listed[12] = std::nullopt;
    EXPECT_EQ(errorOf([&] { tracked.inventory(); }), WindowServerClientError::inventoryFailed());
    // Desktop 12 is no longer in the topology, so its failing listing plays no part; this time the
    // reason is that no current desktop is given.
    server.displays = json::array({{{"Spaces", {desktop(11)}}}});
    EXPECT_EQ(errorOf([&] { tracked.inventory(); }), WindowServerClientError::inventoryFailed());
    server.displays = std::nullopt;
    EXPECT_EQ(errorOf([&] { tracked.inventory(); }), WindowServerClientError::inventoryFailed());
}

TEST_F(ClientFixture, QueriesKeepRequestOrderAndRejectOneWindowForTwoProcesses) {
    auto& server = *loader.server;
    // Two rows for window 5 from the same process are allowed, and the later one wins, hence the
    // title "new" below.
    server.rows = {row(5, 100, "old"), row(5, 100, "new"), row(6, 100)};
    // A negative size is turned positive while the origin stays: -10 by -20 at 1,2 becomes 10 by
    // 20 at 1,2.
    server.rows[2].bounds = {1, 2, -10, -20};
    auto tracked = client();
    // Results follow the request, so 6 comes first and the repeated 5 appears twice; 404 has no
    // row and is dropped, leaving three.
    const auto windows = tracked.query({6, 5, 5, 404});
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].frame, (WindowFrame{1, 2, 10, 20}));
    EXPECT_EQ(windows[1].title, "new");
    EXPECT_EQ(windows[2].title, "new");

    // The same window now has rows for processes 100 and 200. Picking either could attach the
    // window to the wrong process, so the query throws.
    server.rows.push_back(row(5, 200));
    EXPECT_EQ(errorOf([&] { tracked.query({5}); }), WindowServerClientError::conflictingWindowIdentity(5));
    server.queryReturnsNull = true;
    EXPECT_EQ(errorOf([&] { tracked.query({5}); }), WindowServerClientError::queryFailed());
}

TEST(WindowServerEventDecodingTests, PayloadsAreCheckedBeforeTheyAreRead) {
    const auto profile = WindowServerEventProfile::profile(15);
    const Date at{1700000000};
    const std::uint32_t window = 1234;
    const std::uint32_t zero = 0;
    // The payload is 12 packed bytes: the 8-byte desktop id at offset 0 and the 4-byte window id
    // at offset 8. It is filled with memcpy because a struct with these two fields would normally
    // be padded to 16.
    unsigned char membership[12];
    const std::uint64_t space = 5;
    const std::uint32_t member = 77;
    std::memcpy(membership, &space, 8);
    std::memcpy(membership + 8, &member, 4);
    unsigned char membershipWithoutSpace[12] = {};
    std::memcpy(membershipWithoutSpace + 8, &member, 4);

    struct Case {
        std::uint32_t rawKind;
        const void* data;
        std::ptrdiff_t length;
        std::optional<WindowServerEvent> expected;
    };
    using K = WindowServerEvent::Kind;
    // The rejected cases cover a null pointer despite a length of 4, payloads one byte short, a
    // zero window id, a zero desktop id, and 805, which the profile does not know. 1401 carries no
    // window, so it is accepted with no data at all.
    const std::vector<Case> cases = {
        {808, &window, 4, WindowServerEvent{K::windowFocused, 1234, std::nullopt, at, 3}},
        {811, nullptr, 4, std::nullopt},
        {811, &window, 3, std::nullopt},
        {811, &zero, 4, std::nullopt},
        {1325, membership, 12, WindowServerEvent{K::windowAddedToSpace, 77, 5, at, 3}},
        {1325, membership, 11, std::nullopt},
        {1325, membershipWithoutSpace, 12, std::nullopt},
        {1401, nullptr, 0, WindowServerEvent{K::activeSpaceChanged, 0, std::nullopt, at, 3}},
        {805, &window, 4, std::nullopt},
    };
    for (const auto& testCase : cases) {
        // The date and the uptime of 3 are handed in and must come back unchanged in the decoded
        // event.
        EXPECT_EQ(profile.decode(testCase.rawKind, testCase.data, testCase.length, at, 3), testCase.expected)
            << testCase.rawKind << " length " << testCase.length;
    }
}

TEST_F(ClientFixture, TheBridgeDropsWhatArrivesWithoutAHandlerAndNeverCallsItUnderItsLock) {
    auto& bridge = WindowServerCallbackBridge::shared();
    const std::uint32_t window = 42;
    std::vector<WindowServerEvent> seen;
    // No handler is installed yet, so this event is dropped and not kept for later; the count of
    // two further down does not include it.
    windowServerNotificationCallback(808, &window, 4, nullptr, 1);
    bridge.insertRegistered(808);
    bridge.install(WindowServerEventProfile::profile(15),
                   [&](const WindowServerEvent& event) {
                       seen.push_back(event);
                       // Calling back into the bridge from the handler must not deadlock.
                       bridge.insertRegistered(900);
                       // The size check lets only the first event dispatch another; without it the
                       // handler would call itself without end. One notification therefore yields
                       // two seen events.
                       if (seen.size() == 1) bridge.dispatch(808, &window, 4);
                   },
                   clock);
    // Moved after the install, so the stamps checked below must have been taken when the event
    // arrived.
    clock.advance(2);
    windowServerNotificationCallback(808, &window, 4, nullptr, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].arrivedAt, clock.date());
    EXPECT_EQ(seen[0].arrivedAtUptime, clock.now());
    bridge.uninstall();
    windowServerNotificationCallback(808, &window, 4, nullptr, 1);
    EXPECT_EQ(seen.size(), 2u);
    // Uninstalling removes the handler but keeps the registered numbers, including 900, which was
    // added from inside the handler.
    EXPECT_EQ(bridge.registeredRawKinds(), (std::set<std::uint32_t>{808, 900}));
}

namespace {

// Keeps an ordered log of panel calls and a set of the panels still open. Closing is not logged;
// tests check the open set instead to see that a run leaves no panel behind.
class RecordingPanels final : public ProbePanelInterface {
public:
    std::vector<std::string> calls;
    std::set<ProbePanelID> open;
    // Ids are not reused, so a restarted probe gets new panels and with them new window numbers.
    ProbePanelID next = 1;
    ProbePanelID createPanel(const ProbePanelOptions& options) override {
        EXPECT_EQ(options.title, "Vindrel Window Event Probe");
        // Far off screen and 2 by 2 points, so the panel is not seen by the user.
        EXPECT_EQ(options.contentRect, (WindowFrame{-20000, -20000, 2, 2}));
        open.insert(next);
        calls.push_back("create " + std::to_string(next));
        return next++;
    }
    // Ties panel and window id together: panel 1 is window 501 and panel 2 is window 502, the
    // numbers the tests use in their events.
    std::uint32_t windowNumber(ProbePanelID panel) override { return static_cast<std::uint32_t>(500 + panel); }
    void orderFrontRegardless(ProbePanelID panel) override { calls.push_back("front " + std::to_string(panel)); }
    void setFrameOrigin(ProbePanelID panel, double x, double y) override {
        calls.push_back("origin " + std::to_string(panel) + " " + std::to_string(static_cast<int>(x)) + "," +
                        std::to_string(static_cast<int>(y)));
    }
    void setContentSize(ProbePanelID panel, double width, double height) override {
        calls.push_back("size " + std::to_string(panel) + " " + std::to_string(static_cast<int>(width)) + "x" +
                        std::to_string(static_cast<int>(height)));
    }
    void orderOut(ProbePanelID panel) override { calls.push_back("out " + std::to_string(panel)); }
    void close(ProbePanelID panel) override { open.erase(panel); }
};

struct ProbeFixture : ClientFixture {
    ManualExecutor executor;
    RecordingPanels panels;
    std::shared_ptr<WindowServerEventCompatibilityProbe> probe =
        WindowServerEventCompatibilityProbe::create(panels, executor);
    std::vector<std::optional<WindowServerEventCompatibilityProbe::Failure>> results;

    void startProbe(WindowServerProviding& provider) {
        // The 1 is the timeout in seconds. An empty entry in results means the run succeeded;
        // otherwise the entry holds the failure.
        probe->start(provider, 1, [this](const auto& result) { results.push_back(result); });
    }
    static WindowServerEvent event(WindowServerEvent::Kind kind, std::uint32_t windowID) {
        return WindowServerEvent{kind, windowID, std::nullopt, Date{0}, 0};
    }
};

}  // namespace

TEST_F(ProbeFixture, TheThreeEventsOfThePanelCompleteTheRunInAnyOrder) {
    auto tracked = client();
    startProbe(tracked);
    // The second panel is moved by 10 in both directions, from -20000 to -19990, and grows from
    // 2x2 to 3x3, so that it causes both a move and a resize.
    EXPECT_EQ(panels.calls, (std::vector<std::string>{"create 1", "create 2", "front 2", "origin 2 -19990,-19990",
                                                      "size 2 3x3"}));
    // The subscription passes from the first panel's window to the second's, each time naming one
    // window.
    EXPECT_EQ(loader.server->subscriptions,
              (std::vector<std::optional<std::vector<std::uint32_t>>>{std::vector<std::uint32_t>{501},
                                                                      std::vector<std::uint32_t>{502}}));
    using K = WindowServerEvent::Kind;
    // The event belongs to the run and is consumed, but creating the first panel does not count
    // towards completion. Window 9 is foreign, so its event is left to others.
    EXPECT_TRUE(probe->consume(event(K::windowCreated, 501)));
    EXPECT_FALSE(probe->consume(event(K::windowCreated, 9)));
    EXPECT_TRUE(probe->consume(event(K::windowResized, 502)));
    EXPECT_TRUE(probe->consume(event(K::windowMoved, 502)));
    // Move and resize have been seen, but the creation of 502 is still missing; the next event
    // supplies it and ends the run at once, without waiting for the timeout.
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(probe->consume(event(K::windowCreated, 502)));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::nullopt);
    EXPECT_TRUE(panels.open.empty());
    // Nothing is left to time out, and later events belong to no run.
    executor.advance(5);
    EXPECT_EQ(results.size(), 1u);
    EXPECT_FALSE(probe->consume(event(K::windowMoved, 502)));
}

TEST_F(ProbeFixture, ATimeoutNamesTheMissingEventsAndARestartDropsTheFirstRun) {
    auto tracked = client();
    using K = WindowServerEvent::Kind;
    using Failure = WindowServerEventCompatibilityProbe::Failure;
    startProbe(tracked);
    probe->consume(event(K::windowMoved, 502));
    probe->consume(event(K::windowResized, 502));
    // Reaches the timeout exactly with two of the three events seen, so the failure names just the
    // third.
    executor.advance(1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (Failure{WindowEngineUnavailableReason::eventProbeFailed, "missing-events-windowCreated"}));
    EXPECT_TRUE(panels.open.empty());

    results.clear();
    startProbe(tracked);
    executor.advance(0.5);
    // Restarts at 0.5 s. The first run would have timed out at 1.0 s, but at 1.1 s nothing has
    // been reported; the second run times out at 1.5 s, and that is the single result.
    startProbe(tracked);
    executor.advance(0.6);
    EXPECT_TRUE(results.empty());
    executor.advance(0.4);
    ASSERT_EQ(results.size(), 1u);
    // No event was consumed in this run, so the three names are listed, joined by commas in a
    // fixed order.
    EXPECT_EQ(results[0]->detail, "missing-events-windowCreated,windowMoved,windowResized");

    results.clear();
    loader.server->subscriptionStatus = -1;
    // A refused subscription is reported from within start, before any time passes. The detail
    // includes the client error's own description, and neither a panel nor a timer is left over.
    startProbe(tracked);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], (Failure{WindowEngineUnavailableReason::subscriptionFailed,
                                   "compatibility-probe-subscribe-subscriptionFailed(-1)"}));
    EXPECT_TRUE(panels.open.empty());
    EXPECT_EQ(executor.pendingCount(), 0u);
}
