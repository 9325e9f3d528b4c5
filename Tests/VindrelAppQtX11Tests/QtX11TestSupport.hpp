#pragma once

#include <xcb/xcb.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QEventLoop>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>
#include <optional>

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

// Runs Qt's event loop until the condition holds or the deadline passes. The condition is asked again
// whenever an X event reaches the test's own connection and whenever Qt's loop has nothing left to do, so
// it may read both X state and Qt state; nothing sleeps.
inline bool waitUntil(test_support::X11TestConnection& x, const std::function<bool()>& condition, double seconds = 5) {
    QEventLoop loop;
    bool met = false;
    const auto check = [&] {
        if (met) return;
        for (;;) {
            while (auto* event = xcb_poll_for_event(x.connection())) std::free(event);
            if (condition()) {
                met = true;
                loop.quit();
                return;
            }
            // The condition's own round trips may have queued events that no notifier will announce.
            auto* event = xcb_poll_for_event(x.connection());
            if (event == nullptr) return;
            std::free(event);
        }
    };
    check();
    if (met) return true;
    QSocketNotifier notifier(xcb_get_file_descriptor(x.connection()), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, check);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, check);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(static_cast<int>(seconds * 1000));
    loop.exec();
    return met;
}

// A round trip on a connection: everything sent on it before has been handled by the server.
inline void roundTrip(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

inline xcb_window_t inputFocus(xcb_connection_t* connection) {
    const Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr),
                                                   &std::free);
    return reply ? reply->focus : XCB_NONE;
}

inline bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
    const Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The root's children, bottom of the stack first.
inline std::vector<xcb_window_t> stackingOrder(xcb_connection_t* connection, xcb_window_t root) {
    const Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!reply) return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return {children, children + xcb_query_tree_children_length(reply.get())};
}

// The child of the root that holds the window: the window manager's frame of a managed client.
inline xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    for (;;) {
        const Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr),
                                                  &std::free);
        if (!reply || reply->parent == XCB_NONE) return XCB_NONE;
        if (reply->parent == reply->root) return window;
        window = reply->parent;
    }
}

// Where a window stands in a stacking order, -1 when it is not in it.
inline std::ptrdiff_t stackIndex(const std::vector<xcb_window_t>& order, xcb_window_t window) {
    const auto found = std::find(order.begin(), order.end(), window);
    return found == order.end() ? -1 : found - order.begin();
}

// Asks the window manager for another desktop and waits until it is current; false when it never became so.
inline bool switchDesktop(test_support::X11TestConnection& x, std::uint32_t desktop) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = x.root();
    message.type = x.atom("_NET_CURRENT_DESKTOP");
    message.data.data32[0] = desktop;
    xcb_send_event(x.connection(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(x.connection());
    return waitUntil(x, [&] { return x.values(x.root(), "_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{desktop}; });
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
