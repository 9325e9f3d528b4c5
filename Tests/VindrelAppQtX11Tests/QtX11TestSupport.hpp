#pragma once

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QtX11/QtX11TestSupport.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestEnvironment.hpp"

namespace vindrel::qt_x11_test_support {

// Base of the Qt tests on the shared display: the application must be on the xcb platform there.
class QtX11DisplayTest : public test_support::X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NE(qGuiApp, nullptr);
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
};

// The same with a connection of the test's own, to read what the server says, and a client process for
// ordinary windows.
class QtX11ClientTest : public QtX11DisplayTest {
protected:
    void SetUp() override {
        QtX11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        x = std::make_unique<test_support::X11TestConnection>(display());
        client = std::make_unique<test_support::X11TestClient>(display());
    }

    // The window the window manager names active.
    xcb_window_t activeWindow() {
        const std::vector<std::uint32_t> values = x->values(x->root(), "_NET_ACTIVE_WINDOW");
        return values.empty() ? XCB_NONE : values.front();
    }
    // A client window of that size and place ("WxH+X+Y") that holds the input focus, freshly raised.
    xcb_window_t focusedClient(const std::string& name, const std::string& geometry) {
        const xcb_window_t id = client->open(name, "geometry=" + geometry);
        EXPECT_EQ(client->command("focus name=" + name), "ok focus");
        EXPECT_TRUE(test_support::waitUntil(
            *x, [&] { return test_support::inputFocus(x->connection()) == id && activeWindow() == id; }));
        return id;
    }

    std::unique_ptr<test_support::X11TestConnection> x;
    std::unique_ptr<test_support::X11TestClient> client;
};

// Where a window stands in a stacking order, -1 when it is not in it.
inline std::ptrdiff_t stackIndex(const std::vector<xcb_window_t>& order, xcb_window_t window) {
    const auto found = std::find(order.begin(), order.end(), window);
    return found == order.end() ? -1 : found - order.begin();
}

// Asks the window manager for another desktop and waits until it is current; false when it never became so.
inline bool switchDesktop(test_support::X11TestConnection& x, std::uint32_t desktop) {
    x.sendRootMessage(x.root(), "_NET_CURRENT_DESKTOP", {desktop});
    return test_support::waitUntil(
        x, [&] { return x.values(x.root(), "_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{desktop}; });
}

// Saves the whole screen as "<name>.png" into $VINDREL_SCREENSHOT_DIR, when it is set, for the closing notes.
inline void saveScreenshot(const char* name) {
    const char* folder = std::getenv("VINDREL_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    // Let the server finish painting what was just mapped.
    QTest::qWait(200);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromUtf8(folder) + "/" + name + ".png");
}

}  // namespace vindrel::qt_x11_test_support
