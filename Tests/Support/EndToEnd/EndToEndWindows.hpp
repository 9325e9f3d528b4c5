#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

#include "X11/X11TestClient.hpp"

namespace vindrel::test_support {

// One window a test application opens: its application (one test-client process each, WM_CLASS
// "<application>" / "<Application>"), title and desktop (index from 0).
struct EndToEndWindowPlan {
    std::string application;
    std::string title;
    int desktop = 0;
};

// The applications of an end-to-end run: test-client processes, one per application, each holding any number
// of windows (the X server takes only so many clients). They exit when the value goes.
class EndToEndWindows {
public:
    struct Window {
        EndToEndWindowPlan plan;
        xcb_window_t id = XCB_NONE;
        std::string label;
    };

    // Opens the windows in order. Throws std::runtime_error when a client fails.
    EndToEndWindows(const std::string& display, const std::vector<EndToEndWindowPlan>& plans);
    ~EndToEndWindows();

    const std::vector<Window>& windows() const { return windows_; }
    std::vector<xcb_window_t> ids() const;
    // The window with that title; throws when there is none.
    const Window& titled(const std::string& title) const;
    std::vector<xcb_window_t> idsOf(const std::string& application) const;
    // The client process behind an application; throws when there is none.
    X11TestClient& client(const std::string& application);
    pid_t pidOf(const std::string& application);

    // `count` windows over the four desktops: most in one editor process, a few in a browser, exactly three in a
    // viewer (all on the first desktop) and a terminal with the one window titled "kernel build". No other
    // title holds the letters of "kern" in order.
    static std::vector<EndToEndWindowPlan> population(int count);
    static std::string className(const std::string& application);

private:
    struct Application {
        std::string name;
        std::unique_ptr<X11TestClient> client;
    };
    Application& applicationNamed(const std::string& name);

    std::string display_;
    std::vector<Application> applications_;
    std::vector<Window> windows_;
};

}  // namespace vindrel::test_support
