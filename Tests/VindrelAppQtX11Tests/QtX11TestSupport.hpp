#pragma once

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "QtX11/QtX11TestSupport.hpp"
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
