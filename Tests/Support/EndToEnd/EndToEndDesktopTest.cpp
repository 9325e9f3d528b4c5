#include "EndToEnd/EndToEndDesktopTest.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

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
    keys_ = std::make_unique<EndToEndKeys>(display());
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

}  // namespace vindrel::test_support
