#include "X11/X11TestDisplay.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "X11/X11TestDeadline.hpp"

#ifndef VINDREL_OPENBOX_RC
#define VINDREL_OPENBOX_RC ""
#endif

namespace vindrel::test_support {
namespace {

std::optional<std::string> field(std::string_view text, std::string_view key) {
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return line.substr(key.size() + 1);
    }
    return std::nullopt;
}

std::optional<X11TestProcess> parseProcess(std::string_view text, std::string_view key) {
    auto value = field(text, key);
    if (!value) return std::nullopt;
    X11TestProcess process;
    std::istringstream in(*value);
    if (!(in >> process.pid >> process.startTime) || process.pid <= 0) return std::nullopt;
    return process;
}

std::string describeProcess(const X11TestProcess& process) {
    return std::to_string(process.pid) + " " + std::to_string(process.startTime);
}

// Starts a program in a session of its own, so that a test runner's signals to its group miss it,
// with its output in the log and only `keepOpen` inherited. Reports an exec failure as errno text.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& logPath, int keepOpen,
            const std::string& display, std::string& failure) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        failure = std::strerror(errno);
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        failure = std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        const int out = logPath.empty() ? open("/dev/null", O_WRONLY) : open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepOpen && fd != report[1]) close(fd);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] auto written = write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    const auto got = read(report[0], &error, sizeof error);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        waitpid(pid, nullptr, 0);
        failure = arguments.front() + ": " + std::strerror(error);
        return -1;
    }
    return pid;
}

int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Waits until the process has ended (a zombie counts: it holds nothing any more), reaping our own children.
bool waitForExit(pid_t pid, const Deadline& deadline) {
    const int fd = pidfdOpen(pid);
    if (fd < 0) return errno == ESRCH;
    bool ended = false;
    while (!ended) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, deadline.remainingMilliseconds());
        if (ready > 0) ended = true;
        else if (ready == 0 || errno != EINTR) break;
    }
    close(fd);
    if (ended) waitpid(pid, nullptr, WNOHANG);
    return ended;
}

bool hasWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t check) {
    auto property = [&](xcb_window_t window) -> xcb_window_t {
        auto* reply = xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t value = XCB_NONE;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            std::memcpy(&value, xcb_get_property_value(reply), 4);
        std::free(reply);
        return value;
    };
    const xcb_window_t child = property(root);
    return child != XCB_NONE && property(child) == child;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

bool listsClient(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t clientList, xcb_window_t window) {
    auto* reply = xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i) found = windows[i] == window;
    }
    std::free(reply);
    return found;
}

// Waits for an EWMH window manager that manages windows: the root's _NET_SUPPORTING_WM_CHECK names a
// window that names itself, and then a probe window shows up in _NET_CLIENT_LIST and leaves it again
// (a manager announces itself before its event loop runs, and windows mapped meanwhile can be missed).
std::string waitForWindowManager(const std::string& display, pid_t manager, const Deadline& deadline) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return "cannot connect to " + display;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t root = screen->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t clientList = internAtom(connection, "_NET_CLIENT_LIST");
    std::string problem;
    auto waitFor = [&](const std::function<bool()>& condition, const Deadline& until, const char* what) {
        while (!condition()) {
            if (waitpid(manager, nullptr, WNOHANG) == manager) {
                problem = "the window manager exited";
                return false;
            }
            if (until.expired()) {
                problem = what;
                return false;
            }
            pollfd entry{xcb_get_file_descriptor(connection), POLLIN, 0};
            // Short slices so that a manager dying without a property change is noticed.
            poll(&entry, 1, std::min(until.remainingMilliseconds(), 100));
            while (auto* event = xcb_poll_for_event(connection)) std::free(event);
        }
        return true;
    };
    if (waitFor([&] { return hasWindowManager(connection, root, check); }, deadline, "no window manager announced itself in time")) {
        // A probe mapped before the manager's event loop runs is never managed: retry with a new one.
        bool managed = false;
        while (!managed && problem.empty()) {
            const xcb_window_t probe = xcb_generate_id(connection);
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              screen->root_visual, 0, nullptr);
            xcb_map_window(connection, probe);
            xcb_flush(connection);
            managed = waitFor([&] { return listsClient(connection, root, clientList, probe); }, Deadline(0.25), "");
            if (!managed && problem.empty() && deadline.expired()) problem = "the window manager manages no window";
            xcb_destroy_window(connection, probe);
            xcb_flush(connection);
            if (managed) waitFor([&] { return !listsClient(connection, root, clientList, probe); }, deadline, "the window manager kept a destroyed window");
        }
    }
    xcb_disconnect(connection);
    return problem;
}

}  // namespace

std::string X11TestDisplayState::serialized() const {
    std::string text;
    if (!unavailableReason.empty()) return "unavailable=" + unavailableReason + "\n";
    text += "display=" + display + "\n";
    if (server) text += "server=" + describeProcess(*server) + "\n";
    if (windowManager) text += "window-manager=" + describeProcess(*windowManager) + "\n";
    if (tray) text += "tray=" + describeProcess(*tray) + "\n";
    return text;
}

std::optional<X11TestDisplayState> X11TestDisplayState::parse(std::string_view text) {
    X11TestDisplayState state;
    if (auto reason = field(text, "unavailable")) {
        state.unavailableReason = reason->empty() ? "unknown" : *reason;
        return state;
    }
    auto display = field(text, "display");
    if (!display || display->empty()) return std::nullopt;
    state.display = *display;
    state.server = parseProcess(text, "server");
    state.windowManager = parseProcess(text, "window-manager");
    state.tray = parseProcess(text, "tray");
    return state;
}

std::optional<X11TestProcess> X11TestDisplay::describe(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string value;
    char state = 0;
    fields >> state;
    // Fields after the name start at the state (3); the start time is field 22.
    for (int index = 4; index <= 22; ++index) fields >> value;
    if (!fields || state == 'Z' || state == 'X') return std::nullopt;
    return X11TestProcess{pid, std::stoull(value)};
}

bool X11TestDisplay::isRunning(const X11TestProcess& process) {
    const auto now = describe(process.pid);
    return now && *now == process;
}

std::optional<X11TestProcess> X11TestDisplay::launch(const std::vector<std::string>& arguments, const std::string& display,
                                                    const std::string& logPath, std::string& failure) {
    const pid_t pid = spawn(arguments, logPath, -1, display, failure);
    if (pid < 0) return std::nullopt;
    auto process = describe(pid);
    if (!process) {
        waitpid(pid, nullptr, WNOHANG);
        failure = arguments.front() + " exited at once";
    }
    return process;
}

bool X11TestDisplay::terminate(const X11TestProcess& process, double deadlineSeconds) {
    if (!isRunning(process)) {
        waitpid(process.pid, nullptr, WNOHANG);
        return true;
    }
    kill(process.pid, SIGTERM);
    if (waitForExit(process.pid, Deadline(deadlineSeconds))) return true;
    kill(process.pid, SIGKILL);
    return waitForExit(process.pid, Deadline(2));
}

std::string X11TestDisplay::skipMessage(std::string_view reason) {
    return "X11 test display unavailable: " + std::string(reason);
}

std::string X11TestDisplay::testWindowManagerConfig() { return VINDREL_OPENBOX_RC; }

X11TestDisplayState X11TestDisplay::start(const Options& options) {
    const Deadline deadline(options.deadlineSeconds);
    X11TestDisplayState state;
    int displayPipe[2];
    if (pipe2(displayPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    // The write end must survive exec in the server only.
    const int inheritable = dup(displayPipe[1]);
    close(displayPipe[1]);
    std::string failure;
    const pid_t server = spawn({options.serverProgram, "-displayfd", std::to_string(inheritable), "-noreset", "-nolisten", "tcp",
                                "-screen", "0", "1920x1080x24"},
                               options.logPath, inheritable, "", failure);
    close(inheritable);
    if (server < 0) {
        close(displayPipe[0]);
        state.unavailableReason = failure;
        return state;
    }
    std::string number;
    for (;;) {
        pollfd entry{displayPipe[0], POLLIN, 0};
        if (poll(&entry, 1, deadline.remainingMilliseconds()) <= 0) break;
        char c = 0;
        if (read(displayPipe[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(displayPipe[0]);
    if (number.empty()) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        state.unavailableReason = options.serverProgram + " did not open a display";
        return state;
    }
    state.display = ":" + number;
    state.server = describe(server);
    if (!state.server) {
        waitpid(server, nullptr, WNOHANG);
        X11TestDisplayState gone;
        gone.unavailableReason = options.serverProgram + " exited after opening " + state.display;
        return gone;
    }
    if (!options.withWindowManager) return state;

    const std::string config = options.windowManagerConfig.empty() ? testWindowManagerConfig() : options.windowManagerConfig;
    const pid_t manager = spawn({options.windowManagerProgram, "--config-file", config, "--sm-disable"}, options.logPath, -1,
                                state.display, failure);
    std::string problem = manager < 0 ? failure : waitForWindowManager(state.display, manager, deadline);
    if (manager > 0) state.windowManager = describe(manager);
    if (problem.empty() && !state.windowManager) problem = "the window manager exited";
    if (!problem.empty()) {
        stop(state);
        throw std::runtime_error(problem);
    }
    return state;
}

std::string X11TestDisplay::stop(const X11TestDisplayState& state, double deadlineSeconds) {
    const Deadline deadline(deadlineSeconds);
    std::string leftOver;
    for (const auto& process : {state.windowManager, state.server}) {
        if (process && !terminate(*process, deadline.remainingMilliseconds() / 1000.0))
            leftOver += "pid " + std::to_string(process->pid) + " still running; ";
    }
    if (state.server && !state.display.empty()) {
        const std::string socket = "/tmp/.X11-unix/X" + state.display.substr(1);
        if (access(socket.c_str(), F_OK) == 0 && !isRunning(*state.server)) leftOver += socket + " left behind; ";
    }
    return leftOver;
}

}  // namespace vindrel::test_support
