#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vindrel::test_support {

// One process the test display started, named so that a stop can tell it from a later process that
// reused its pid: the pid and its start time in clock ticks since boot.
struct X11TestProcess {
    pid_t pid = 0;
    unsigned long long startTime = 0;
    bool operator==(const X11TestProcess&) const = default;
};

// What the display fixture leaves for the tests: the display and the processes behind it, or why there is
// no display (Xvfb could not start).
struct X11TestDisplayState {
    std::string display;
    std::optional<X11TestProcess> server;
    std::optional<X11TestProcess> windowManager;
    // Which manager runs there, and the home folder of its own it runs in (removed when the display stops).
    std::string windowManagerName;
    std::string windowManagerHome;
    // The system tray the fixture "x11-tray" started on the display, if any.
    std::optional<X11TestProcess> tray;
    std::string unavailableReason;

    bool isAvailable() const { return unavailableReason.empty(); }
    std::string serialized() const;
    static std::optional<X11TestDisplayState> parse(std::string_view text);
    bool operator==(const X11TestDisplayState&) const = default;
};

// Starts and stops a private X server (Xvfb, 1920x1080x24, no TCP, kept alive between clients) with,
// when asked, a window manager (openbox unless another is named) under the tests' own configuration.
class X11TestDisplay {
public:
    struct Options {
        bool withWindowManager = true;
        std::string serverProgram = "Xvfb";
        // One of X11TestWindowManager::all().
        std::string windowManager = "openbox";
        std::string windowManagerConfig;  // openbox's configuration file; empty: the tests' openbox-rc.xml
        std::string logPath;              // where the two programs write; empty: discarded
        double deadlineSeconds = 10;
    };

    // A display without a window manager when Xvfb cannot start gives a state with the reason; a server
    // that starts while the window manager does not is an error (thrown as std::runtime_error), after
    // the server was stopped again.
    static X11TestDisplayState start(const Options& options);
    // The tests' own openbox configuration file, which a start with no other uses.
    static std::string testWindowManagerConfig();
    // Stops exactly the recorded processes (a pid now naming another process is left alone), window
    // manager first with the helpers it started, and waits until both are gone; removes the manager's home
    // folder. Returns what was left over, or an empty string.
    static std::string stop(const X11TestDisplayState& state, double deadlineSeconds = 5);

    // Starts a program (on the display when one is named) in a session of its own, with its output in the
    // log; none, with the reason in `failure`, when it cannot start.
    static std::optional<X11TestProcess> launch(const std::vector<std::string>& arguments, const std::string& display,
                                                const std::string& logPath, std::string& failure);
    // Stops exactly that process: SIGTERM, then SIGKILL once the deadline passed. False when it still runs.
    static bool terminate(const X11TestProcess& process, double deadlineSeconds);

    static std::optional<X11TestProcess> describe(pid_t pid);
    static bool isRunning(const X11TestProcess& process);
    // The text with which a test skips when there is no display.
    static std::string skipMessage(std::string_view reason);
};

}  // namespace vindrel::test_support
