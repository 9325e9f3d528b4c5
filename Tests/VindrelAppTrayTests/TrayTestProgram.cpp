/*
 * Runs the tray tests against one shared display: the result of `open` is kept in a function-local
 * static, decides the Qt platform, and is read again by SetUp, which fails, skips or connects. The
 * icon helpers dereference that connection, so they need a completed SetUp.
 */
#include "TrayTestProgram.hpp"

#include <QtGui/QFont>
#include <QtWidgets/QApplication>
#include <unistd.h>

#include "QtX11/QtX11TestSupport.hpp"
#include "X11/X11TestTray.hpp"

namespace vindrel::test_support {
namespace {

TrayTestDisplay& current() {
    static TrayTestDisplay display;
    return display;
}

}  // namespace

const TrayTestDisplay& trayTestDisplay() { return current(); }

int runTrayTests(int argc, char** argv, const std::function<TrayTestDisplay()>& open) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    current() = open();
    const bool usable = current().error.empty() && current().state.isAvailable();
    // Without a display the tests only report why; Qt then needs no server.
    if (usable) useXcbPlatform(current().state.display);
    else qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    // Qt picks its platform while the application is constructed, so the choice above has to come
    // first.
    QApplication application(argc, argv);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    return RUN_ALL_TESTS();
}

void TrayTest::SetUp() {
    const auto& display = trayTestDisplay();
    // Tested before availability, so that a broken fixture whose state is also unavailable fails
    // instead of skipping.
    if (!display.error.empty()) GTEST_FAIL() << "X11 tray test display broken: " << display.error;
    if (!display.state.isAvailable()) GTEST_SKIP() << X11TestDisplay::skipMessage(display.state.unavailableReason);
    x11 = std::make_unique<X11TestConnection>(display.state.display);
}

xcb_window_t TrayTest::embeddedIcon() {
    const auto icons = X11TestTray::iconsOf(*x11, getpid());
    // Two icons give XCB_NONE just as zero do, so a duplicate keeps waitForEmbeddedIcon waiting.
    return icons.size() == 1 ? icons.front() : XCB_NONE;
}

xcb_window_t TrayTest::waitForEmbeddedIcon(double seconds) {
    xcb_window_t icon = XCB_NONE;
    waitUntil(*x11, [&] { return (icon = embeddedIcon()) != XCB_NONE; }, seconds);
    return icon;
}

}  // namespace vindrel::test_support
