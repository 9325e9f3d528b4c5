#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <string>

#include "X11/X11TestConnection.hpp"
#include "X11/X11TestDisplay.hpp"

namespace vindrel::test_support {

// The display a tray test program's Qt runs on, or why there is none.
struct TrayTestDisplay {
    X11TestDisplayState state;
    // A broken fixture: the tests fail.
    std::string error;
};

// Runs the program's tests with one QApplication on the xcb platform on the display `open` gives (asked only
// when tests run: listing them needs no display).
int runTrayTests(int argc, char** argv, const std::function<TrayTestDisplay()>& open);
const TrayTestDisplay& trayTestDisplay();

// Base of the tray tests: fails on a broken fixture, skips only when Xvfb could not start, and watches the
// display on a connection of the test's own.
class TrayTest : public ::testing::Test {
protected:
    void SetUp() override;
    const std::string& display() const { return trayTestDisplay().state.display; }
    // Our icon inside a trayer panel; none while it is not embedded.
    xcb_window_t embeddedIcon();
    // Waits for exactly one icon of ours in a trayer panel, at most the deadline.
    xcb_window_t waitForEmbeddedIcon(double seconds = 5);

    std::unique_ptr<X11TestConnection> x11;
};

}  // namespace vindrel::test_support
