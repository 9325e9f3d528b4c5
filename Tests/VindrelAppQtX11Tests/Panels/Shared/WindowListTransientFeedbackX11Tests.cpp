#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/Shared/WindowListTransientFeedback.hpp"
#include "VindrelAppQtX11Tests/QtX11TestSupport.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestPointer.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::qt_x11_test_support;

namespace {


// Stands in for a compositing manager: owns the screen's compositing selection while it lives.
class CompositingManagerStandIn {
public:
    explicit CompositingManagerStandIn(X11TestConnection& x) : x_(x), owner_(xcb_generate_id(x.connection())) {
        xcb_create_window(x.connection(), XCB_COPY_FROM_PARENT, owner_, x.root(), -10, -10, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(x.connection(), owner_, x.atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        roundTrip(x.connection());
    }
    ~CompositingManagerStandIn() {
        // The selection goes with its owner window.
        xcb_destroy_window(x_.connection(), owner_);
        roundTrip(x_.connection());
    }
    CompositingManagerStandIn(const CompositingManagerStandIn&) = delete;
    CompositingManagerStandIn& operator=(const CompositingManagerStandIn&) = delete;

private:
    X11TestConnection& x_;
    xcb_window_t owner_;
};

class WindowListTransientFeedbackX11Tests : public QtX11DisplayTest {
protected:
    void SetUp() override {
        QtX11DisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        x = std::make_unique<X11TestConnection>(display());
    }

    // A presenter whose pointer is in the middle of the screen; its dismissal waits for a manual clock.
    std::unique_ptr<WindowListTransientFeedbackPresenter> makePresenter() {
        return std::make_unique<WindowListTransientFeedbackPresenter>(executor, [] { return QPoint(960, 540); });
    }

    // Shows a message and waits until the server shows the panel and Qt has had it exposed; returns its X id.
    xcb_window_t showAndWait(WindowListTransientFeedbackPresenter& presenter) {
        presenter.show("The window did not take focus.", "Could Not Switch Window");
        const auto panel = static_cast<xcb_window_t>(presenter.panel().winId());
        const bool shown = waitUntil(*x, [&] {
            const QWindow* handle = presenter.panel().windowHandle();
            return handle != nullptr && handle->isExposed() && isViewable(x->connection(), panel);
        });
        EXPECT_TRUE(shown) << "the feedback panel never showed";
        return panel;
    }

    const xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(x->connection())).data; }

    // The pixel the screen shows at a root position, as the server composes it (shapes included).
    std::uint32_t rootPixel(std::int16_t rootX, std::int16_t rootY) const {
        const Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(x->connection(),
                                xcb_get_image(x->connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, x->root(), rootX, rootY, 1, 1, ~0U),
                                nullptr),
            &std::free);
        if (!image || xcb_get_image_data_length(image.get()) < 4) return 0;
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, xcb_get_image_data(image.get()), sizeof pixel);
        return pixel & 0xFFFFFFU;
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::unique_ptr<X11TestConnection> x;
};

}  // namespace

TEST_F(WindowListTransientFeedbackX11Tests, TakesNoFocusLeavesTheActiveWindowAndLetsAClickThrough) {
    // Longer than the client's own five seconds of waiting for a click, so a lost click reads as its report.
    X11TestClient client(display(), 10);
    const xcb_window_t below = client.open("below", "title=Below geometry=1400x700+260+0");
    ASSERT_EQ(client.command("focus name=below"), "ok focus");
    const auto activeWindow = [&] {
        const auto values = x->values(x->root(), "_NET_ACTIVE_WINDOW");
        return values.empty() ? XCB_NONE : values.front();
    };
    ASSERT_TRUE(x->waitUntil([&] { return activeWindow() == below; })) << "the window manager never activated the client";

    const auto presenter = makePresenter();
    const xcb_window_t panel = showAndWait(*presenter);
    ASSERT_FALSE(HasFailure());
    // Whatever Qt sent about the panel has been handled before focus is read.
    roundTrip(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
    EXPECT_EQ(inputFocus(x->connection()), below);
    EXPECT_EQ(activeWindow(), below);
    EXPECT_FALSE(presenter->panel().isActiveWindow());

    // The panel lies over the client, so a click through its middle proves it takes none.
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x->connection(), xcb_get_geometry(x->connection(), panel), nullptr),
                                                   &std::free);
    ASSERT_TRUE(geometry);
    const auto order = stackingOrder(x->connection(), x->root());
    const auto panelPosition = std::find(order.begin(), order.end(), panel);
    const auto framePosition = std::find(order.begin(), order.end(), topLevelOf(x->connection(), below));
    ASSERT_NE(panelPosition, order.end()) << "the panel is not a window of its own on the root";
    ASSERT_NE(framePosition, order.end());
    EXPECT_GT(panelPosition, framePosition) << "the panel is not above the client";
    const auto clickX = static_cast<std::int16_t>(geometry->x + geometry->width / 2);
    const auto clickY = static_cast<std::int16_t>(geometry->y + geometry->height / 2);
    const Reply<xcb_translate_coordinates_reply_t> inClient(
        xcb_translate_coordinates_reply(x->connection(), xcb_translate_coordinates(x->connection(), x->root(), below, clickX, clickY), nullptr),
        &std::free);
    ASSERT_TRUE(inClient);
    ASSERT_TRUE(inClient->same_screen);

    X11TestPointer pointer(display());
    pointer.moveTo(clickX, clickY);
    pointer.click(1);
    const std::string position = std::to_string(inClient->dst_x) + ":" + std::to_string(inClient->dst_y);
    EXPECT_EQ(client.command("clicks until=1"), "clicks press:1:below:" + position + " release:1:below:" + position);
    EXPECT_TRUE(presenter->panel().isVisible());
    EXPECT_EQ(activeWindow(), below);
}

TEST_F(WindowListTransientFeedbackX11Tests, PanelIsOpaqueWithItsCornersCutWithoutACompositingManager) {
    // The test display runs none. A white client lies under the panel, so a cut corner shows white.
    X11TestClient client(display());
    client.open("below", "title=Below geometry=1400x700+260+0");
    EXPECT_FALSE(PanelSurfaceView::compositingManagerRunning());
    EXPECT_EQ(PanelSurfaceView::currentRenderingMode(), PanelSurfaceRenderingMode::opaque);
    const auto presenter = makePresenter();
    const xcb_window_t panel = showAndWait(*presenter);
    EXPECT_EQ(presenter->surface().renderingMode(), PanelSurfaceRenderingMode::opaque);
    EXPECT_FALSE(presenter->panel().mask().isEmpty());
    EXPECT_FALSE(presenter->panel().mask().contains(QPoint(0, 0)));
    // What the screen shows at the cut corner is the window below, not the panel's clear pixels.
    const auto whiteCorner = [&] {
        const Reply<xcb_translate_coordinates_reply_t> corner(
            xcb_translate_coordinates_reply(x->connection(), xcb_translate_coordinates(x->connection(), panel, x->root(), 0, 0), nullptr),
            &std::free);
        return corner && rootPixel(corner->dst_x, corner->dst_y) == screen()->white_pixel;
    };
    EXPECT_TRUE(waitUntil(*x, whiteCorner)) << "the panel's cut corner does not show the window below it";

    // Once some client owns the compositing selection, a panel shown is translucent and keeps its corners.
    const CompositingManagerStandIn compositor(*x);
    EXPECT_TRUE(PanelSurfaceView::compositingManagerRunning());
    const auto translucent = makePresenter();
    showAndWait(*translucent);
    EXPECT_EQ(translucent->surface().renderingMode(), PanelSurfaceRenderingMode::visualEffect);
    EXPECT_TRUE(translucent->panel().mask().isEmpty());
}
