#pragma once

#include <xcb/xcb.h>

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QEventLoop>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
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
// whenever an X event reaches the test's own connection, whenever Qt's loop has nothing left to do, and every
// few milliseconds (for state that another thread changes), so it may read X state, Qt state and the state
// of other threads; nothing sleeps.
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
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(5);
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

}  // namespace vindrel::qt_x11_test_support
