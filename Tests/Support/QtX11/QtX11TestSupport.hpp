#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vindrel::test_support {

class X11TestConnection;

// An XCB reply, freed with it.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Qt on a test display: the xcb platform on that display, with the session bus switched off (the display has
// none, libdbus would otherwise try to launch one, and a tray icon then speaks XEmbed, what trayer hosts).
// Call before the QApplication exists.
void useXcbPlatform(const std::string& display);

// Runs Qt's event loop until the condition holds or the deadline passes. The condition is asked again whenever
// an X event reaches the test's own connection, whenever Qt's loop has nothing left to do, and every few
// milliseconds (for state that another thread changes), so it may read X state, Qt state and the state of
// other threads; nothing sleeps. False at the deadline or when the connection broke.
bool waitUntil(X11TestConnection& connection, const std::function<bool()>& condition, double seconds = 5);

// A round trip on a connection: everything sent on it before has been handled by the server.
void roundTrip(xcb_connection_t* connection);
xcb_window_t inputFocus(xcb_connection_t* connection);
bool isViewable(xcb_connection_t* connection, xcb_window_t window);
// The root's children, bottom of the stack first.
std::vector<xcb_window_t> stackingOrder(xcb_connection_t* connection, xcb_window_t root);
// The child of the root that holds the window: the window manager's frame of a managed client; none when
// the window is gone.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window);

// A window's place on the screen (root coordinates) and size; all zero when it is gone.
struct X11TestGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};
X11TestGeometry rootGeometry(xcb_connection_t* connection, xcb_window_t window);

}  // namespace vindrel::test_support
