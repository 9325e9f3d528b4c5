#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "VindrelApp/Panels/Shared/PanelWindowChrome.hpp"
#include "VindrelAppQtX11Tests/QtX11TestSupport.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestPointer.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::qt_x11_test_support;

namespace {

class PanelWindowChromeX11Tests : public QtX11DisplayTest {
protected:
    void SetUp() override {
        QtX11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        x = std::make_unique<X11TestConnection>(display());
        pointer = std::make_unique<X11TestPointer>(display());
    }

    // The requests Qt's connection sends while a window filled by a child, with the pointer resting on that
    // child, is hidden the given way.
    std::uint32_t requestsToHideUnderThePointer(const std::function<void(QWidget&)>& hide) {
        QWidget window;
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.setGeometry(200, 200, 240, 160);
        QWidget child(&window);
        child.setGeometry(0, 0, 240, 160);
        window.show();
        const auto id = static_cast<xcb_window_t>(window.winId());
        EXPECT_TRUE(waitUntil(*x, [&] { return isViewable(x->connection(), id); }));
        const auto [centreX, centreY] = pointer->centreOf(id);
        pointer->moveTo(centreX, centreY);
        EXPECT_TRUE(waitUntil(*x, [&] { return child.underMouse(); }));

        auto* application = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* qt = application->connection();
        const std::uint32_t before = xcb_no_operation(qt).sequence;
        hide(window);
        const std::uint32_t after = xcb_no_operation(qt).sequence;
        EXPECT_TRUE(waitUntil(*x, [&] { return !isViewable(x->connection(), id); }));
        return after - before - 1;
    }

    std::unique_ptr<X11TestConnection> x;
    std::unique_ptr<X11TestPointer> pointer;
};

// Qt's own hide asks the server where the pointer is, a round trip on the switch's path, to send enter and leave
// events to what the pointer was on; a panel's hide first tells the window the pointer left, and asks nothing.
TEST_F(PanelWindowChromeX11Tests, HidingAPanelUnderThePointerAsksTheServerNoMore) {
    const std::uint32_t plain = requestsToHideUnderThePointer([](QWidget& window) { window.hide(); });
    const std::uint32_t panel = requestsToHideUnderThePointer([](QWidget& window) { PanelWindowChrome::hide(window); });
    EXPECT_LT(panel, plain);
}

}  // namespace
