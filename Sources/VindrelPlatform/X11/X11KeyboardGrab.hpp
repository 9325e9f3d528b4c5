#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "VindrelCore/Support/Logger.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"

namespace vindrel::x11 {

// An active grab of the whole keyboard for one window of a connection, held while a panel takes typed input:
// the keys reach that connection whether or not the window manager gave the window the focus (managers that
// prevent focus stealing may refuse it). The grab is refused while another client holds the keyboard (a
// passive grab whose key is still down, a menu, a locker) and while the window is not yet viewable (the
// manager has not mapped it): it is tried again every `retryInterval` on the executor until `retryLimit` has
// passed (`handOverLimit` while the keyboard tap's hold holds it, as it hands it over once the window is shown); a refusal by another client that lasts is logged, and so is giving up. Released by release(), by taking it for another window
// and by the destructor. The connection's owning thread only (the executor's).
class X11KeyboardGrab {
public:
    static constexpr double retryInterval = 0.010;
    static constexpr double retryLimit = 0.5;
    // Held by the keyboard tap's grab for a hold, the keyboard is handed over once the window manager shows the
    // window, however late: tried for this long.
    static constexpr double handOverLimit = 5.0;
    // A key typed just before is often still down under another grab: only a refusal that outlasts such a key
    // is worth a line.
    static constexpr double refusalWorthLogging = 0.1;

    enum class State { released, waiting, held, refused };

    // `holder` names the window in the log ("the search panel").
    X11KeyboardGrab(xcb_connection_t* connection, MainExecutor& executor, std::string holder);
    ~X11KeyboardGrab();
    X11KeyboardGrab(const X11KeyboardGrab&) = delete;
    X11KeyboardGrab& operator=(const X11KeyboardGrab&) = delete;

    // Takes the keyboard for the window now, or keeps trying; a grab held for the same window is kept.
    void take(xcb_window_t window);
    // Gives the keyboard back, and stops trying.
    void release();
    // A press the window does not take (its key state as the event gives it): when another program grabbed that key
    // (a volume or mute key, Print), it goes to that program and the keyboard is taken back at once. Answers
    // whether it went.
    bool handOn(std::uint8_t keyCode, std::uint16_t state);

    State state() const { return state_; }
    bool isHeld() const { return state_ == State::held; }
    // Grab requests sent since the last take().
    std::size_t attempts() const { return attempts_; }

    // Whether some grab of this process holds the keyboard now: a key our own keyboard tap sees only raw then
    // went to us, not to another program.
    static bool heldByThisProcess();
    // Why the server refused a keyboard grab, for the log.
    static std::string describeRefusal(std::uint8_t status);

private:
    void startTrying();
    void attempt();

    xcb_connection_t* const connection_;
    MainExecutor& executor_;
    const std::string holder_;
    const Logger logger_{"KeyboardGrab"};
    State state_ = State::released;
    xcb_window_t window_ = XCB_NONE;
    TimeInterval startedAt_ = 0;
    std::size_t attempts_ = 0;
    bool refusalLogged_ = false;
    // The keyboard tap's hold holds the keyboard and hands it over to this take.
    bool awaitingHandOver_ = false;
    ScheduledWork retry_;
    // Lets a retry that outlives this object do nothing.
    std::shared_ptr<X11KeyboardGrab*> lifetime_ = std::make_shared<X11KeyboardGrab*>(this);
};

}  // namespace vindrel::x11
