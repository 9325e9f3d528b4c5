#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Support/TemporaryDirectory.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestKeyboard.hpp"
#include "X11/X11TestDeadline.hpp"
#include "X11/X11TestEnvironment.hpp"

extern char** environ;

using namespace vindrel::test_support;

namespace {

// The program as users run it, with the environment changed as given (an absent value unsets).
class VindrelProgram {
public:
    using Changes = std::map<std::string, std::optional<std::string>>;

    VindrelProgram(const std::vector<std::string>& arguments, const Changes& changes) {
        std::map<std::string, std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const auto equals = text.find('=');
            if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : changes) {
            if (value)
                environment[name] = *value;
            else
                environment.erase(name);
        }
        std::vector<std::string> environmentLines;
        for (const auto& [name, value] : environment) environmentLines.push_back(name + "=" + value);
        std::vector<std::string> argumentList{VINDREL_EXECUTABLE};
        argumentList.insert(argumentList.end(), arguments.begin(), arguments.end());

        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        const auto pointers = [](std::vector<std::string>& list) {
            std::vector<char*> result;
            for (auto& item : list) result.push_back(item.data());
            result.push_back(nullptr);
            return result;
        };
        auto argv = pointers(argumentList);
        auto envp = pointers(environmentLines);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~VindrelProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }

    // Reads the program's output until standard error holds the text, or the deadline.
    bool waitForError(const std::string& text, double seconds = 20) {
        Deadline deadline(seconds);
        while (error_.find(text) == std::string::npos) {
            if (deadline.expired() || !readSome(deadline)) return false;
        }
        return true;
    }

    // Reads everything until the program ends; its exit status, or -1 when it did not end in time.
    int finish(double seconds = 20) {
        Deadline deadline(seconds);
        while (readSome(deadline)) {
        }
        // Output closed early, or a program that hangs with its pipes open: the rest of the deadline is given to
        // its exit, and a program still running then is killed, so a hang fails the test instead of stalling the run.
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(pid_, &status, WNOHANG)) == 0 && !deadline.expired()) {
            ::usleep(10'000);
        }
        if (ended != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void signal(int number) { ::kill(pid_, number); }
    const std::string& output() const { return output_; }
    const std::string& error() const { return error_; }

private:
    bool readSome(const Deadline& deadline) {
        pollfd entries[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (::poll(entries, 2, deadline.remainingMilliseconds()) <= 0) return false;
        bool open = false;
        char buffer[4096];
        for (int index = 0; index < 2; ++index) {
            if (!entries[index].revents) {
                open = true;
                continue;
            }
            const ssize_t count = ::read(entries[index].fd, buffer, sizeof buffer);
            if (count > 0) {
                (index == 0 ? output_ : error_).append(buffer, static_cast<std::size_t>(count));
                open = true;
            }
        }
        return open;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string output_, error_;
};

struct Run {
    int status;
    std::string output;
};

Run run(const std::vector<std::string>& arguments, const VindrelProgram::Changes& changes) {
    VindrelProgram program(arguments, changes);
    const int status = program.finish();
    return {status, program.output()};
}

}  // namespace

class VindrelProgramTests : public X11DisplayTest {};

TEST_F(VindrelProgramTests, OneShotChecksPrintOneLineWithAndWithoutADisplay) {
    // Qt on xcb aborts without a display: a check that started it would not exit 0.
    const VindrelProgram::Changes noDisplay{{"DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}};
    const VindrelProgram::Changes onDisplay{{"DISPLAY", display()}};
    struct Case {
        std::vector<std::string> arguments;
        const VindrelProgram::Changes* changes;
        std::string output;
        int status;
    };
    const std::vector<Case> cases{
        {{"--verify-accessibility"}, &noDisplay, "accessibility=untrusted\n", 1},
        {{"--verify-keyboard-capture"}, &noDisplay, "keyboard-capture=unavailable\n", 1},
        {{"--verify-keyboard-capture", "--verify-accessibility"}, &onDisplay, "accessibility=trusted\n", 0},
        {{"--verify-keyboard-capture"}, &onDisplay, "keyboard-capture=available\n", 0},
    };
    for (const auto& c : cases) {
        const auto result = run(c.arguments, *c.changes);
        EXPECT_EQ(result.output, c.output) << testing::PrintToString(c.arguments);
        EXPECT_EQ(result.status, c.status) << testing::PrintToString(c.arguments);
    }
    for (const auto& arguments : {std::vector<std::string>{"--version"},
                                  std::vector<std::string>{"--verify-accessibility", "--version"}}) {
        const auto result = run(arguments, noDisplay);
        EXPECT_TRUE(result.output.starts_with("vindrel ")) << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        EXPECT_EQ(result.status, 0);
    }
}

TEST_F(VindrelProgramTests, ALaunchWithoutADisplaySaysSoAndLeavesTheFolderFree) {
    TemporaryDirectory directory;
    const VindrelProgram::Changes environment{{"DISPLAY", std::nullopt},
                                              {"QT_QPA_PLATFORM", std::nullopt},
                                              {"VINDREL_SUPPORT_DIR", (directory / "support").string()}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        VindrelProgram program({}, environment);
        EXPECT_EQ(program.finish(), 1);
        EXPECT_EQ(program.error(), "vindrel: cannot open the X display (DISPLAY is not set)\n");
    }
}

// The program on the test display with its own support folder, logging to standard error, where the tests
// read the lines that say how far it got.
VindrelProgram::Changes runningOnDisplay(const std::string& display, const std::filesystem::path& supportFolder) {
    // No session bus, and none started for the display either (see EndToEndVindrel::environment).
    return {{"DISPLAY", display},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
            {"VINDREL_LOG_STDERR", "1"},
            {"VINDREL_SUPPORT_DIR", supportFolder.string()}};
}

// Whether the display shows a managed window with this title.
bool showsWindow(X11TestConnection& x, const std::string& title) {
    for (const std::uint32_t window : x.clientList())
        if (x.text(window, "_NET_WM_NAME") == title) return true;
    return false;
}

TEST_F(VindrelProgramTests, ALaterStartHandsOverToTheRunningOneAndFailsWhenItDoesNotAnswer) {
    TemporaryDirectory directory;
    const VindrelProgram::Changes environment = runningOnDisplay(display(), directory / "support");
    VindrelProgram first({"--skip-welcome"}, environment);
    ASSERT_TRUE(first.waitForError("Launch ready: tray=")) << first.error();
    ASSERT_TRUE(first.waitForError("Hotkeys registered: reason=")) << first.error();
    X11TestConnection x(display());

    // A later start opens what it was asked for in the running one, and exits at once.
    const auto about = run({"--show-about"}, environment);
    EXPECT_EQ(about.status, 0);
    EXPECT_EQ(about.output, "");
    EXPECT_TRUE(x.waitUntil([&] { return showsWindow(x, "About Vindrel"); }, 20)) << first.error();
    // A plain start raises Settings; "--Version" and "--version=1" are no checks but plain starts too.
    for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"--Version", "--version=1"}}) {
        const auto later = run(arguments, environment);
        EXPECT_EQ(later.status, 0) << testing::PrintToString(arguments);
        EXPECT_EQ(later.output, "");
    }
    EXPECT_TRUE(x.waitUntil([&] { return showsWindow(x, "Vindrel Settings"); }, 20)) << first.error();

    first.signal(SIGSTOP);
    VindrelProgram stalled({"--show-about"}, environment);
    EXPECT_EQ(stalled.finish(), 1);
    EXPECT_EQ(stalled.error(), "vindrel: another instance holds " + (directory / "support" / "vindrel.lock").string() +
                                   " but does not answer\n");
    first.signal(SIGCONT);
}

TEST_F(VindrelProgramTests, TerminationBySignalSavesTheActivityOfAFocusChange) {
    TemporaryDirectory directory;
    const VindrelProgram::Changes environment = runningOnDisplay(display(), directory / "support");
    X11TestClient client(display());
    client.open("notes", "title=Notes%20two geometry=300x200+120+120");
    VindrelProgram program({"--skip-welcome"}, environment);
    ASSERT_TRUE(program.waitForError("Launch ready: tray=")) << program.error();
    // The window manager gives a new window the focus.
    const xcb_window_t editor = client.open("editor", "title=Editor%20one geometry=300x200+40+40");
    const auto activity = directory / "support" / "window-activity.json";
    // The focus change is recorded in memory; only termination is sure to write it.
    ASSERT_TRUE(program.waitForError("window=" + std::to_string(editor) + " evidence=")) << program.error();

    program.signal(SIGTERM);
    EXPECT_EQ(program.finish(), 0) << program.error();
    EXPECT_NE(program.error().find("Terminating on signal 15"), std::string::npos);
    ASSERT_TRUE(std::filesystem::exists(activity));
    std::ifstream in(activity);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Editor one"), std::string::npos) << text;
}

TEST_F(VindrelProgramTests, TerminationBySignalEndsTheProcessWhileTheSidebarIsShown) {
    // The sidebar panel refuses a close from outside; termination must end the process all the same.
    TemporaryDirectory directory;
    X11TestClient client(display());
    client.open("notes", "title=Notes%20three geometry=300x200+120+120");
    VindrelProgram program({"--skip-welcome", "--show-sidebar"}, runningOnDisplay(display(), directory / "support"));
    ASSERT_TRUE(program.waitForError("Launch ready: tray=")) << program.error();
    ASSERT_TRUE(program.waitForError("Hotkeys registered: reason=")) << program.error();
    X11TestConnection x(display());
    ASSERT_TRUE(x.waitUntil([&] { return showsWindow(x, "Vindrel Sidebar"); }, 20)) << program.error();

    program.signal(SIGTERM);
    EXPECT_EQ(program.finish(), 0) << program.error();
    EXPECT_NE(program.error().find("Terminating on signal 15"), std::string::npos);
}

TEST_F(VindrelProgramTests, HoldingSuperAndTappingTabSwitchesToTheWindowUsedBefore) {
    TemporaryDirectory directory;
    const VindrelProgram::Changes environment = runningOnDisplay(display(), directory / "support");
    X11TestConnection x(display());
    const auto activeWindow = [&] {
        const std::vector<std::uint32_t> values = x.values(x.root(), "_NET_ACTIVE_WINDOW");
        return values.empty() ? 0U : values.front();
    };
    X11TestClient client(display());
    VindrelProgram program({"--skip-welcome"}, environment);
    ASSERT_TRUE(program.waitForError("Hotkeys registered: reason=")) << program.error();
    // Two windows used one after the other, each confirmed by the registry as it takes the focus.
    const xcb_window_t first = client.open("first", "title=First%20window geometry=300x200+40+40");
    ASSERT_TRUE(program.waitForError("window=" + std::to_string(first) + " evidence=")) << program.error();
    const xcb_window_t second = client.open("second", "title=Second%20window geometry=300x200+120+120");
    ASSERT_TRUE(program.waitForError("window=" + std::to_string(second) + " evidence=")) << program.error();
    ASSERT_EQ(activeWindow(), second);

    X11TestKeyboard keyboard(display());
    const xcb_keycode_t super = keyboard.keyCode(X11TestKeyboard::superLeft);
    keyboard.press(super);
    keyboard.tap(keyboard.keyCode(X11TestKeyboard::tab));
    // Held while the list moves on, as a hand holds it.
    ASSERT_TRUE(program.waitForError("Moved delta=1 row=1")) << program.error();
    keyboard.release(super);
    EXPECT_TRUE(x.waitUntil([&] { return activeWindow() == first; }, 20)) << program.error();
    EXPECT_TRUE(program.waitForError("window=" + std::to_string(first) + " resolution=exactWindow")) << program.error();
}
