#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "X11DesktopDriver.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

class X11WindowRegistryServiceTests : public X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        if (IsSkipped()) return;
        WindowServerCallbackBridge::shared().resetForTesting();
        driver = std::make_unique<X11DesktopDriver>();
    }
    void TearDown() override {
        if (service) service->stop();
        if (driver) driver->loop().runFor(0.05);
        service.reset();
        WindowServerCallbackBridge::shared().resetForTesting();
        driver.reset();
    }

    bool lists(std::uint32_t window) const {
        const auto windows = service->currentSnapshot().windows;
        return std::any_of(windows.begin(), windows.end(), [window](const WindowItem& item) {
            return item.identity.windowNumber == static_cast<std::int64_t>(window);
        });
    }

    std::unique_ptr<X11DesktopDriver> driver;
    TemporaryDirectory folder;
    std::shared_ptr<WindowRegistryService> service;
};

}  // namespace

TEST_F(X11WindowRegistryServiceTests, AStartedServiceListsATestClientsWindow) {
    const auto pid = driver->launchApplication("Registry");
    const auto window = driver->openWindow(pid, "Registry Document");
    ASSERT_TRUE(driver->managed(window));

    WindowRegistryService::Dependencies dependencies;
    dependencies.interfaces = driver->interfaces();
    dependencies.executor = std::shared_ptr<MainExecutor>(&driver->loop(), [](MainExecutor*) {});
    dependencies.paths = ApplicationPaths(folder / "support");
    dependencies.ownProcessIdentifier = static_cast<std::int32_t>(::getpid());
    dependencies.notificationCenter = NotificationCenter::create();
    service = WindowRegistryService::make(std::move(dependencies));
    service->start();

    ASSERT_TRUE(driver->loop().runUntil([&] { return service->windowEngineStatus().isReady() && lists(window); }, 10.0))
        << "engine " << service->reconciliationCoordinator().lifecycleState().description();
    const auto windows = service->currentSnapshot().windows;
    const auto found = std::find_if(windows.begin(), windows.end(), [window](const WindowItem& item) {
        return item.identity.windowNumber == static_cast<std::int64_t>(window);
    });
    EXPECT_EQ(found->identity.processIdentifier, pid);
    EXPECT_EQ(found->title, "Registry Document");

    service->stop();
    EXPECT_TRUE(std::filesystem::exists(folder / "support" / "window-activity.json"));
}
