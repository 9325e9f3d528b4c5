#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "EndToEnd/EndToEndVindrel.hpp"
#include "EndToEnd/EndToEndWindows.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestDisplay.hpp"

using namespace vindrel::test_support;

// The program on a display of its own, which the test then kills or freezes under it.
class DisplayLossEndToEndTests : public ::testing::Test {
protected:
    static constexpr double deadline = 30;

    void SetUp() override {
        start();
        if (!display_.isAvailable()) return;
        ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", 60)) << vindrel_->program().errorText();
        // The window that has the focus is in the history; the file goes, so only a save at the end makes it again.
        ASSERT_TRUE(EndToEndVindrel::waitForFiles(vindrel_->supportDirectory(),
                                                  [&] { return !vindrel_->recentTitles().empty(); }, deadline))
            << vindrel_->program().errorText();
        focused_ = vindrel_->recentTitles().front();
        std::filesystem::remove(vindrel_->supportDirectory() / "window-activity.json");
    }

    // The display, two windows and the program, which is not waited for.
    void start() {
        // The test applications die with their display; telling them to stop must not end the test.
        previousPipeHandler_ = std::signal(SIGPIPE, SIG_IGN);
        X11TestDisplay::Options options;
        display_ = X11TestDisplay::start(options);
        if (!display_.isAvailable()) GTEST_SKIP() << X11TestDisplay::skipMessage(display_.unavailableReason);
        windows_ = std::make_unique<EndToEndWindows>(
            display_.display, std::vector<EndToEndWindowPlan>{{"editor", "Draft", 0}, {"viewer", "Photo", 0}});
        EndToEndVindrel::Options program;
        program.configuration = EndToEndVindrel::configuration();
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display_.display, program);
    }

    void TearDown() override {
        if (HasFailure() && vindrel_) std::cerr << "vindrel's log:\n" << vindrel_->program().timedErrorLines();
        if (vindrel_) vindrel_->program().stop();
        vindrel_.reset();
        windows_.reset();
        if (frozen_ && X11TestDisplay::isRunning(*display_.server)) ::kill(display_.server->pid, SIGCONT);
        if (display_.isAvailable()) X11TestDisplay::stop(display_);
        std::signal(SIGPIPE, previousPipeHandler_);
    }

    // The history was written at the end, with the window focused before.
    void expectSavedHistory() const {
        const auto titles = vindrel_->recentTitles();
        EXPECT_NE(std::find(titles.begin(), titles.end(), focused_), titles.end()) << "no saved history with " << focused_;
    }

    // The server is stopped, then the program told to end: its connections are cut 2 s after the signal, and what
    // waited on them (or would open a new one) ends at once, so the exit comes well within a second after that.
    void freezeAndTerminate() {
        ASSERT_EQ(::kill(display_.server->pid, SIGSTOP), 0);
        frozen_ = true;
        const auto signalled = std::chrono::steady_clock::now();
        vindrel_->program().signal(SIGTERM);
        EXPECT_EQ(vindrel_->program().waitForExit(10), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(3000));
        EXPECT_TRUE(vindrel_->program().waitForLine("vindrel: ended on signal 15 without the X display", 1))
            << vindrel_->program().errorText();
    }

    // Neither sanitizer reported anything.
    void expectCleanLog() const {
        const auto log = vindrel_->program().errorText();
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "Segmentation"})
            EXPECT_EQ(log.find(report), std::string::npos) << report << " in:\n" << log;
    }

    X11TestDisplayState display_;
    std::unique_ptr<EndToEndWindows> windows_;
    std::unique_ptr<EndToEndVindrel> vindrel_;
    std::string focused_;
    bool frozen_ = false;
    void (*previousPipeHandler_)(int) = SIG_DFL;
};

TEST_F(DisplayLossEndToEndTests, TheDisplayGoingAwayEndsTheProgramInOrderWithTheHistorySaved) {
    ASSERT_TRUE(display_.server);
    ASSERT_EQ(::kill(display_.server->pid, SIGKILL), 0);
    EXPECT_EQ(vindrel_->program().waitForExit(deadline), 1);
    EXPECT_TRUE(vindrel_->program().waitForLine("vindrel: the X display " + display_.display + " went away", 1))
        << vindrel_->program().errorText();
    expectSavedHistory();
    expectCleanLog();
}

// A write to the dead connection must fail, not end the program on SIGPIPE before it saved. The program is kept
// busy asking for titles as one window retitles without pause, so the display goes while it writes to it; each
// round is a start of its own (run more of them with --gtest_repeat).
class DisplayLossWhileWritingEndToEndTests : public DisplayLossEndToEndTests,
                                             public ::testing::WithParamInterface<int> {};

TEST_P(DisplayLossWhileWritingEndToEndTests, TheDisplayGoingAwayWhileTheProgramWritesToItEndsItInOrder) {
    ASSERT_TRUE(display_.server);
    std::ifstream status("/proc/" + std::to_string(vindrel_->pid()) + "/status");
    std::string line;
    std::uint64_t caught = 0;
    while (std::getline(status, line))
        if (line.starts_with("SigCgt:")) caught = std::stoull(line.substr(7), nullptr, 16);
    EXPECT_NE(caught & (std::uint64_t{1} << (SIGPIPE - 1)), 0u) << "SIGPIPE would end the program";

    const xcb_window_t window = windows_->titled("Photo").id;
    std::mutex mutex;
    std::condition_variable flooding;
    std::uint64_t sent = 0;
    std::thread retitling([&] {
        xcb_connection_t* connection = xcb_connect(display_.display.c_str(), nullptr);
        auto* name = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 12, "_NET_WM_NAME"), nullptr);
        auto* utf8 = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 11, "UTF8_STRING"), nullptr);
        for (std::uint64_t count = 0; name && utf8 && !xcb_connection_has_error(connection); ++count) {
            const std::string title = "Photo " + std::to_string(count);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, name->atom, utf8->atom, 8,
                                static_cast<std::uint32_t>(title.size()), title.data());
            // A round trip now and then keeps the flood at the pace the server takes it.
            if (count % 64 == 63)
                std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
            std::lock_guard lock(mutex);
            sent = count;
            flooding.notify_all();
        }
        std::free(name);
        std::free(utf8);
        xcb_disconnect(connection);
    });
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(flooding.wait_for(lock, std::chrono::seconds(10), [&] { return sent >= 2000; }));
    }
    ASSERT_EQ(::kill(display_.server->pid, SIGKILL), 0);
    retitling.join();
    EXPECT_EQ(vindrel_->program().waitForExit(deadline), 1);
    EXPECT_TRUE(vindrel_->program().waitForLine("vindrel: the X display " + display_.display + " went away", 1))
        << vindrel_->program().errorText();
    expectSavedHistory();
    expectCleanLog();
}

INSTANTIATE_TEST_SUITE_P(Rounds, DisplayLossWhileWritingEndToEndTests, ::testing::Range(1, 4));

// The server freezes just after the program saw a focus change it has not saved yet: the signal still ends it in
// order, with that focus saved, once its connections are cut.
TEST_F(DisplayLossEndToEndTests, ATerminationSignalEndsTheProgramWhileTheDisplayIsFrozen) {
    ASSERT_TRUE(display_.server);
    const auto other = std::find_if(windows_->windows().begin(), windows_->windows().end(),
                                    [&](const EndToEndWindows::Window& window) { return window.plan.title != focused_; });
    ASSERT_NE(other, windows_->windows().end());
    const auto lines = vindrel_->program().lineCount();
    X11TestConnection pager(display_.display);
    pager.sendRootMessage(other->id, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME});
    ASSERT_TRUE(vindrel_->program().waitForLine("Confirmed focus pid=" + std::to_string(windows_->pidOf(other->plan.application)) +
                                                    " window=" + std::to_string(other->id),
                                                deadline, lines))
        << vindrel_->program().errorText();
    freezeAndTerminate();
    focused_ = other->plan.title;
    const auto titles = vindrel_->recentTitles();
    EXPECT_FALSE(titles.empty() || titles.front() != focused_)
        << "the focus waiting to be saved was lost: " << ::testing::PrintToString(titles);
    expectCleanLog();
}

// The server freezes while the program is still starting, often in one of its round trips: once that ends with the
// cut, the start goes on (the keyboard tap, the pointer reader and the like open connections of their own) and must
// not wait on the frozen server either.
class DisplayFrozenAtStartEndToEndTests : public DisplayLossEndToEndTests {
protected:
    void SetUp() override { start(); }
};

TEST_F(DisplayFrozenAtStartEndToEndTests, ATerminationSignalEndsTheProgramInOrderWhenTheDisplayFreezesDuringItsStart) {
    ASSERT_TRUE(display_.server);
    ASSERT_TRUE(vindrel_->program().waitForLine("WindowServer initialization", 60)) << vindrel_->program().errorText();
    freezeAndTerminate();
    expectCleanLog();
}
