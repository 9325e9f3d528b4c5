#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatformX11Tests/X11DesktopDriver.hpp"
#include "X11/X11TestConnection.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// A window chosen on another desktop, activated and verified as the switcher does it, on the real display: the
// registry service over the X11 interfaces and the application's activation coordinator with its real delays.
// Right after the switch lands, something else takes the focus.
class X11ActivationVerificationTests : public X11DesktopDriverTest {
protected:
    void SetUp() override {
        X11DesktopDriverTest::SetUp();
        if (IsSkipped()) return;
        const auto herePid = driver->launchApplication("Here");
        here = driver->openWindow(herePid, "Here Document");
        const auto awayPid = driver->launchApplication("Away");
        target = driver->openWindow(awayPid, "Away Document", "desktop=1");
        sibling = driver->openWindow(awayPid, "Away Notes", "desktop=1");
        const auto othersPid = driver->launchApplication("Others");
        remembered = driver->openWindow(othersPid, "Remembered Document", "desktop=1");
        ASSERT_TRUE(driver->managed(here) && driver->managed(target) && driver->managed(sibling) && driver->managed(remembered));
        X11TestConnection x(display());
        x.sendRootMessage(here, "_NET_ACTIVE_WINDOW", {2, 0, 0});
        ASSERT_TRUE(driver->desktop()->waitForFocus(here, std::chrono::steady_clock::now() + std::chrono::seconds(5)));

        service = driver->makeRegistryService(folder / "support");
        service->start();
        ASSERT_TRUE(driver->loop().runUntil(
            [&] { return service->windowEngineStatus().isReady() && item(target) && item(sibling) && item(remembered); }, 10.0));
        coordinator = std::make_unique<WindowActivationCoordinator>(
            service, WindowActivationCoordinator::Operations::live(driver->interfaces().workspace, driver->loop().clock(), nullptr));
    }
    void TearDown() override {
        if (service) service->stop();
        if (driver) driver->loop().runFor(0.05);
        coordinator.reset();
        service.reset();
        if (driver) {
            X11TestConnection x(display());
            x.sendRootMessage(x.root(), "_NET_CURRENT_DESKTOP", {0});
        }
        X11DesktopDriverTest::TearDown();
    }

    std::optional<WindowItem> item(std::uint32_t window) const { return X11DesktopDriver::listedItem(*service, window); }
    bool holdsFocus(std::uint32_t window) const {
        const auto facts = driver->desktop()->focusFacts();
        return facts.active == window && facts.focused == window;
    }

    // Chooses the target and runs the activation to its end; `onceLanded` runs on the main loop, once, as soon as
    // the target holds the focus.
    std::optional<CoordinatedWindowActivation> chooseTarget(const std::function<void()>& onceLanded) {
        auto request = service->beginActivationRequest(*item(target));
        auto handle = spawn(driver->loop(), coordinator->activate(request, {}, [](const WindowItem&) {}));
        bool landed = false;
        driver->loop().runUntil(
            [&] {
                if (!landed && holdsFocus(target)) {
                    landed = true;
                    onceLanded();
                }
                return handle.isFinished();
            },
            10.0);
        EXPECT_TRUE(landed) << "the target never held the focus";
        if (!handle.isFinished()) return std::nullopt;
        lastRequest = request;
        return *handle.value();
    }
    void expectAnotherClientsChoiceStands(std::uint32_t chosen);
    // Whether the window keeps the focus for as long as the verification could still be at work.
    bool keeps(std::uint32_t window) {
        const bool lost = driver->loop().runUntil([&] { return !holdsFocus(window); }, 1.0);
        return !lost && holdsFocus(window);
    }

    TemporaryDirectory folder;
    std::shared_ptr<WindowRegistryService> service;
    std::unique_ptr<WindowActivationCoordinator> coordinator;
    std::shared_ptr<WindowActivationRequest> lastRequest;
    std::uint32_t here = 0;
    std::uint32_t target = 0;
    // Another window of the target's application.
    std::uint32_t sibling = 0;
    std::uint32_t remembered = 0;
};

}  // namespace

// A window manager that refocuses the window it remembers on the new desktop after the switch: a client setting
// the input focus stands in for it. That is no one's choice, so the activation goes on (a later step of it, or the
// verification's next activation, brings the target back) and the target keeps the focus.
TEST_F(X11ActivationVerificationTests, TheManagersOwnRefocusAfterTheSwitchIsOvercome) {
    // The client answers once the focus is its window's; the main loop, and so the activation, waits meanwhile.
    const auto outcome = chooseTarget([&] { driver->command(remembered, "focus"); });
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->resolution == WindowActivationResolution::exactWindow ||
                outcome->resolution == WindowActivationResolution::inferredWindow)
        << outcome->result.message;
    EXPECT_FALSE(lastRequest->cancellationReason());
    EXPECT_TRUE(keeps(target));
}

// A pager asks for another window 20 ms after the switch landed: its choice stands, and nothing takes it back.
void X11ActivationVerificationTests::expectAnotherClientsChoiceStands(std::uint32_t chosen) {
    X11TestConnection pager(display());
    ScheduledWork request;
    const auto outcome = chooseTarget([&] {
        request = driver->loop().schedule(0.02, [&] { pager.sendRootMessage(chosen, "_NET_ACTIVE_WINDOW", {2, 0, 0, 0, 0}); });
    });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->resolution, WindowActivationResolution::superseded) << outcome->result.message;
    EXPECT_EQ(outcome->activationAttempts, 1);
    EXPECT_EQ(lastRequest->cancellationReason(), WindowActivationCancellationReason::superseded);
    ASSERT_TRUE(driver->loop().runUntil([&] { return holdsFocus(chosen); }, 5.0));
    EXPECT_TRUE(keeps(chosen));
}

TEST_F(X11ActivationVerificationTests, AnotherClientsRequestForAnotherApplicationAfterTheSwitchIsLeftAlone) {
    expectAnotherClientsChoiceStands(remembered);
}

TEST_F(X11ActivationVerificationTests, AnotherClientsRequestForTheTargetsOtherWindowAfterTheSwitchIsLeftAlone) {
    expectAnotherClientsChoiceStands(sibling);
}
