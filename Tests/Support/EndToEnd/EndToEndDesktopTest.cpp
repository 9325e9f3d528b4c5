#include "EndToEnd/EndToEndDesktopTest.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <cerrno>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "X11/X11TestWindowManager.hpp"

namespace vindrel::test_support {

void EndToEndDesktopTest::SetUp() {
    X11DisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    screen_ = std::make_unique<EndToEndScreen>(display());
    ASSERT_TRUE(screen_->showDesktop(0));
    windows_ = std::make_unique<EndToEndWindows>(display(), EndToEndWindows::population(30));
    ASSERT_TRUE(screen_->waitUntil([&] {
        const auto listed = screen_->x().clientList();
        const auto ids = windows_->ids();
        return std::all_of(ids.begin(), ids.end(),
                           [&](auto id) { return std::find(listed.begin(), listed.end(), id) != listed.end(); });
    }, eventDeadline()));
    placeOnPlannedDesktops();
    if (HasFatalFailure()) return;
    keys_ = std::make_unique<EndToEndKeys>(display());
}

void EndToEndDesktopTest::placeOnPlannedDesktops() {
    const auto& state = X11TestEnvironment::shared().state;
    const auto* manager = X11TestWindowManager::named(state.windowManagerName);
    if (manager && manager->moveCommand) {
        // Every window, even one already on its desktop's index: the manager numbers only the desktops it keeps
        // (i3's one workspace left by the last test is desktop 0 whatever its name).
        std::vector<X11TestWindowManager::Move> moves;
        for (const auto& window : windows_->windows()) moves.push_back({window.id, window.plan.desktop});
        const auto command = manager->moveCommand(moves);
        const pid_t mover = fork();
        ASSERT_GE(mover, 0) << std::strerror(errno);
        if (mover == 0) {
            setenv("DISPLAY", display().c_str(), 1);
            std::vector<char*> arguments;
            for (const auto& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
            arguments.push_back(nullptr);
            execvp(arguments[0], arguments.data());
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(mover, &status, 0), mover);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << command.front() << " failed to move the windows: status " << status;
    }
    // Scenarios across desktops mean nothing with every window on one.
    ASSERT_TRUE(screen_->waitUntil([&] {
        const auto& windows = windows_->windows();
        return std::all_of(windows.begin(), windows.end(),
                           [&](const auto& window) { return screen_->desktopOf(window.id) == window.plan.desktop; });
    }, eventDeadline())) << state.windowManagerName << " did not put the windows on the desktops they asked for";
    // Moving them leaves the manager on the desktop it was on, which need not be the first any more.
    ASSERT_TRUE(screen_->showDesktop(0, eventDeadline()));
}

void EndToEndDesktopTest::TearDown() {
    if (HasFailure() && screen_) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        screen_->saveScreenshot(std::filesystem::path(VINDREL_END_TO_END_SCREENSHOTS) /
                                (std::string("failed-") + test->name() + ".png"));
    }
    if (vindrel_) {
        vindrel_->program().stop();
        if (HasFailure() || std::getenv("VINDREL_E2E_SHOW_LOG")) std::cerr << "vindrel's log:\n" << vindrel_->program().timedErrorLines();
    }
    vindrel_.reset();
    windows_.reset();
    if (screen_) screen_->showDesktop(0);
}

bool EndToEndDesktopTest::waitForFocus(xcb_window_t window) {
    return screen_->waitUntil([&] { return screen_->inputFocus() == window && screen_->activeWindow() == window; },
                              eventDeadline());
}

bool EndToEndDesktopTest::quickTap() {
    const auto lines = vindrel_->program().lineCount();
    keys_->press(EndToEndKeys::super);
    keys_->tap(EndToEndKeys::tab);
    // (A release a few milliseconds after the press is sometimes missed today, and the panel then stays up.)
    const bool pressed = vindrel_->program().waitForLine("event=hotkey-main", eventDeadline(), lines).has_value();
    keys_->release(EndToEndKeys::super);
    return pressed;
}

void EndToEndDesktopTest::focus(const std::string& title) {
    const auto window = id(title);
    // A manager that focuses a window of its own choice when it shows a desktop (marco) can do so after the request
    // on a loaded machine: asked again, as a user clicks again, until the deadline.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(eventDeadline());
    bool focused = false;
    while (!focused && std::chrono::steady_clock::now() < until) {
        screen_->requestActivation(window);
        focused = screen_->waitUntil([&] { return screen_->inputFocus() == window && screen_->activeWindow() == window; }, 2);
    }
    ASSERT_TRUE(focused) << title;
}

void EndToEndDesktopTest::focusInOrder(const std::vector<std::string>& titles) {
    // A manager that focuses a desktop's last window on the way to the one asked for can have it counted too when
    // the machine is loaded; as a user would, the windows are then activated again in order.
    constexpr int attempts = 3;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        bool ordered = true;
        for (const auto& title : titles) {
            focus(title);
            if (HasFatalFailure()) return;
            std::vector<std::string> expected;
            for (auto it = titles.begin(); it != titles.end(); ++it) {
                expected.insert(expected.begin(), *it);
                if (*it == title) break;
            }
            if (attempt < attempts) {
                ordered = vindrel_->waitForRecentTitles(expected, eventDeadline() / 3);
                if (!ordered) break;
            } else {
                ASSERT_TRUE(vindrel_->waitForRecentTitles(expected, eventDeadline()))
                    << title << "; the program's recency: " << ::testing::PrintToString(vindrel_->recentTitles());
            }
        }
        if (ordered) return;
    }
}

xcb_window_t EndToEndDesktopTest::holdUntilPanelMaps(std::uint32_t key, int taps) {
    const auto mark = screen_->mark();
    keys_->press(EndToEndKeys::super);
    for (int tap = 0; tap < taps; ++tap) keys_->tap(key);
    const auto mapped = vindrel_->waitForPanelMap(*screen_, mark, eventDeadline());
    EXPECT_TRUE(mapped) << "the panel did not map while Super was held";
    return mapped ? mapped->window : XCB_NONE;
}

xcb_window_t EndToEndDesktopTest::typeFromTheTabPress(std::string_view text, std::chrono::milliseconds spacing) {
    const auto mark = screen_->mark();
    keys_->press(EndToEndKeys::super);
    keys_->tap(EndToEndKeys::tab);
    keys_->type(text, spacing);
    const auto mapped = vindrel_->waitForPanelMap(*screen_, mark, eventDeadline());
    EXPECT_TRUE(mapped) << "no panel after typing";
    return mapped ? mapped->window : XCB_NONE;
}

bool EndToEndDesktopTest::waitForSearchWithFocus(xcb_window_t panel) {
    const bool shown = screen_->waitUntil([&] {
        return screen_->title(panel) == "Vindrel Search Windows" && screen_->isViewable(panel) && screen_->inputFocus() == panel;
    }, eventDeadline());
    EXPECT_TRUE(shown) << screen_->title(panel) << "; focus " << screen_->inputFocus();
    return shown;
}

std::string EndToEndDesktopTest::editorKeys() {
    focus("notes-4.txt");
    keys_->tap('s');
    return windows_->client("editor").command("keys until=" + std::to_string(keys_->keyCode('s')));
}

bool EndToEndDesktopTest::pressed(const std::string& keys, std::uint32_t symbol) {
    return keys.find(" press:" + std::to_string(keys_->keyCode(symbol)) + ":") != std::string::npos;
}

}  // namespace vindrel::test_support
