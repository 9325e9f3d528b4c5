#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "EndToEnd/EndToEndVindrel.hpp"
#include "EndToEnd/EndToEndWindows.hpp"
#include "X11/X11TestDisplay.hpp"

using namespace vindrel::test_support;

// The program on a display of its own, which the test then kills or freezes under it.
class DisplayLossEndToEndTests : public ::testing::Test {
protected:
    static constexpr double deadline = 30;

    void SetUp() override {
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
        ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", 60)) << vindrel_->program().errorText();
        // The window that has the focus is in the history; the file goes, so only a save at the end makes it again.
        ASSERT_TRUE(EndToEndVindrel::waitForFiles(vindrel_->supportDirectory(),
                                                  [&] { return !vindrel_->recentTitles().empty(); }, deadline))
            << vindrel_->program().errorText();
        focused_ = vindrel_->recentTitles().front();
        std::filesystem::remove(vindrel_->supportDirectory() / "window-activity.json");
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

TEST_F(DisplayLossEndToEndTests, ATerminationSignalEndsTheProgramWhileTheDisplayIsFrozen) {
    ASSERT_TRUE(display_.server);
    ASSERT_EQ(::kill(display_.server->pid, SIGSTOP), 0);
    frozen_ = true;
    vindrel_->program().signal(SIGTERM);
    // Two grace periods of 2 s at most, however long the server stays frozen.
    EXPECT_EQ(vindrel_->program().waitForExit(10), 0);
    expectSavedHistory();
    expectCleanLog();
}
