#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vindrel::x11 {

// Tells when another client may have let go of a key it grabbed: a client's UngrabKey request, or a client gone
// (its grabs go with its connection; a window manager restarting in place is one). Heard through the RECORD
// extension, which copies just those requests to a connection of ours while the watch runs, so a desktop whose
// grabs stay put costs nothing. `changed` runs on the watch's own thread, at most once per burst of what it
// heard, and once when the recording has begun (a grab let go while it was set up is not missed). None when the display cannot be opened or has no RECORD.
class X11KeyGrabWatch {
public:
    static std::unique_ptr<X11KeyGrabWatch> start(const std::string& display, std::function<void()> changed);
    // Ends the recording and joins the thread.
    ~X11KeyGrabWatch();
    X11KeyGrabWatch(const X11KeyGrabWatch&) = delete;
    X11KeyGrabWatch& operator=(const X11KeyGrabWatch&) = delete;

    struct State;

private:
    explicit X11KeyGrabWatch(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vindrel::x11
