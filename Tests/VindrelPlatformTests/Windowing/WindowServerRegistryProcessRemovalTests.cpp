/*
 * Checks that the coordinator drops windows of a process instance that has ended while it keeps
 * those of a running one, even when both share a pid. The tests plant a window of an earlier
 * instance directly in the registry, ask for removal by window identity or by application, and
 * then look at the window list, the activation request aimed at the window and the client's
 * subscriptions. A last test covers which application activations are recorded as frontmost.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "VindrelPlatformTests/Support/RegistryCoordinatorHarness.hpp"

using namespace vindrel;
using test_support::CountingClient;
using test_support::RegistryCoordinatorHarness;

namespace {

constexpr std::int32_t editor = RegistryCoordinatorHarness::editor;
constexpr std::int32_t viewer = RegistryCoordinatorHarness::viewer;

// A window of an earlier process that had the editor's pid, as the registry may still hold it.
WindowItem addStaleWindow(RegistryCoordinatorHarness& harness, std::int64_t number) {
    WindowRegistryEvent::WindowUpsert stale;
    // The remainder plus 10 has two digits for a non-negative number, which completes the
    // twelve-digit last group: 777 % 90 + 10 = 67. Numbers that are 90 apart would share a node.
    stale.seed.nodeID = WindowNodeID{Uuid::parse("00000000-0000-4000-8000-0000000000" + std::to_string(number % 90 + 10)).value()};
    // Bundle and pid are the running editor's; the early launch date is what makes this a
    // different instance.
    stale.seed.processInstanceID = {"org.example.Editor", editor, Date::fromSecondsSince1970(1000), std::nullopt};
    stale.seed.nativeWindowNumber = number;
    stale.seed.applicationName = "Editor";
    stale.seed.title = "Old";
    stale.seed.observedAt = harness.world.clock().date();
    harness.coordinator->apply(stale, true);
    WindowItem item;
    // Repeats the seed's node, instance and number, so that a removal or request made with this
    // item finds the planted window.
    item.identity.nodeID = stale.seed.nodeID;
    item.identity.processInstanceID = stale.seed.processInstanceID;
    item.identity.bundleIdentifier = "org.example.Editor";
    item.identity.processIdentifier = editor;
    item.identity.windowNumber = number;
    return item;
}

}  // namespace

TEST(WindowServerRegistryProcessRemoval, OnlyAnInstanceThatNoLongerRunsIsRemoved) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    harness.startReady();
    const WindowItem stale = addStaleWindow(harness, 777);
    ASSERT_EQ(harness.windowCount(), 2u);

    // The running instance stays whatever the caller says.
    EXPECT_FALSE(harness.coordinator->removeUnavailableProcess(harness.item(draft).identity));
    EXPECT_EQ(harness.windowCount(), 2u);
    // Without an instance there is no telling an ended process from the running one with the same
    // pid, so the call must refuse.
    WindowIdentity withoutInstance = stale.identity;
    withoutInstance.processInstanceID.reset();
    EXPECT_FALSE(harness.coordinator->removeUnavailableProcess(withoutInstance));

    // The stale one goes, and the current request targeting it is cancelled as closed.
    auto request = harness.requests->begin(stale);
    // Counted just before the removal, so the check below shows that it sent exactly one new
    // subscription request.
    const auto subscriptions = harness.clients.back()->subscriptions.size();
    EXPECT_TRUE(harness.coordinator->removeUnavailableProcess(stale.identity));
    EXPECT_EQ(harness.windowCount(), 1u);
    EXPECT_TRUE(harness.lists(draft));
    EXPECT_EQ(request->cancellationReason(), WindowActivationCancellationReason::targetClosed);
    EXPECT_EQ(harness.clients.back()->subscriptions.size(), subscriptions + 1);
    // Already gone: nothing changes.
    EXPECT_FALSE(harness.coordinator->removeUnavailableProcess(stale.identity));
}

// Removal by application starts from a pid alone, which matches the draft and the stale window. Of
// three windows the draft and the photo stay.
TEST(WindowServerRegistryProcessRemoval, OfTwoInstancesOfOnePidOnlyTheStaleOneGoes) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    harness.open(viewer, "Photo");
    harness.startReady();
    const WindowItem stale = addStaleWindow(harness, 777);
    auto request = harness.requests->begin(stale);
    ApplicationRecord application;
    // No launch date or bundle identifier is filled in, so the record itself does not say which
    // instance is meant.
    application.processIdentifier = editor;
    EXPECT_TRUE(harness.coordinator->removeUnavailableApplication(application));
    EXPECT_EQ(harness.windowCount(), 2u);
    EXPECT_TRUE(harness.lists(draft));
    EXPECT_FALSE(harness.lists(777));
    EXPECT_EQ(request->cancellationReason(), WindowActivationCancellationReason::targetClosed);
    // Nothing stale left.
    EXPECT_FALSE(harness.coordinator->removeUnavailableApplication(application));
}

TEST(WindowServerRegistryProcessRemoval, WhileWaitingToRetryTheSubscriptionsAreLeftAlone) {
    RegistryCoordinatorHarness harness;
    const auto error = WindowServerClientError::notificationRegistrationFailed(815, -1);
    harness.prepareClient = [error](CountingClient& client) { client.startError = error; };
    harness.coordinator->beginInitialization("startup");
    // The first start fails at once and the retry is due at 0.2 s, so 0.1 s lies inside the wait.
    harness.advance(0.1);
    ASSERT_EQ(harness.lifecycle(), "waitingToRetry");
    const WindowItem stale = addStaleWindow(harness, 778);
    ASSERT_TRUE(harness.lists(778));
    const auto subscriptions = harness.clients.back()->subscriptions.size();
    EXPECT_TRUE(harness.coordinator->removeUnavailableProcess(stale.identity));
    EXPECT_FALSE(harness.lists(778));
    // The window goes, but no request is sent to a client that failed to start.
    EXPECT_EQ(harness.clients.back()->subscriptions.size(), subscriptions);
}

// An activation notice is checked against the application the desktop shows in front, so a late or
// empty notice cannot overwrite the recorded pid.
TEST(WindowServerRegistryProcessRemoval, OnlyTheFrontmostApplicationsActivationIsRecorded) {
    RegistryCoordinatorHarness harness;
    const auto draft = harness.open(editor, "Draft");
    const auto photo = harness.open(viewer, "Photo");
    harness.desktop.focus(draft);
    harness.startReady();
    ASSERT_EQ(harness.store->state().currentFrontmostProcessIdentifier(), editor);

    RunningApplicationInfo viewerApp;
    viewerApp.processIdentifier = viewer;
    harness.coordinator->applicationActivated(std::nullopt);
    harness.coordinator->applicationActivated(viewerApp);  // the editor is still in front
    EXPECT_EQ(harness.store->state().currentFrontmostProcessIdentifier(), editor);

    // The same notice as before is now accepted, because the desktop agrees with it.
    harness.desktop.focus(photo);
    harness.coordinator->applicationActivated(viewerApp);
    EXPECT_EQ(harness.store->state().currentFrontmostProcessIdentifier(), viewer);
}
