/*
 * Lets a test wait for and query X state over its own XCB connection while Qt runs in the same
 * process. waitUntil runs a nested Qt event loop and empties the connection's event queue before
 * each check. The query helpers block for their reply, so they can be called inside a condition,
 * and turn a missing reply into none, false, an empty list or zeros.
 */
#include "QtX11/QtX11TestSupport.hpp"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QByteArray>
#include <QtCore/QEventLoop>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include "X11/X11TestConnection.hpp"

namespace vindrel::test_support {

void useXcbPlatform(const std::string& display) {
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("disabled:"));
}

bool waitUntil(X11TestConnection& connection, const std::function<bool()>& condition, double seconds) {
    xcb_connection_t* c = connection.connection();
    QEventLoop loop;
    bool met = false;
    const auto check = [&] {
        // Several signals lead here, and one may still fire after the loop was told to quit.
        if (met) return;
        for (;;) {
            while (auto* event = xcb_poll_for_event(c)) std::free(event);
            // Events are discarded before this, so a condition must query state and cannot wait
            // for an event on this connection.
            if (condition()) {
                met = true;
                loop.quit();
                return;
            }
            // The condition's own round trips may have queued events that no notifier will announce.
            auto* event = xcb_poll_for_event(c);
            if (event == nullptr) break;
            std::free(event);
        }
        if (xcb_connection_has_error(c)) loop.quit();
    };
    // Quitting a loop that has not started has no effect, so a condition that already holds must
    // return before exec.
    check();
    if (met || xcb_connection_has_error(c)) return met;
    QSocketNotifier notifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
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

void roundTrip(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

xcb_window_t inputFocus(xcb_connection_t* connection) {
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
    return reply ? reply->focus : XCB_NONE;
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
    const Reply<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr), &std::free);
    // Viewable means that the ancestors are mapped too: a mapped window inside an unmapped frame
    // does not count.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<xcb_window_t> stackingOrder(xcb_connection_t* connection, xcb_window_t root) {
    const Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
                                              &std::free);
    if (!reply) return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    // The children lie inside the reply's memory, so they are copied out before it is freed.
    return {children, children + xcb_query_tree_children_length(reply.get())};
}

xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window) {
    for (;;) {
        const Reply<xcb_query_tree_reply_t> reply(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (!reply || reply->parent == XCB_NONE) return XCB_NONE;
        // For a client inside a frame, the first pass climbs to the frame and the second finds the
        // root above it and returns the frame. The root itself has no parent and gives none.
        if (reply->parent == reply->root) return window;
        window = reply->parent;
    }
}

X11TestGeometry rootGeometry(xcb_connection_t* connection, xcb_window_t window) {
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (!geometry) return {};
    // The geometry reply's own position is relative to the parent, which may be a frame, so the
    // window's origin is translated to the root instead.
    const Reply<xcb_translate_coordinates_reply_t> placed(
        xcb_translate_coordinates_reply(connection,
                                        xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr),
        &std::free);
    if (!placed) return {};
    return {placed->dst_x, placed->dst_y, geometry->width, geometry->height};
}

}  // namespace vindrel::test_support
