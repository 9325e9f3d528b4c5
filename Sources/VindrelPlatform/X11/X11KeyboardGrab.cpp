#include "VindrelPlatform/X11/X11KeyboardGrab.hpp"

#include <atomic>
#include <cstdlib>
#include <optional>

#include "VindrelPlatform/X11/X11InputSupport.hpp"
#include "VindrelPlatform/X11/X11KeyboardEventTap.hpp"

namespace vindrel::x11 {

namespace {

std::atomic<int> heldGrabs{0};

}  // namespace

std::string X11KeyboardGrab::describeRefusal(std::uint8_t status) {
    switch (status) {
        case XCB_GRAB_STATUS_ALREADY_GRABBED: return "another client holds the keyboard";
        case XCB_GRAB_STATUS_FROZEN: return "another client froze the keyboard";
        case XCB_GRAB_STATUS_NOT_VIEWABLE: return "the window is not shown";
        case XCB_GRAB_STATUS_INVALID_TIME: return "the server refused the time";
        default: return "the server refused (status " + std::to_string(status) + ")";
    }
}

X11KeyboardGrab::X11KeyboardGrab(xcb_connection_t* connection, MainExecutor& executor, std::string holder)
    : connection_(connection), executor_(executor), holder_(std::move(holder)) {}

X11KeyboardGrab::~X11KeyboardGrab() {
    release();
    lifetime_.reset();
}

bool X11KeyboardGrab::heldByThisProcess() { return heldGrabs.load() > 0; }

void X11KeyboardGrab::take(xcb_window_t window) {
    if (window == XCB_NONE) return;
    if (window_ == window && (state_ == State::held || state_ == State::waiting)) return;
    release();
    window_ = window;
    startTrying();
}

void X11KeyboardGrab::startTrying() {
    state_ = State::waiting;
    startedAt_ = executor_.clock().now();
    attempts_ = 0;
    refusalLogged_ = false;
    awaitingHandOver_ = false;
    attempt();
}

void X11KeyboardGrab::release() {
    retry_.cancel();
    retry_ = {};
    if (state_ == State::held) {
        --heldGrabs;
        // A keyboard left grabbed locks the user out: the ungrab goes out at once, even with nothing else to send.
        if (!xcb_connection_has_error(connection_)) {
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
            xcb_flush(connection_);
        }
    }
    state_ = State::released;
    window_ = XCB_NONE;
}

bool X11KeyboardGrab::handOn(std::uint8_t keyCode, std::uint16_t state) {
    if (state_ != State::held || !handKeyToItsGrabber(connection_, rootOf(connection_), keyCode, state)) return false;
    --heldGrabs;
    startTrying();
    xcb_flush(connection_);
    return true;
}

void X11KeyboardGrab::attempt() {
    if (state_ != State::waiting) return;
    if (xcb_connection_has_error(connection_)) {
        // The display went away, and every grab with it.
        state_ = State::refused;
        return;
    }
    ++attempts_;
    // The current time: a grab at an older one is refused once anyone grabbed since, and the window's own
    // events are what count here, not when the request was made.
    auto* reply = xcb_grab_keyboard_reply(
        connection_, xcb_grab_keyboard(connection_, 1, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const std::optional<std::uint8_t> status = reply ? std::optional<std::uint8_t>(reply->status) : std::nullopt;
    std::free(reply);
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        state_ = State::held;
        ++heldGrabs;
        if (refusalLogged_)
            logger_.notice("Took the keyboard for " + holder_ + " after " + std::to_string(attempts_) + " tries");
        return;
    }
    if (!status) {
        state_ = State::refused;
        logger_.error("Could not take the keyboard for " + holder_ + ": the X display does not answer");
        return;
    }
    // The keyboard tap's grab for a hold that turned into this panel's typing: it gives the keyboard over.
    if (*status == XCB_GRAB_STATUS_ALREADY_GRABBED && X11KeyboardEventTap::handKeyboardTo(window_))
        awaitingHandOver_ = true;
    const double limit = awaitingHandOver_ ? handOverLimit : retryLimit;
    const bool byAnotherClient = *status == XCB_GRAB_STATUS_ALREADY_GRABBED || *status == XCB_GRAB_STATUS_FROZEN;
    // A key typed just before is often still down under the keyboard tap's own grab: only a refusal that
    // outlasts such a key is worth a line.
    const bool lasting = executor_.clock().now() - startedAt_ >= refusalWorthLogging - 1e-9;
    if (byAnotherClient && lasting && !refusalLogged_) {
        refusalLogged_ = true;
        logger_.notice("The keyboard is not free for " + holder_ + " (" + describeRefusal(*status) + "); trying again for " +
                       std::to_string(static_cast<int>(limit * 1000)) + " ms");
    }
    if (executor_.clock().now() - startedAt_ + retryInterval > limit + 1e-9) {
        state_ = State::refused;
        logger_.error("Could not take the keyboard for " + holder_ + " within " +
                      std::to_string(static_cast<int>(limit * 1000)) + " ms: " + describeRefusal(*status) +
                      "; typed keys go to the window that has the focus");
        return;
    }
    const std::weak_ptr<X11KeyboardGrab*> lifetime = lifetime_;
    retry_ = executor_.schedule(retryInterval, [lifetime] {
        if (const auto self = lifetime.lock()) (*self)->attempt();
    });
}

}  // namespace vindrel::x11
