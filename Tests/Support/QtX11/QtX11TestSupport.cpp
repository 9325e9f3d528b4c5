#include "QtX11/QtX11TestSupport.hpp"

#include <QtCore/QCoreApplication>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <cstdlib>

#include "X11/X11TestConnection.hpp"
#include "X11/X11TestDeadline.hpp"

namespace vindrel::test_support {

void useXcbPlatform(const std::string& display) {
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("disabled:"));
}

bool waitWithQt(X11TestConnection& connection, const std::function<bool()>& condition, double seconds) {
    const Deadline deadline(seconds);
    xcb_connection_t* c = connection.connection();
    QSocketNotifier notifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.start(deadline.remainingMilliseconds());
    for (;;) {
        while (auto* event = xcb_poll_for_event(c)) std::free(event);
        if (condition()) return true;
        // The condition's round trips may have queued events of their own; look again before waiting.
        if (auto* event = xcb_poll_for_event(c)) {
            std::free(event);
            continue;
        }
        if (deadline.expired() || xcb_connection_has_error(c)) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

X11TestGeometry rootGeometry(xcb_connection_t* connection, xcb_window_t window) {
    X11TestGeometry result;
    auto* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry) return result;
    auto* placed = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr);
    if (placed) result = {placed->dst_x, placed->dst_y, geometry->width, geometry->height};
    std::free(placed);
    std::free(geometry);
    return result;
}

bool isViewable(xcb_connection_t* connection, xcb_window_t window) {
    auto* attributes = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

}  // namespace vindrel::test_support
