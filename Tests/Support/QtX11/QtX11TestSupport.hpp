#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <string>

namespace vindrel::test_support {

class X11TestConnection;

// Qt on a test display: the xcb platform on that display, with the session bus switched off so that a tray icon
// speaks XEmbed (what trayer hosts) instead of looking for a desktop's D-Bus tray. Call before the
// QApplication exists.
void useXcbPlatform(const std::string& display);

// Runs Qt's event loop until the condition holds or the deadline passes. Wakes on Qt's own events and on the
// events of the test's connection; the condition is checked after each.
bool waitWithQt(X11TestConnection& connection, const std::function<bool()>& condition, double seconds = 5);

// A window's place on the screen (root coordinates) and size; all zero when it is gone.
struct X11TestGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};
X11TestGeometry rootGeometry(xcb_connection_t* connection, xcb_window_t window);
bool isViewable(xcb_connection_t* connection, xcb_window_t window);

}  // namespace vindrel::test_support
