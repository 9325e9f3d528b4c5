/*
 * Starts and stops an X server for tests, with a window manager when asked. start() spawns the
 * server, reads its display number from a pipe, then makes a home folder, spawns the manager and
 * waits until it manages windows. The resulting state can be written as text and parsed back, so
 * the process that calls stop() need not be the one that started the display. Processes are
 * recorded by pid and start time, so a reused pid is not mistaken for the recorded one. A server
 * that fails to start is reported in the state, while a manager that fails makes start() stop
 * everything and throw.
 */
#include "X11/X11TestDisplay.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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
#include "X11/X11TestWindowManager.hpp"

#ifndef VINDREL_OPENBOX_RC
#define VINDREL_OPENBOX_RC ""
#endif

namespace vindrel::test_support {
namespace {

// Returns the value of the first line that has the key followed directly by '='. Looking for
// "window-manager" thus passes over "window-manager-name=...", which has '-' at index 14. The size
// test comes first so that this index exists. The value runs to the end of the line and may
// contain '=' itself.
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
    // kill() gives zero and negative numbers the meaning of a group, so a pid that is not positive
    // is refused here.
    if (!(in >> process.pid >> process.startTime) || process.pid <= 0) return std::nullopt;
    return process;
}

std::string describeProcess(const X11TestProcess& process) {
    return std::to_string(process.pid) + " " + std::to_string(process.startTime);
}

// Starts a program in a session of its own, so that a test runner's signals to its group miss it,
// with its output in the log and only `keepOpen` inherited. Reports an exec failure as errno text.
pid_t spawn(const std::vector<std::string>& arguments, const std::string& logPath, int keepOpen,
            const std::string& display, std::string& failure, const X11TestWindowManager::Environment& environment = {}) {
    int report[2];
    // Tells a failed exec from a good one. A successful exec closes the write end and the parent
    // reads end of file; a failed one sends errno. The parent blocks until one of the two happens,
    // so when spawn() returns a pid, the program has replaced the forked copy.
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
        // Also makes the child the leader of a process group whose id is its pid, which
        // terminateGroup() relies on.
        setsid();
        const int in = open("/dev/null", O_RDONLY);
        // Opened for appending because the server and the window manager are given the same log.
        const int out = logPath.empty() ? open("/dev/null", O_WRONLY) : open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Closes descriptors that the test process opened without close-on-exec. The report pipe
        // has to stay until exec, or a failure could not be told. A keepOpen of -1 matches none.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepOpen && fd != report[1]) close(fd);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        for (const auto& [name, value] : environment) {
            // An entry without a value removes the variable.
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::vector<char*> argv;
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] auto written = write(report[1], &error, sizeof error);
        _exit(127);
    }
    // The parent's copy must go first; while it is open, the read below would not see end of file
    // after a good exec.
    close(report[1]);
    int error = 0;
    const auto got = read(report[0], &error, sizeof error);
    close(report[0]);
    // Only a whole int means failure. The child is on its way to _exit() by then, so the blocking
    // wait is short.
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
    // A pidfd can be polled for a process that is not our child, which waitpid() cannot wait for.
    // ESRCH means that the process is already gone, which counts as ended; any other failure to
    // open counts as not ended.
    const int fd = pidfdOpen(pid);
    if (fd < 0) return errno == ESRCH;
    bool ended = false;
    while (!ended) {
        pollfd entry{fd, POLLIN, 0};
        const int ready = poll(&entry, 1, deadline.remainingMilliseconds());
        // An interrupted poll() goes round again with the time that is left; a timeout or another
        // error leaves `ended` false.
        if (ready > 0) ended = true;
        else if (ready == 0 || errno != EINTR) break;
    }
    close(fd);
    // Returns at once with an error if the process is not our child.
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
    // The second look rules out a property left on the root by a manager that has died: its window
    // is gone, or the id belongs to a window that does not name itself.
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
        // The length is in bytes, four to a window id.
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i) found = windows[i] == window;
    }
    std::free(reply);
    return found;
}

// Keeps a missing property apart from a value of 0, which is what _NET_CURRENT_DESKTOP holds on
// the first desktop.
std::optional<std::uint32_t> cardinal(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    std::optional<std::uint32_t> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
        std::uint32_t read = 0;
        std::memcpy(&read, xcb_get_property_value(reply), 4);
        value = read;
    }
    std::free(reply);
    return value;
}

// Waits for an EWMH window manager that manages windows: the root's _NET_SUPPORTING_WM_CHECK names a
// window that names itself, then a probe window shows up in _NET_CLIENT_LIST and leaves it again (a manager
// announces itself before its event loop runs, and windows mapped meanwhile can be missed), and the desktops
// are in place (some managers publish them after the check, from settings read later).
std::string waitForWindowManager(const std::string& display, pid_t manager, int desktops, const Deadline& deadline) {
    // Returns an empty string on success, otherwise what went wrong. It opens a connection of its
    // own and closes it on each way out.
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return "cannot connect to " + display;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t root = screen->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Changes to the root's properties wake the poll() in waitFor().
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t check = internAtom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_atom_t clientList = internAtom(connection, "_NET_CLIENT_LIST");
    const xcb_atom_t desktopCount = internAtom(connection, "_NET_NUMBER_OF_DESKTOPS");
    const xcb_atom_t currentDesktop = internAtom(connection, "_NET_CURRENT_DESKTOP");
    std::string problem;
    // Tests the condition first, then whether the manager has exited, then the time, so a
    // condition that holds at the last moment still counts. Failures are told through `problem`,
    // which the steps further down check before they go on.
    auto waitFor = [&](const std::function<bool()>& condition, const Deadline& until, const char* what) {
        while (!condition()) {
            // Gives 0 while the manager runs. Once it has exited this also reaps it, so describe()
            // finds nothing for that pid later.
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
            // No attributes are set, so override-redirect stays off and the manager is asked to
            // handle the window like one of an application.
            xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              screen->root_visual, 0, nullptr);
            xcb_map_window(connection, probe);
            xcb_flush(connection);
            // Running out of time is no failure here: after 250 ms without the probe in the list,
            // `problem` is still empty and the loop tries a new window. If the manager exits,
            // `problem` is filled and the loop ends.
            managed = waitFor([&] { return listsClient(connection, root, clientList, probe); }, Deadline(0.25), "");
            // The overall deadline is looked at between probes, so the wait can run over it by up
            // to one slice of 250 ms.
            if (!managed && problem.empty() && deadline.expired()) problem = "the window manager manages no window";
            xcb_destroy_window(connection, probe);
            xcb_flush(connection);
            // Waits for the probe to leave the list, so that a test does not find it among the
            // managed windows.
            if (managed) waitFor([&] { return !listsClient(connection, root, clientList, probe); }, deadline, "the window manager kept a destroyed window");
        }
    }
    if (problem.empty())
        waitFor([&] {
            const auto count = cardinal(connection, root, desktopCount);
            // The current desktop is tested for being published, not for its value, so desktop 0
            // passes.
            return count && *count >= static_cast<std::uint32_t>(desktops) && cardinal(connection, root, currentDesktop);
        }, deadline, "the window manager did not publish its desktops");
    xcb_disconnect(connection);
    return problem;
}

// Makes the manager's home folder from its template (when it has one), with the runtime folder its helpers want.
std::filesystem::path makeHome(const X11TestWindowManager& manager) {
    // mkdtemp() replaces the six X in place with characters that make the name unique. The
    // "vindrel-" prefix must stay: stop() removes only folders whose name starts with it.
    std::string pattern = (std::filesystem::temp_directory_path() / ("vindrel-" + manager.name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a home folder: " + std::string(std::strerror(errno)));
    const std::filesystem::path home = pattern;
    const auto source = X11TestWindowManager::templates() / manager.name;
    std::error_code error;
    // A manager without a template (its configuration is elsewhere) gets an empty home.
    if (std::filesystem::is_directory(source, error)) std::filesystem::copy(source, home, std::filesystem::copy_options::recursive, error);
    else error.clear();
    // Each step runs only while `error` is clear, so a failure skips the steps after it and ends
    // in the throw.
    if (!error) std::filesystem::create_directories(home / ".runtime", error);
    // Replaces the mode with 0700, whatever the umask made of it.
    if (!error) std::filesystem::permissions(home / ".runtime", std::filesystem::perms::owner_all, error);
    if (error) {
        std::filesystem::remove_all(home, error);
        throw std::runtime_error("cannot fill the home folder of " + manager.name + ": " + error.message());
    }
    return home;
}

// Ends the manager and every helper it started (a session bus, a settings daemon): they share its process
// group, the session it leads. A group is signalled only while its leader is the recorded process, and the
// helpers still there once the leader has ended are killed.
bool terminateGroup(const X11TestProcess& leader, double deadlineSeconds) {
    // A negative pid addresses the whole process group. terminate() then signals the leader once
    // more, waits for it, and kills it if it outlasts the deadline.
    if (X11TestDisplay::isRunning(leader)) kill(-leader.pid, SIGTERM);
    const bool ended = X11TestDisplay::terminate(leader, deadlineSeconds);
    // terminate() is also true for a leader that had already ended, so helpers that outlived it
    // are killed in that case too.
    if (ended) kill(-leader.pid, SIGKILL);
    return ended;
}

}  // namespace

// Writes one key=value line for each field that is set, for example "display=:7" and "server=4711
// 98765", a pid and a start time. An unavailable display is its reason alone. A value must not
// contain a line break, since field() reads up to the end of the line.
std::string X11TestDisplayState::serialized() const {
    std::string text;
    if (!unavailableReason.empty()) return "unavailable=" + unavailableReason + "\n";
    text += "display=" + display + "\n";
    if (server) text += "server=" + describeProcess(*server) + "\n";
    if (windowManager) text += "window-manager=" + describeProcess(*windowManager) + "\n";
    if (!windowManagerName.empty()) text += "window-manager-name=" + windowManagerName + "\n";
    if (!windowManagerHome.empty()) text += "window-manager-home=" + windowManagerHome + "\n";
    if (tray) text += "tray=" + describeProcess(*tray) + "\n";
    return text;
}

// A reason for being unavailable wins over all other fields. Without one, a display name is
// required; a missing or malformed process entry only leaves that member empty.
std::optional<X11TestDisplayState> X11TestDisplayState::parse(std::string_view text) {
    X11TestDisplayState state;
    if (auto reason = field(text, "unavailable")) {
        // An empty reason would make the state look like an available display, so it gets a text.
        state.unavailableReason = reason->empty() ? "unknown" : *reason;
        return state;
    }
    auto display = field(text, "display");
    if (!display || display->empty()) return std::nullopt;
    state.display = *display;
    state.server = parseProcess(text, "server");
    state.windowManager = parseProcess(text, "window-manager");
    state.windowManagerName = field(text, "window-manager-name").value_or("");
    state.windowManagerHome = field(text, "window-manager-home").value_or("");
    state.tray = parseProcess(text, "tray");
    return state;
}

std::optional<X11TestProcess> X11TestDisplay::describe(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself contain spaces or ')', so the search
    // runs from the end. Two characters further on, past ") ", the state field begins.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string value;
    char state = 0;
    fields >> state;
    // Fields after the name start at the state (3); the start time is field 22.
    for (int index = 4; index <= 22; ++index) fields >> value;
    // A zombie has ended and only waits to be reaped, so it counts as not running.
    if (!fields || state == 'Z' || state == 'X') return std::nullopt;
    return X11TestProcess{pid, std::stoull(value)};
}

bool X11TestDisplay::isRunning(const X11TestProcess& process) {
    const auto now = describe(process.pid);
    // Both pid and start time must match; a later process that was given the same pid has another
    // start time.
    return now && *now == process;
}

std::optional<X11TestProcess> X11TestDisplay::launch(const std::vector<std::string>& arguments, const std::string& display,
                                                    const std::string& logPath, std::string& failure) {
    const pid_t pid = spawn(arguments, logPath, -1, display, failure);
    if (pid < 0) return std::nullopt;
    // spawn() proves only that the exec worked. A program that quits straight afterwards is found
    // gone or a zombie here and reported as a failure.
    auto process = describe(pid);
    if (!process) {
        waitpid(pid, nullptr, WNOHANG);
        failure = arguments.front() + " exited at once";
    }
    return process;
}

// True once the process has ended, also when it had before the call. SIGTERM gets the given time
// and SIGKILL two seconds more, so a call can take that much longer than its deadline.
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
    // dup() returns a copy without close-on-exec, so the flagged original can go.
    close(displayPipe[1]);
    std::string failure;
    // With -displayfd the server picks a free display number itself and writes it to the
    // descriptor, so runs side by side do not collide. -noreset keeps it from resetting when its
    // last client leaves, as happens when a lone test connection closes.
    const pid_t server = spawn({options.serverProgram, "-displayfd", std::to_string(inheritable), "-noreset", "-nolisten", "tcp",
                                "-screen", "0", "1920x1080x24"},
                               options.logPath, inheritable, "", failure);
    // This was the parent's last write end. If the server dies, the loop below now gets end of
    // file instead of waiting for the deadline.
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
        // The number ends with a line break: "12" and a newline give display ":12".
        if (read(displayPipe[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(displayPipe[0]);
    if (number.empty()) {
        // The server may still be running without having named a display, so it is killed before
        // the blocking wait.
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        state.unavailableReason = options.serverProgram + " did not open a display";
        return state;
    }
    state.display = ":" + number;
    state.server = describe(server);
    if (!state.server) {
        waitpid(server, nullptr, WNOHANG);
        // A fresh state, so that the display name already filled in is not reported for a server
        // that is gone.
        X11TestDisplayState gone;
        gone.unavailableReason = options.serverProgram + " exited after opening " + state.display;
        return gone;
    }
    if (!options.withWindowManager) return state;

    const auto* manager = X11TestWindowManager::named(options.windowManager);
    std::string problem;
    // From here on, problems are collected and handled in one place below, so that each of them
    // takes the server down too.
    if (!manager) problem = "no window manager named " + options.windowManager;
    pid_t managerPid = -1;
    if (manager) {
        state.windowManagerName = manager->name;
        try {
            const auto home = makeHome(*manager);
            // Recorded before the manager is spawned, so that stop() removes the folder even if
            // the spawn fails.
            state.windowManagerHome = home.string();
            const std::string config = options.windowManagerConfig.empty() ? testWindowManagerConfig() : options.windowManagerConfig;
            managerPid = spawn(manager->commandIn(home, config), options.logPath, -1, state.display, failure, manager->environmentIn(home));
            // A manager with dynamic desktops has to publish at least one desktop, the others at
            // least four.
            problem = managerPid < 0 ? failure
                                     : waitForWindowManager(state.display, managerPid, manager->dynamicDesktops ? 1 : 4, deadline);
        } catch (const std::exception& error) {
            problem = error.what();
        }
    }
    // Recorded even when the wait has failed, so that stop() ends a manager that is still running.
    if (managerPid > 0) state.windowManager = describe(managerPid);
    if (problem.empty() && !state.windowManager) problem = "the window manager exited";
    if (!problem.empty()) {
        // The caller gets no state when this throws, so nothing could be cleaned up later.
        stop(state);
        throw std::runtime_error(options.windowManager + ": " + problem);
    }
    return state;
}

std::string X11TestDisplay::stop(const X11TestDisplayState& state, double deadlineSeconds) {
    // The manager and the server share one deadline: of 5 s, a manager that takes 2 leaves the
    // server 3. The remaining milliseconds are turned back into seconds for each call.
    const Deadline deadline(deadlineSeconds);
    std::string leftOver;
    if (state.windowManager && !terminateGroup(*state.windowManager, deadline.remainingMilliseconds() / 1000.0))
        leftOver += "pid " + std::to_string(state.windowManager->pid) + " still running; ";
    if (state.server && !terminate(*state.server, deadline.remainingMilliseconds() / 1000.0))
        leftOver += "pid " + std::to_string(state.server->pid) + " still running; ";
    // Only a folder this class made is removed, whatever the state file says.
    if (!state.windowManagerHome.empty() &&
        std::filesystem::path(state.windowManagerHome).filename().string().starts_with("vindrel-")) {
        std::error_code error;
        // An error is added to the returned text instead of thrown, so the check below still runs.
        // An empty return value means that nothing was left over.
        std::filesystem::remove_all(state.windowManagerHome, error);
        if (error) leftOver += state.windowManagerHome + " left behind: " + error.message() + "; ";
    }
    if (state.server && !state.display.empty()) {
        // Display ":7" has its socket at /tmp/.X11-unix/X7.
        const std::string socket = "/tmp/.X11-unix/X" + state.display.substr(1);
        // The socket counts as left over only once the server has ended; a server still running
        // was reported above.
        if (access(socket.c_str(), F_OK) == 0 && !isRunning(*state.server)) leftOver += socket + " left behind; ";
    }
    return leftOver;
}

}  // namespace vindrel::test_support
