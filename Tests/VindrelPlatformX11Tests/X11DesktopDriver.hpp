#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowRegistryService.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestEnvironment.hpp"

namespace vindrel::test_support {

// Drives the X11 desktop for the contract suite and the X11 tests: each application is one test client
// process, and waiting runs the main executor until a condition holds.
class X11DesktopDriver {
public:
    X11DesktopDriver() : display_(X11TestEnvironment::shared().state.display) {
        interfaces_ = x11::makeX11SystemInterfaces(display_, loop_);
    }
    ~X11DesktopDriver() {
        // The clients go first, while the desktop still listens.
        clients_.clear();
    }

    const std::string& display() const { return display_; }
    EventLoopExecutor& loop() { return loop_; }
    SystemInterfaces interfaces() { return interfaces_; }
    std::shared_ptr<x11::X11Desktop> desktop() {
        return std::static_pointer_cast<x11::X11WindowServerLoader>(interfaces_.windowServerLoader)->desktop();
    }
    // Waits until the manager has taken the window in (its frame extents are set then), and the desktop's live
    // table, which answers reads as it stands, has heard of it.
    bool managed(std::uint32_t window) {
        X11TestConnection x(display_);
        return x.waitUntil([&] {
            const auto clients = x.clientList();
            const auto extents = x.values(window, "_NET_FRAME_EXTENTS");
            if (std::find(clients.begin(), clients.end(), window) == clients.end() || extents.size() != 4) return false;
            const auto state = desktop()->state();
            if (std::find(state.clients.begin(), state.clients.end(), window) == state.clients.end()) return false;
            const auto described = desktop()->describe({window}, false, state);
            return !described.empty() &&
                   std::equal(extents.begin(), extents.end(), described.front().facts.frameExtents.begin());
        });
    }

    std::int32_t launchApplication(const std::string& name) {
        auto client = std::make_unique<X11TestClient>(display_);
        client->command("process-name value=" + X11TestClient::encode(name));
        const auto pid = static_cast<std::int32_t>(client->pid());
        clients_[pid] = std::move(client);
        return pid;
    }
    X11TestClient& client(std::int32_t pid) { return *clients_.at(pid); }

    std::uint32_t openWindow(std::int32_t pid, const std::string& title, const std::string& arguments = "") {
        const std::string label = "w" + std::to_string(++windowCount_);
        const std::uint32_t window = client(pid).open(label, "title=" + X11TestClient::encode(title) + " " + arguments);
        labels_[window] = {pid, label};
        return window;
    }
    void closeWindow(std::uint32_t window) {
        const auto& [pid, label] = labels_.at(window);
        client(pid).command("destroy name=" + label);
    }
    void retitle(std::uint32_t window, const std::string& title) {
        const auto& [pid, label] = labels_.at(window);
        client(pid).command("retitle name=" + label + " title=" + X11TestClient::encode(title));
    }
    void command(std::uint32_t window, const std::string& verb, const std::string& arguments = "") {
        const auto& [pid, label] = labels_.at(window);
        client(pid).command(verb + " name=" + label + (arguments.empty() ? "" : " " + arguments));
    }
    bool waitUntil(const std::function<bool()>& condition, double seconds = 5) {
        return loop_.runUntil(condition, seconds);
    }

    // A registry service over this desktop, on its loop, with its files under the folder; not started.
    std::shared_ptr<WindowRegistryService> makeRegistryService(const std::filesystem::path& supportFolder) {
        WindowRegistryService::Dependencies dependencies;
        dependencies.interfaces = interfaces_;
        dependencies.nativeWindowIDProvider = NativeWindowIDProvider({}, false, *dependencies.interfaces.accessibility);
        dependencies.executor = std::shared_ptr<MainExecutor>(&loop_, [](MainExecutor*) {});
        dependencies.paths = ApplicationPaths(supportFolder);
        dependencies.ownProcessIdentifier = static_cast<std::int32_t>(::getpid());
        dependencies.notificationCenter = NotificationCenter::create();
        return WindowRegistryService::make(std::move(dependencies));
    }
    // The service's listed item for the window, if it lists it.
    static std::optional<WindowItem> listedItem(const WindowRegistryService& service, std::uint32_t window) {
        for (const auto& listed : service.currentSnapshot().windows)
            if (listed.identity.windowNumber == static_cast<std::int64_t>(window)) return listed;
        return std::nullopt;
    }

private:
    std::string display_;
    EventLoopExecutor loop_;
    SystemInterfaces interfaces_;
    std::map<std::int32_t, std::unique_ptr<X11TestClient>> clients_;
    std::map<std::uint32_t, std::pair<std::int32_t, std::string>> labels_;
    int windowCount_ = 0;
};

// A test on the shared display with a fresh driver: the callback bridge starts empty and is emptied again once
// the driver, whose event thread its handlers were called from, is gone.
class X11DesktopDriverTest : public X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        if (IsSkipped()) return;
        WindowServerCallbackBridge::shared().resetForTesting();
        driver = std::make_unique<X11DesktopDriver>();
    }
    void TearDown() override {
        WindowServerCallbackBridge::shared().resetForTesting();
        driver.reset();
    }

    std::unique_ptr<X11DesktopDriver> driver;
};

}  // namespace vindrel::test_support
