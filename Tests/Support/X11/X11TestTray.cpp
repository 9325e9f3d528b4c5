/*
 * Runs a tray program on a test display and finds its windows by asking the X server. Starting it
 * waits until the tray selection has an owner or the process has gone. Finding icons goes in two
 * steps: panels are recognised by their WM_CLASS anywhere in the tree, then the windows below them
 * are matched by process id. No state is kept between calls, so each answer is as fresh as its
 * queries.
 */
#include "X11/X11TestTray.hpp"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include "X11/X11TestConnection.hpp"
#include "X11/X11TestDeadline.hpp"

namespace vindrel::test_support {
namespace {

// A window that has gone gives an empty list and leaves parent as the caller set it, so callers
// start it at XCB_NONE.
std::vector<xcb_window_t> children(xcb_connection_t* connection, xcb_window_t window, xcb_window_t* parent = nullptr) {
    std::vector<xcb_window_t> result;
    auto* reply = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
    if (!reply) return result;
    const xcb_window_t* list = xcb_query_tree_children(reply);
    result.assign(list, list + xcb_query_tree_children_length(reply));
    if (parent) *parent = reply->parent;
    std::free(reply);
    return result;
}

bool isPanel(X11TestConnection& connection, xcb_window_t window) {
    const auto windowClass = connection.text(window, "WM_CLASS");
    // WM_CLASS holds two strings, each ended by a zero byte. The length is given because a plain
    // literal would stop at the first zero: 5 + 1 + 6 + 1 = 13 bytes.
    return windowClass && *windowClass == std::string("panel\0trayer\0", 13);
}

}  // namespace

X11TestProcess X11TestTray::start(const std::string& display, const std::string& logPath, double deadlineSeconds,
                                  const std::string& program) {
    X11TestConnection connection(display);
    // The tray announces itself with a client message to the root's structure listeners.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Selected before the launch, so the tray cannot announce itself before this connection
    // listens.
    xcb_change_window_attributes(connection.connection(), connection.root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection.connection());
    std::string failure;
    const auto tray = X11TestDisplay::launch({program, "--edge", "top", "--align", "right", "--widthtype", "request",
                                              "--height", "24", "--SetDockType", "true", "--SetPartialStrut", "true"},
                                             display, logPath, failure);
    if (!tray) throw std::runtime_error(failure);
    bool exited = false;
    const bool owned = connection.waitUntil(
        [&] {
            // Looked at first, so a program that dies at once ends the wait instead of using up
            // the deadline.
            exited = !X11TestDisplay::isRunning(*tray);
            return exited || selectionOwner(connection) != XCB_NONE;
        },
        deadlineSeconds);
    // The wait also succeeds when the process has exited, hence the second condition. Every other
    // outcome stops the process before throwing.
    if (owned && !exited) return *tray;
    stop(*tray);
    throw std::runtime_error(exited ? program + " exited before it took " + selection
                                    : program + " did not take " + selection + " in time");
}

bool X11TestTray::stop(const X11TestProcess& tray, double deadlineSeconds) {
    return X11TestDisplay::terminate(tray, deadlineSeconds);
}

xcb_window_t X11TestTray::selectionOwner(X11TestConnection& connection) {
    xcb_connection_t* c = connection.connection();
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, connection.atom(selection)), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    return owner;
}

xcb_window_t X11TestTray::panelHolding(X11TestConnection& connection, xcb_window_t window) {
    // Climbs from the window itself towards the root. A failed query leaves parent at XCB_NONE,
    // which ends the loop too.
    while (window != XCB_NONE && window != connection.root()) {
        if (isPanel(connection, window)) return window;
        xcb_window_t parent = XCB_NONE;
        children(connection.connection(), window, &parent);
        window = parent;
    }
    return XCB_NONE;
}

std::vector<xcb_window_t> X11TestTray::panels(X11TestConnection& connection) {
    std::vector<xcb_window_t> found;
    const std::function<void(xcb_window_t)> visit = [&](xcb_window_t window) {
        for (const xcb_window_t child : children(connection.connection(), window)) {
            // A panel is not searched for further panels inside it.
            if (isPanel(connection, child)) found.push_back(child);
            else visit(child);
        }
    };
    visit(connection.root());
    return found;
}

std::vector<xcb_window_t> X11TestTray::iconsOf(X11TestConnection& connection, pid_t pid) {
    return iconsOf(connection, pid, panels(connection));
}

std::vector<xcb_window_t> X11TestTray::iconsOf(X11TestConnection& connection, pid_t pid,
                                               const std::vector<xcb_window_t>& panels) {
    std::vector<xcb_window_t> icons;
    const std::function<void(xcb_window_t)> visit = [&](xcb_window_t window) {
        for (const xcb_window_t child : children(connection.connection(), window)) {
            const auto owner = connection.values(child, "_NET_WM_PID");
            // A window without exactly one process id is looked through, not matched. Below a
            // match the walk stops, so an icon's own sub-windows are not listed as more icons.
            if (owner.size() == 1 && owner[0] == static_cast<std::uint32_t>(pid)) icons.push_back(child);
            else visit(child);
        }
    };
    for (const xcb_window_t panel : panels) visit(panel);
    return icons;
}

std::vector<xcb_window_t> X11TestTray::waitForIcons(X11TestConnection& connection, pid_t pid,
                                                    const std::vector<xcb_window_t>& panels, double seconds) {
    const Deadline deadline(seconds);
    for (;;) {
        auto icons = iconsOf(connection, pid, panels);
        // The panels are looked into before the deadline is asked, so even a wait of zero seconds
        // gets one look.
        if (!icons.empty() || deadline.expired()) return icons;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace vindrel::test_support
