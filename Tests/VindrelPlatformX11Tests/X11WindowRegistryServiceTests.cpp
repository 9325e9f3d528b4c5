/*
 * Runs a window registry service against real X clients and a window manager, and checks that its
 * snapshot agrees with what those clients do. Each test opens its windows, waits until they are
 * managed, starts the service, and then waits for it to be ready and to list them. From there a
 * client or a pager message changes something, and the test pumps the driver's loop until the
 * snapshot shows the effect. Activation takes the same path, with its task spawned on that loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11DesktopDriver.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// Adds a service on a temporary folder to the driver fixture. Tests call startService themselves,
// after opening windows, so the service has to find windows that existed before it.
class X11WindowRegistryServiceTests : public X11DesktopDriverTest {
protected:
    // The order matters: stop the service, let the loop run briefly so work already queued can
    // finish while the service still exists, release it, and only then tear down the base fixture.
    // The null checks cover a test that ended before the driver or the service was made.
    void TearDown() override {
        if (service) service->stop();
        if (driver) driver->loop().runFor(0.05);
        service.reset();
        X11DesktopDriverTest::TearDown();
    }

    bool lists(std::uint32_t window) const { return item(window).has_value(); }

    void startService() {
        service = driver->makeRegistryService(folder / "support");
        service->start();
    }
    // Looks the window up in the service's listing and gives nothing when it is not there. It
    // dereferences the service, so startService must have run.
    std::optional<WindowItem> item(std::uint32_t window) const { return X11DesktopDriver::listedItem(*service, window); }
    // Waits, on the main loop, until the snapshot shows what the clients did.
    bool shows(const std::function<bool()>& condition) { return driver->loop().runUntil(condition, 10.0); }

    // Declared before the service, so the folder is destroyed after it.
    TemporaryDirectory folder;
    std::shared_ptr<WindowRegistryService> service;
};

}  // namespace

TEST_F(X11WindowRegistryServiceTests, AStartedServiceListsATestClientsWindow) {
    const auto pid = driver->launchApplication("Registry");
    const auto window = driver->openWindow(pid, "Registry Document");
    ASSERT_TRUE(driver->managed(window));
    startService();

    // Readiness and the listing are awaited together, since a started service need not have seen
    // the window yet.
    ASSERT_TRUE(driver->loop().runUntil([&] { return service->windowEngineStatus().isReady() && lists(window); }, 10.0))
        << "engine " << service->reconciliationCoordinator().lifecycleState().description();
    const auto windows = service->currentSnapshot().windows;
    const auto found = std::find_if(windows.begin(), windows.end(), [window](const WindowItem& item) {
        return item.identity.windowNumber == static_cast<std::int64_t>(window);
    });
    // Dereferencing is sound because the wait above ended with the window listed and the loop has
    // not run since.
    EXPECT_EQ(found->identity.processIdentifier, pid);
    EXPECT_EQ(found->title, "Registry Document");

    // The activity file is looked for only after stop, and in the support folder that startService
    // passed in.
    service->stop();
    EXPECT_TRUE(std::filesystem::exists(folder / "support" / "window-activity.json"));
}

TEST_F(X11WindowRegistryServiceTests, TheSnapshotFollowsTheClientsThroughTheirWholeLives) {
    const auto pid = driver->launchApplication("Lives");
    const auto first = driver->openWindow(pid, "First");
    ASSERT_TRUE(driver->managed(first));
    startService();
    ASSERT_TRUE(shows([&] { return service->windowEngineStatus().isReady() && lists(first); }))
        << "engine " << service->reconciliationCoordinator().lifecycleState().description();

    // Opened after the start: seen without a restart.
    const auto second = driver->openWindow(pid, "Second");
    ASSERT_TRUE(driver->managed(second));
    EXPECT_TRUE(shows([&] { return lists(second); }));

    // The window is looked up afresh on each pass, because an item is a copy that would keep the
    // old title.
    driver->retitle(second, "Second, renamed");
    EXPECT_TRUE(shows([&] { const auto found = item(second); return found && found->title == "Second, renamed"; }));

    // Moved to the third desktop as a pager does it; desktops count from 1 in the snapshot's spaces.
    X11TestConnection pager(display());
    // The first 2 is the zero-based desktop index, hence space 3 below; the second is the source
    // indication that marks a pager's request.
    pager.sendRootMessage(second, "_NET_WM_DESKTOP", {2, 2});
    EXPECT_TRUE(shows([&] {
        const auto found = item(second);
        return found && found->spaceIDs == std::set<std::uint64_t>{3} && !found->isOnCurrentSpace;
    }));

    driver->closeWindow(first);
    EXPECT_TRUE(shows([&] { return !lists(first); }));
    // The surviving window shows that one window was removed, not the whole list emptied or the
    // application dropped.
    EXPECT_TRUE(lists(second));

    // A crash says no goodbye: the server's destruction of the client's windows is all there is.
    const auto other = driver->launchApplication("Doomed");
    const auto doomed = driver->openWindow(other, "Doomed");
    ASSERT_TRUE(driver->managed(doomed));
    ASSERT_TRUE(shows([&] { return lists(doomed); }));
    driver->client(other).crash();
    EXPECT_TRUE(shows([&] { return !lists(doomed); }));
    EXPECT_TRUE(lists(second));
}

TEST_F(X11WindowRegistryServiceTests, ActivatingAWindowOnAnotherDesktopSwitchesThereAndFocusesExactlyIt) {
    X11TestConnection x(display());
    // A missing property gives 0xFFFFFFFF, which cannot be mistaken for desktop 0 or 1 in the
    // comparisons below.
    const auto currentDesktop = [&] {
        const auto values = x.values(x.root(), "_NET_CURRENT_DESKTOP");
        return values.empty() ? 0xFFFFFFFFu : values.front();
    };
    ASSERT_EQ(currentDesktop(), 0u);
    const auto pid = driver->launchApplication("Away");
    // Desktop 1 is the second one, counted from zero, so the target starts away from the current
    // desktop 0 while the other application's window opens later as its rival for the focus.
    const auto target = driver->openWindow(pid, "Away Document", "desktop=1");
    const auto other = driver->launchApplication("Here");
    const auto front = driver->openWindow(other, "Here Document");
    ASSERT_TRUE(driver->managed(target));
    ASSERT_TRUE(driver->managed(front));
    startService();
    ASSERT_TRUE(shows([&] { return service->windowEngineStatus().isReady() && lists(target) && lists(front); }));

    auto request = service->beginActivationRequest(*item(target));
    // Activation runs as a task on the driver's loop, so the test has to keep pumping that loop
    // for it to advance. The handle's value is read only once it has finished, and the request is
    // closed after that.
    auto handle = spawn(driver->loop(), service->activateWindow(request));
    ASSERT_TRUE(shows([&] { return handle.isFinished(); }));
    const WindowActivationResult result = *handle.value();
    service->finishActivationRequest(request);
    EXPECT_TRUE(result.success) << result.message;
    EXPECT_TRUE(result.targetWindowFocused);
    EXPECT_EQ(result.focusVerificationStatus, std::optional(WindowFocusVerificationStatus::matched));
    // Its application has just one window, so a match could be inferred from that alone; the test
    // demands other evidence that this very window has the focus.
    EXPECT_NE(result.focusVerificationEvidence, WindowFocusVerificationEvidence::solePrimaryWindow);
    EXPECT_EQ(currentDesktop(), 1u);
    // Besides the service's own result, the driver's desktop is asked separately whether the
    // target has the focus.
    EXPECT_TRUE(driver->desktop()->waitForFocus(target, std::chrono::steady_clock::now() + std::chrono::seconds(5)));

    // Returns to desktop 0, the state this test requires at its start, and waits until the root
    // property confirms it.
    x.sendRootMessage(x.root(), "_NET_CURRENT_DESKTOP", {0});
    EXPECT_TRUE(x.waitUntil([&] { return currentDesktop() == 0u; }));
}

// A tray application hides its window and shows it again: listed again, it takes up the place among the recent
// windows it had before, whatever the inventories did while it was withdrawn.
TEST_F(X11WindowRegistryServiceTests, AWithdrawnWindowListedAgainKeepsItsRecency) {
    const auto chatProcess = driver->launchApplication("Chat");
    const auto chat = driver->openWindow(chatProcess, "Chat");
    const auto otherProcess = driver->launchApplication("Editor");
    const auto other = driver->openWindow(otherProcess, "Editor");
    ASSERT_TRUE(driver->managed(chat));
    ASSERT_TRUE(driver->managed(other));
    startService();
    ASSERT_TRUE(shows([&] { return service->windowEngineStatus().isReady() && lists(chat) && lists(other); }));
    // Chat is focused first and Editor second, each step awaited, so Chat ends with the lower
    // sequence: 4 against 5, for example.
    driver->command(chat, "focus");
    ASSERT_TRUE(shows([&] { const auto found = item(chat); return found && found->focusSequence; }));
    driver->command(other, "focus");
    ASSERT_TRUE(shows([&] {
        const auto a = item(chat), b = item(other);
        return a && b && b->focusSequence && *b->focusSequence > *a->focusSequence;
    }));
    const WindowItem before = *item(chat);

    driver->command(chat, "withdraw");
    // A desktop switch there and back asks for whole inventories while the window is withdrawn.
    const auto inventoried = service->windowEngineLastSuccessfulInventoryAt();
    X11TestConnection pager(display());
    pager.sendRootMessage(pager.root(), "_NET_CURRENT_DESKTOP", {1});
    pager.sendRootMessage(pager.root(), "_NET_CURRENT_DESKTOP", {0});
    ASSERT_TRUE(shows([&] { return service->windowEngineLastSuccessfulInventoryAt() != inventoried; }));
    // Gives any further inventory caused by the second switch time to run while the window is
    // still withdrawn.
    driver->loop().runFor(0.5);

    // Shown again without taking the focus (a user time of zero), so its recency is only what was kept.
    const std::uint32_t noUserTime = 0;
    // The property has to be in place before the window is mapped, since that is when a window
    // manager decides about focus. The flush is needed because xcb only buffers the request, which
    // could otherwise still be waiting when the map command goes out.
    xcb_change_property(pager.connection(), XCB_PROP_MODE_REPLACE, chat, pager.atom("_NET_WM_USER_TIME"),
                        XCB_ATOM_CARDINAL, 32, 1, &noUserTime);
    xcb_flush(pager.connection());
    driver->command(chat, "map");
    ASSERT_TRUE(driver->managed(chat));
    ASSERT_TRUE(shows([&] { const auto found = item(chat); return found && found->isOnScreen; }));
    // Lets a late focus event arrive before the comparison, so an unwanted change of recency would
    // be seen.
    driver->loop().runFor(0.3);
    const auto after = item(chat);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->focusSequence, before.focusSequence);
    EXPECT_EQ(after->lastFocusedAt, before.lastFocusedAt);
    // Equal values alone would not show the order: Chat must still rank behind Editor, as 4 does
    // behind 5.
    EXPECT_LT(after->focusSequence.value_or(0), item(other)->focusSequence.value_or(0));
}
