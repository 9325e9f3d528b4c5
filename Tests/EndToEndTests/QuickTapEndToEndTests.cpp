#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "EndToEnd/EndToEndKeys.hpp"
#include "EndToEnd/EndToEndScreen.hpp"
#include "EndToEnd/EndToEndVindrel.hpp"
#include "EndToEnd/EndToEndWindows.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "X11/X11TestEnvironment.hpp"

using namespace vindrel::test_support;
using Kind = EndToEndScreen::EventKind;

namespace {

// Generous: the machine may be loaded; every wait ends on an event long before.
constexpr double deadline = 15;

}  // namespace

// The quickest Super+Tab a user makes: Super let go the moment Tab went down, so the release races the program's
// handling of the press. Every tap must switch, hidden, and leave no panel behind.
class QuickTapEndToEndTests : public X11DisplayTest {
protected:
    void SetUp() override {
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
        }, deadline));
        keys_ = std::make_unique<EndToEndKeys>(display());
        vindrel::AppSettings settings;
        settings.onboardingCompleted = true;
        EndToEndVindrel::Options options;
        options.configuration = settings.toJson().dump(2);
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display(), options);
        ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", 60)) << vindrel_->program().errorText();
    }

    void TearDown() override {
        if (vindrel_) {
            vindrel_->program().stop();
            if (HasFailure()) std::cerr << "vindrel's log:\n" << vindrel_->program().timedErrorLines();
        }
        vindrel_.reset();
        windows_.reset();
        if (screen_) screen_->showDesktop(0);
    }

    xcb_window_t id(const std::string& title) const { return windows_->titled(title).id; }

    bool waitForFocus(xcb_window_t window) {
        return screen_->waitUntil([&] { return screen_->inputFocus() == window && screen_->activeWindow() == window; },
                                  deadline);
    }

    std::unique_ptr<EndToEndScreen> screen_;
    std::unique_ptr<EndToEndWindows> windows_;
    std::unique_ptr<EndToEndKeys> keys_;
    std::unique_ptr<EndToEndVindrel> vindrel_;
};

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
