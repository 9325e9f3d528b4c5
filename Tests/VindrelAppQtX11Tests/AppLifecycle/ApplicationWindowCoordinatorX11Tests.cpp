/*
 * Runs the window coordinator against a real X server and window manager, with a second client
 * competing for the keyboard. The harness supplies the coordinator and its surroundings, while the
 * application's list of its own windows comes from the X11 implementation. The test follows the
 * settings window through showing, closing and showing again, and compares what the X server
 * reports with what that list says.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>
#include <string>

#include "VindrelAppQtTests/AppLifecycle/WindowCoordinatorHarness.hpp"
#include "VindrelAppQtX11Tests/QtX11TestSupport.hpp"
#include "VindrelApp/Settings/SettingsWindowController.hpp"
#include "VindrelPlatform/X11/X11SystemInterfaces.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::qt_x11_test_support;

namespace {

class WindowCoordinatorX11Tests : public QtX11ClientTest {
protected:
    void SetUp() override {
        QtX11ClientTest::SetUp();
        // Skipping or failing in the base class only returns from its own SetUp, so it has to be
        // checked here before the display is used.
        if (IsSkipped() || HasFatalFailure()) return;
        system = x11::makeX11SystemInterfaces(display(), *harness.world.executor);
        own = dynamic_cast<x11::X11OwnApplication*>(system.ownApplication.get());
        ASSERT_NE(own, nullptr);
        // The callbacks are in place before harness.make creates the coordinator.
        harness.registerOwnWindow = [application = own](std::uint32_t window) { application->registerWindow(window); };
        harness.unregisterOwnWindow = [application = own](std::uint32_t window) { application->unregisterWindow(window); };
        harness.make(system.ownApplication);
    }
    void TearDown() override {
        // The order matters: the coordinator goes first, then the work still waiting runs while
        // the system interfaces exist, and only then are they released.
        harness.coordinator.reset();
        harness.world.settle();
        system = {};
        client.reset();
    }

    std::optional<OwnWindowInfo> ownWindow(xcb_window_t window) {
        for (const OwnWindowInfo& info : own->windows()) {
            if (info.windowNumber == window) return info;
        }
        return std::nullopt;
    }

    qt_test_support::WindowCoordinatorHarness harness;
    SystemInterfaces system;
    // Points into system.ownApplication without owning it, so it is valid only until TearDown
    // clears system.
    x11::X11OwnApplication* own = nullptr;
};

TEST_F(WindowCoordinatorX11Tests, SettingsComesForwardOverAFocusedClientAndIsListedAsOurs) {
    const xcb_window_t other = client->open("editor", "geometry=300x200+40+40");
    ASSERT_EQ(client->command("focus name=editor"), "ok focus");
    ASSERT_TRUE(waitUntil(*x, [&] { return activeWindow() == other; }));

    harness.coordinator->showSettings();
    const auto settings = static_cast<xcb_window_t>(harness.coordinator->settings()->window().winId());
    // The active window and the input focus are separate facts in X, so both must name the
    // settings window.
    EXPECT_TRUE(waitUntil(*x, [&] { return activeWindow() == settings && inputFocus(x->connection()) == settings; }))
        << "the window manager gave the settings window the keyboard";
    EXPECT_TRUE(waitUntil(*x, [&] {
        const auto info = ownWindow(settings);
        return info && info->isVisible && info->title == "Vindrel Settings";
    })) << "the window is listed as one of ours, by the title the window lists match";

    // Closing destroys the native window (Qt does so for every closed window); the window object stays.
    harness.coordinator->settings()->window().close();
    EXPECT_TRUE(waitUntil(*x, [&] {
        const auto info = ownWindow(settings);
        return !info || !info->isVisible;
    })) << "a closed window reads as closed";
    // Emptied first so that the count covers only the work that advance runs now.
    harness.world.registry->refreshes.clear();
    harness.world.executor->advance(0);
    EXPECT_EQ(harness.world.registry->refreshes.size(), 1U) << "the close was handled";

    // Shown again, the same window comes forward under the id it has now, and only that id is ours.
    ASSERT_EQ(client->command("focus name=editor"), "ok focus");
    ASSERT_TRUE(waitUntil(*x, [&] { return activeWindow() == other; }));
    harness.coordinator->showSettings();
    // The id is asked for again because the native window may have been created anew.
    const auto reopened = static_cast<xcb_window_t>(harness.coordinator->settings()->window().winId());
    EXPECT_TRUE(waitUntil(*x, [&] { return activeWindow() == reopened && inputFocus(x->connection()) == reopened; }));
    EXPECT_TRUE(waitUntil(*x, [&] {
        const auto info = ownWindow(reopened);
        return info && info->isVisible;
    }));
    // The id may also turn out the same, and then there is no old one to look for.
    if (reopened != settings) {
        EXPECT_FALSE(ownWindow(settings).has_value()) << "the destroyed id is no longer listed";
        EXPECT_NE(std::find(harness.unregistered.begin(), harness.unregistered.end(), settings), harness.unregistered.end());
    }
}

}  // namespace
