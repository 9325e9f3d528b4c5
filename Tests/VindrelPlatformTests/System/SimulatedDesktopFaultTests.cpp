/*
 * Checks that faults planted in the simulated desktop come out through the system interfaces as
 * asked: errors, wrong values, slow or hanging calls, missing names, disturbed notifications, and
 * windows, owners or processes that change between calls. The fixture launches one process with
 * one window and records the raw window server events for it. A test then plants a fault, makes
 * calls or moves the window, and settles or advances the clock before it compares.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelCore/Support/Task.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

using Answer = std::optional<AXError>;

// Reads a window's title the way the registry does: on an executor, after the 0.2 s messaging timeout.
Task<Answer> readTitle(RegistryBlockingAXExecutor* executor, std::shared_ptr<AccessibilityInterface> ax, AXElement element) {
    // A named work value: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    std::function<AXError(RegistryAXCancellation&)> work = [ax, element](RegistryAXCancellation&) {
        // Set right before the read on the same element; this is the limit that the latency test
        // measures against.
        ax->setMessagingTimeout(element, 0.2f);
        return ax->copyAttributeValue(element, "AXTitle").error;
    };
    auto error = co_await executor->run(element.processIdentifier, work);
    co_return error;
}

// The window stays 0 when the data is null and also when it is too short to hold a number, so the
// null flag and the length are kept to tell the two apart.
struct RawEvent {
    std::uint32_t number;
    bool nullData;
    std::ptrdiff_t length;
    std::uint32_t window;
    bool operator==(const RawEvent&) const = default;
};

struct SimulatedDesktopFaultTests : ::testing::Test {
    SimulatedWorld world;
    std::int32_t pid = 0;
    std::uint32_t window = 0;
    std::shared_ptr<WindowServerInterface> server;
    std::vector<RawEvent> events;

    void SetUp() override {
        SimulatedDesktop::Process process;
        process.pid = 300;
        process.bundleIdentifier = "app.notes";
        process.localizedName = "Notes";
        pid = world.desktop().launch(process);
        SimulatedDesktop::Window draft;
        draft.pid = pid;
        draft.title = "Draft";
        window = world.desktop().openWindow(draft);
        server = world.interfaces().windowServerLoader->load().interface;
        // The number is copied out only when four bytes are present, so a shortened payload is
        // recorded without reading past its end.
        server->setNotificationSink([this](std::uint32_t number, const void* data, std::ptrdiff_t length, std::uint32_t) {
            std::uint32_t id = 0;
            if (data && length >= 4) std::memcpy(&id, data, 4);
            events.push_back({number, data == nullptr, length, id});
        });
        // In the tests below 806 stands for a move and 807 for a resize.
        for (std::uint32_t number : {804u, 806u, 807u, 811u}) server->registerConnectionNotifyProc(server->mainConnectionID(), number);
        server->requestNotificationsForWindows(server->mainConnectionID(), &window, 1);
        // Delivers whatever the setup itself queued, so it cannot land among the events of a test.
        world.settle();
    }

    TaskHandle<Answer> startTitleRead() {
        auto handle = spawn(world.executor(), readTitle(&world.axExecutor("Vindrel.AXMetadata"), world.interfaces().accessibility,
                                                        AXElement{pid, window}));
        // Gets the read under way, so its latency or hang has begun before the test moves the
        // clock.
        world.settle();
        return handle;
    }
};

}  // namespace

TEST_F(SimulatedDesktopFaultTests, ErrorsAndWrongTypedValuesReplaceOneCallsAnswer) {
    auto ax = world.interfaces().accessibility;
    // Used up by one call, so the first read fails and the second gets the real title.
    world.desktop().addFault({.call = "copyAttributeValue", .argument = "AXTitle", .error = AXErrorCode::cannotComplete, .times = 1});
    EXPECT_EQ(ax->copyAttributeValue({pid, window}, "AXTitle").error, AXErrorCode::cannotComplete);
    EXPECT_EQ(ax->copyAttributeValue({pid, window}, "AXTitle").value, AXValue{std::string("Draft")});

    // No error is given, so the call reports success while handing back a string for an attribute
    // that normally holds a boolean.
    world.desktop().addFault({.call = "copyAttributeValue", .argument = "AXMinimized", .value = AXValue{std::string("yes")}});
    const auto read = ax->copyAttributeValue({pid, window}, "AXMinimized");
    EXPECT_EQ(read.error, AXErrorCode::success);
    EXPECT_EQ(read.value, AXValue{std::string("yes")});
    // The fault applies to its own attribute only.
    EXPECT_EQ(ax->copyAttributeValue({pid, window}, "AXModal").value, AXValue{false});
}

TEST_F(SimulatedDesktopFaultTests, LatencyPastTheMessagingTimeoutFailsAtTheTimeout) {
    world.desktop().addFault({.call = "copyAttributeValue", .argument = "AXTitle", .latency = 0.5});
    auto handle = startTitleRead();
    // The two steps land on either side of the 0.2 s limit: 0.19 s is just short of it, and 0.02 s
    // more makes 0.21 s.
    world.advance(0.19);
    EXPECT_FALSE(handle.isFinished());
    // Done at the 0.2 s timeout, long before the 0.5 s the application would have taken.
    world.advance(0.02);
    ASSERT_TRUE(handle.isFinished());
    // The outer optional tells whether the task has a value, the inner one is the answer of the
    // read.
    EXPECT_EQ(handle.value(), std::optional<Answer>(AXErrorCode::cannotComplete));

    // Within the timeout the latency is paid and the answer is the real one.
    world.desktop().clearFaults();
    world.desktop().addFault({.call = "copyAttributeValue", .argument = "AXTitle", .latency = 0.05});
    auto quick = startTitleRead();
    world.advance(0.05);
    EXPECT_EQ(quick.value(), std::optional<Answer>(AXErrorCode::success));
}

TEST_F(SimulatedDesktopFaultTests, AHangEndsOnlyWhenCancelled) {
    world.desktop().addFault({.call = "copyAttributeValue", .argument = "AXTitle", .hang = true});
    auto handle = startTitleRead();
    // Thirty seconds is far beyond the 0.2 s timeout, so a read still unfinished shows that a hang
    // is not ended by it.
    world.advance(30);
    EXPECT_FALSE(handle.isFinished());
    EXPECT_EQ(world.axExecutor("Vindrel.AXMetadata").runningCount(), 1u);
    handle.cancel();
    world.settle();
    EXPECT_TRUE(handle.isFinished());
    // The cancelled read must also leave the executor, not just end its task, or it would still be
    // counted here.
    EXPECT_EQ(world.axExecutor("Vindrel.AXMetadata").unfinishedCount(), 0u);
}

TEST_F(SimulatedDesktopFaultTests, MissingNamesComeFromTheLoaders) {
    world.desktop().setWindowServerMissingNames({"SkyLight"});
    world.desktop().setSystemMajorVersion(16);
    auto load = world.interfaces().windowServerLoader->load();
    EXPECT_FALSE(load.interface);
    EXPECT_EQ(load.missingNames, std::vector<std::string>{"SkyLight"});
    EXPECT_EQ(load.systemMajorVersion, 16);
    // Version 16 is not in this set. The version and the set are both reported even though no
    // interface came back.
    EXPECT_EQ(load.versionsWithProvenEvents, (std::set<int>{14, 15, 26}));

    world.desktop().setFrontProcessAvailable(false);
    EXPECT_FALSE(world.interfaces().frontProcessLoader->load());
    world.desktop().addFault({.call = "windowNumberFunction"});
    EXPECT_FALSE(world.interfaces().accessibility->windowNumberFunction().has_value());
}

TEST_F(SimulatedDesktopFaultTests, NotificationsLateDroppedDuplicatedReorderedOrMalformed) {
    using Kind = SimulatedNotificationFault::Kind;
    auto& desktop = world.desktop();
    desktop.addNotificationFault({.kind = Kind::dropped, .notification = 806u, .times = 1});
    desktop.addNotificationFault({.kind = Kind::duplicated, .notification = 807u, .times = 1});
    desktop.move(window, {0, 0, 400, 300});      // moved (dropped)
    desktop.move(window, {0, 0, 500, 300});      // resized (twice)
    world.settle();
    // The dropped move leaves no trace, and the single resize from 400 to 500 wide shows up twice.
    EXPECT_EQ(events, (std::vector<RawEvent>{{807, false, 4, window}, {807, false, 4, window}}));

    events.clear();
    // The first move changes only x, from 0 to 10, and its notification is held for 0.3 s. The
    // second changes only the width, and its notification overtakes the first.
    desktop.addNotificationFault({.kind = Kind::late, .notification = 806u, .delay = 0.3, .times = 1});
    desktop.move(window, {10, 0, 500, 300});
    desktop.move(window, {10, 0, 600, 300});
    world.settle();
    EXPECT_EQ(events, (std::vector<RawEvent>{{807, false, 4, window}}));
    world.advance(0.3);
    EXPECT_EQ(events.back(), (RawEvent{806, false, 4, window}));

    events.clear();
    // Here the move's notification changes places with the resize after it, and both arrive
    // without the clock moving.
    desktop.addNotificationFault({.kind = Kind::reordered, .notification = 806u, .times = 1});
    desktop.move(window, {20, 0, 600, 300});
    desktop.move(window, {20, 0, 700, 300});
    world.settle();
    EXPECT_EQ(events, (std::vector<RawEvent>{{807, false, 4, window}, {806, false, 4, window}}));

    events.clear();
    desktop.addNotificationFault({.kind = Kind::malformed, .notification = 806u, .times = 1});
    desktop.move(window, {30, 0, 700, 300});
    world.settle();
    ASSERT_EQ(events.size(), 1u);
    // One byte short of a window number, so the sink leaves the window at 0 and only the length is
    // checked.
    EXPECT_EQ(events[0].length, 3);
}

TEST_F(SimulatedDesktopFaultTests, AWindowGoneBeforeItsQueryIsListedButNotReturned) {
    const auto connection = server->mainConnectionID();
    // Strikes when the query is made, so the listing before it still shows the window.
    world.desktop().addFault({.call = "queryWindows", .element = window, .destroysWindow = true, .times = 1});
    auto listed = server->copyWindowsWithOptionsAndTags(connection, 0, {1, 2, 3, 4}, 7, 0, 0);
    ASSERT_TRUE(listed.has_value());
    EXPECT_EQ(*listed, (std::vector<std::optional<std::uint64_t>>{window}));
    auto rows = server->queryWindows(connection, {window});
    // The query itself succeeds and answers no rows, which is different from a failed query that
    // has no value.
    ASSERT_TRUE(rows.has_value());
    EXPECT_TRUE(rows->empty());
    EXPECT_FALSE(world.desktop().hasWindow(window));
}

TEST_F(SimulatedDesktopFaultTests, OwnerChangesBetweenReadsAndRefusedOrLateActivations) {
    auto front = world.interfaces().frontProcessLoader->load();
    ASSERT_TRUE(front);
    const auto connection = front->mainConnectionID();
    const auto first = front->getWindowOwner(connection, window);
    // The first owner is read before this fault exists, so the second read is the one that sees
    // the process change from 300 to 301.
    world.desktop().addFault({.call = "getWindowOwner", .element = window, .newOwner = 301, .times = 1});
    const auto second = front->getWindowOwner(connection, window);
    EXPECT_NE(first.value, second.value);

    auto workspace = world.interfaces().workspace;
    world.desktop().addFault({.call = "activate", .processIdentifier = pid, .error = -1, .times = 1});
    EXPECT_FALSE(workspace->activate(pid, false));
    EXPECT_NE(world.desktop().frontmostProcess(), pid);

    std::vector<std::int32_t> activated;
    workspace->addObserver(WorkspaceNotice::didActivateApplication, [&](const std::optional<RunningApplicationInfo>& app) {
        if (app) activated.push_back(app->processIdentifier);
    });
    // The call answers true at once, while the notice and the change of front process follow 0.2 s
    // later, so true means only that the request was accepted.
    world.desktop().addFault({.call = "activate", .processIdentifier = pid, .latency = 0.2, .times = 1});
    EXPECT_TRUE(workspace->activate(pid, false));
    world.settle();
    EXPECT_TRUE(activated.empty());
    world.advance(0.2);
    EXPECT_EQ(activated, std::vector<std::int32_t>{pid});
    EXPECT_EQ(world.desktop().frontmostProcess(), pid);
}

TEST_F(SimulatedDesktopFaultTests, PidReuseGivesANewLaunchDateAndEveryCallIsLogged) {
    auto workspace = world.interfaces().workspace;
    const auto before = workspace->runningApplication(pid)->launchDate;
    world.desktop().terminate(pid);
    EXPECT_FALSE(workspace->runningApplication(pid).has_value());
    SimulatedDesktop::Process again;
    // The pid and bundle identifier are the same as before, and the test does not advance the
    // clock, so the desktop itself has to give the new process a different launch date.
    again.pid = pid;
    again.bundleIdentifier = "app.notes";
    world.desktop().launch(again);
    const auto after = workspace->runningApplication(pid)->launchDate;
    EXPECT_NE(before, after);
    // Drops the calls made so far, since the comparison below is against the whole log.
    world.desktop().clearLog();
    workspace->runningApplications();
    world.interfaces().accessibility->copyAttributeValue(AXElement::application(pid), "AXWindows");
    // An application element is logged as element 0 beside its pid, here 300 from the setup.
    EXPECT_EQ(world.log(), (std::vector<std::string>{"runningApplications",
                                                     "copyAttributeValue pid=300 element=0 AXWindows"}));
}
