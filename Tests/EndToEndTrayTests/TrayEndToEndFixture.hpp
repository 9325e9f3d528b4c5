#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "EndToEnd/EndToEndDesktopTest.hpp"
#include "X11/X11TestEnvironment.hpp"
#include "X11/X11TestPointer.hpp"

namespace vindrel::test_support {

// The program as a user meets it on a desktop with a system tray: 30 windows of four applications over four
// desktops, trayer's 24 px panel at the top, the program started with a support folder of its own and driven by
// XTest only once it said it is ready.
class TrayEndToEndTest : public EndToEndDesktopTest {
protected:
    // Generous: the machine may be loaded; every wait ends on an event long before.
    static constexpr double deadline = 20;
    static constexpr int screenWidth = 1920;
    static constexpr int screenHeight = 1080;
    static constexpr int trayStrut = 24;

    using Rect = EndToEndScreen::Frame;

    void SetUp() override;
    void TearDown() override;
    double eventDeadline() const override { return deadline; }

    // Starts the program (a settings file first when given) with these arguments; waits for "Launch ready" when
    // asked.
    void start(const std::optional<std::string>& configuration, bool waitUntilReady = true,
               const std::vector<std::string>& arguments = {"--skip-welcome"});
    // Asks the program to quit as a signal would and returns its exit status.
    std::optional<int> stopProgram();

    // Where the window is on the screen; none when it is gone.
    std::optional<Rect> frameOf(xcb_window_t window);
    // The program's top-level window with this exact title; none while there is none.
    std::optional<xcb_window_t> programWindow(const std::string& title);
    std::optional<xcb_window_t> waitForProgramWindow(const std::string& title, double seconds = deadline);
    // The program's windows that are shown, and whose title satisfies the predicate.
    std::vector<xcb_window_t> shownProgramWindows(const std::function<bool(const std::string&)>& title);

    // Our icon inside trayer's panel, waiting for it.
    xcb_window_t waitForTrayIcon();
    // Clicks our tray icon and waits until the status menu (a new override-redirect window of ours) maps.
    xcb_window_t openTrayMenu();
    static constexpr std::uint32_t up = 0xff52, down = 0xff54;
    // Opens the status menu, presses the arrow key that many times and Return: the keyboard's way to an item
    // (Down from the top, Up from the bottom).
    // `shot` names a screenshot of the open menu, taken once it drew.
    void chooseFromTrayMenu(std::uint32_t arrow, int presses, const std::string& shot = {});

    void screenshot(const std::string& name);

    static constexpr const char* sidebarTitle = "Vindrel Sidebar";
    // Pushes the pointer into the last column and waits until the sidebar maps; its window.
    xcb_window_t revealSidebar();
    bool waitForWidth(xcb_window_t window, int width);

    std::unique_ptr<X11TestPointer> pointer_;
    // Environment changes every start of the test gets.
    EndToEndProgram::Environment environment_;
};

}  // namespace vindrel::test_support
