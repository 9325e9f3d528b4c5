#include <gtest/gtest.h>

#include <memory>

#include "EndToEnd/EndToEndDesktopTest.hpp"

using namespace vindrel::test_support;

// The quickest Super+Tab a user makes: Super let go the moment Tab went down, so the release races the program's
// handling of the press. Every tap must switch, hidden, and leave no panel behind.
class QuickTapEndToEndTests : public EndToEndDesktopTest {
protected:
    void SetUp() override {
        EndToEndDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        start();
    }

    void start() {
        EndToEndVindrel::Options options;
        options.configuration = EndToEndVindrel::configuration();
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display(), options);
        ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", 60)) << vindrel_->program().errorText();
    }
};

// Right after a start nothing was focused under the program's eyes but the current window: the first tap goes to
// the window below it on the screen, as the window manager stacked them.
TEST_F(QuickTapEndToEndTests, TheFirstTapAfterAStartGoesToTheWindowBelowTheCurrentOne) {
    vindrel_->program().stop();
    vindrel_.reset();
    for (const std::string title : {"Photo 2", "kernel build"}) {
        screen_->requestActivation(id(title));
        ASSERT_TRUE(waitForFocus(id(title))) << title;
    }
    start();
    ASSERT_FALSE(HasFatalFailure());
    const auto lines = vindrel_->program().lineCount();
    keys_->press(EndToEndKeys::super);
    keys_->tap(EndToEndKeys::tab);
    EXPECT_TRUE(vindrel_->program().waitForLine("event=hotkey-main", deadline, lines));
    keys_->release(EndToEndKeys::super);
    EXPECT_TRUE(waitForFocus(id("Photo 2"))) << "focus " << screen_->inputFocus();
}

TEST_F(QuickTapEndToEndTests, SuperLetGoRightAfterTheTabPressSwitchesEveryTimeWithoutAPanel) {
    // Two windows of the first desktop focused in turn: each tap goes from one to the other.
    std::vector<std::string> recent;
    for (const std::string title : {"Photo 1", "Photo 2"}) {
        screen_->requestActivation(id(title));
        ASSERT_TRUE(waitForFocus(id(title))) << title;
        recent.insert(recent.begin(), title);
        ASSERT_TRUE(vindrel_->waitForRecentTitles(recent, deadline)) << title;
    }
    const auto first = id("Photo 1"), second = id("Photo 2");
    for (int round = 0; round < 20; ++round) {
        const auto target = screen_->inputFocus() == first ? second : first;
        const auto lines = vindrel_->program().lineCount();
        const auto mark = screen_->mark();
        keys_->press(EndToEndKeys::super);
        keys_->tap(EndToEndKeys::tab);
        keys_->release(EndToEndKeys::super);
        ASSERT_TRUE(waitForFocus(target)) << "round " << round << ": focus " << screen_->inputFocus();
        // Once the program has verified the switch, a panel has had every chance to show.
        ASSERT_TRUE(vindrel_->program().waitForLine("event=window-activate", deadline, lines)) << "round " << round;
        ASSERT_FALSE(vindrel_->waitForPanelMap(*screen_, mark, 0)) << "round " << round << ": the panel showed";
        if (const auto panel = vindrel_->findPanel(*screen_)) {
            ASSERT_FALSE(screen_->isViewable(*panel)) << "round " << round << ": the panel stayed";
        }
    }
}
