#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <thread>

#include "EndToEnd/EndToEndDesktopTest.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "X11/X11TestClient.hpp"

using namespace vindrel::test_support;
using Kind = EndToEndScreen::EventKind;

// The switcher as a user meets it: the program started with 30 windows of four applications over four desktops,
// driven through its default shortcuts with XTest.
class SwitcherEndToEndTests : public EndToEndDesktopTest {
protected:
    void SetUp() override {
        EndToEndDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Recent windows from every desktop, so that a hold can reach another desktop.
        EndToEndVindrel::Options options;
        options.configuration = EndToEndVindrel::configuration(
            [](vindrel::AppSettings& settings) { settings.switcherDesktopScope = vindrel::SwitcherDesktopScope::allDesktops; });
        if (const char* trace = std::getenv("VINDREL_E2E_TRACE_ACTIVATION")) options.environment["VINDREL_TRACE_ACTIVATION"] = trace;
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display(), options);
        // Nothing is driven before the shortcuts are in place.
        ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", 60)) << vindrel_->program().errorText();
    }

    bool panelMappedSince(std::size_t mark) { return vindrel_->waitForPanelMap(*screen_, mark, 0).has_value(); }

    // The "results=" count of the hold's content line logged from line `from` on; none when there is none.
    std::optional<int> holdResults(std::size_t from, double seconds = deadline) {
        const auto line = vindrel_->program().waitForLine("event=hold-content", seconds, from);
        if (!line) return std::nullopt;
        std::smatch match;
        static const std::regex results(" results=([0-9]+)");
        if (!std::regex_search(line->text, match, results)) return std::nullopt;
        return std::stoi(match[1]);
    }

    // Once the panel has drawn, when it is shown.
    void screenshot(const std::string& name) {
        if (const auto panel = vindrel_->findPanel(*screen_); panel && screen_->isViewable(*panel)) {
            EXPECT_TRUE(screen_->waitForPixels(*panel, EndToEndScreen::isPainted, deadline)) << "the panel never drew";
        }
        EXPECT_TRUE(screen_->saveScreenshot(std::filesystem::path(VINDREL_END_TO_END_SCREENSHOTS) / (name + ".png")));
    }
};

TEST_F(SwitcherEndToEndTests, AQuickTapFocusesThePreviousWindowWithoutShowingThePanel) {
    focusInOrder({"notes-4.txt", "Photo 1"});
    ASSERT_FALSE(HasFatalFailure());
    const auto mark = screen_->mark();
    const auto lines = vindrel_->program().lineCount();
    EXPECT_TRUE(quickTap());
    EXPECT_TRUE(waitForFocus(id("notes-4.txt"))) << "focus " << screen_->inputFocus();
    // Once the program has verified the switch, the panel has had every chance to show.
    EXPECT_TRUE(vindrel_->program().waitForLine("event=window-activate", deadline, lines));
    EXPECT_FALSE(panelMappedSince(mark));
}

TEST_F(SwitcherEndToEndTests, TheFirstHoldListsWindowsAndItsReleaseFocusesTheThirdMostRecentOnItsDesktop) {
    // notes-2.txt is on the third desktop.
    focusInOrder({"notes-2.txt", "notes-4.txt", "Photo 1"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(screen_->showDesktop(0));
    const auto lines = vindrel_->program().lineCount();
    const auto panel = holdUntilPanelMaps(EndToEndKeys::tab, 2);
    ASSERT_NE(panel, XCB_NONE);
    EXPECT_EQ(screen_->title(panel), "Vindrel Recent Windows");
    // The session never freezes an empty list taken at start-up.
    EXPECT_EQ(holdResults(lines), 30);
    screenshot("switcher-recent-hold");

    const auto mark = screen_->mark();
    keys_->release(EndToEndKeys::super);
    const auto target = id("notes-2.txt");
    EXPECT_TRUE(waitForFocus(target)) << "focus " << screen_->inputFocus();
    EXPECT_EQ(screen_->currentDesktop(), 2);
    EXPECT_TRUE(screen_->waitForEvent(mark, Kind::unmapped, panel, deadline));
    // Holds the focus once the program has verified it.
    EXPECT_TRUE(vindrel_->program().waitForLine("event=window-activate", deadline, lines));
    EXPECT_EQ(screen_->inputFocus(), target);
    EXPECT_EQ(screen_->activeWindow(), target);
}

TEST_F(SwitcherEndToEndTests, TheCurrentApplicationShortcutListsOnlyItsWindows) {
    focusInOrder({"Photo 1", "notes-4.txt", "Photo 2", "Photo 3"});
    ASSERT_FALSE(HasFatalFailure());
    const auto lines = vindrel_->program().lineCount();
    const auto panel = holdUntilPanelMaps(EndToEndKeys::grave, 1);
    ASSERT_NE(panel, XCB_NONE);
    EXPECT_EQ(screen_->title(panel), "Vindrel Current App Windows");
    EXPECT_EQ(holdResults(lines), 3);
    screenshot("switcher-current-application");
    keys_->release(EndToEndKeys::super);
    EXPECT_TRUE(waitForFocus(id("Photo 2"))) << "focus " << screen_->inputFocus();
}

// Only a hold of every window takes typing: a letter typed during a current-application hold goes on to the window in
// front, as it would without the program, and the hold still switches.
TEST_F(SwitcherEndToEndTests, AKeyTypedDuringACurrentApplicationHoldReachesTheWindowInFront) {
    focusInOrder({"Photo 1", "notes-3.txt", "notes-4.txt"});
    ASSERT_FALSE(HasFatalFailure());
    windows_->client("editor").command("keys");
    const auto panel = holdUntilPanelMaps(EndToEndKeys::grave, 1);
    ASSERT_NE(panel, XCB_NONE);
    keys_->tap('k');
    keys_->release(EndToEndKeys::super);
    EXPECT_TRUE(waitForFocus(id("notes-3.txt"))) << "focus " << screen_->inputFocus();
    const auto received = windows_->client("editor").command("keys until=" + std::to_string(keys_->keyCode('k')));
    EXPECT_TRUE(pressed(received, 'k')) << received;
}

// The later start returns once the panel holds the keyboard: letters typed the moment it returns (a script, a desktop
// shortcut) reach the search, none the window behind. The closing panel hands the focus back to the window before
// it; the activation of the match still wins.
TEST_F(SwitcherEndToEndTests, TheSearchPanelOfALaterStartFocusesTheOneMatchOnEnter) {
    focusInOrder({"Photo 1", "notes-4.txt"});
    ASSERT_FALSE(HasFatalFailure());
    windows_->client("editor").command("keys");
    EXPECT_EQ(vindrel_->startAgain({"--show-search"})->waitForExit(deadline), 0);
    keys_->type("kern");
    const auto panel = vindrel_->waitForPanel(*screen_, deadline);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(screen_->waitUntil([&] { return screen_->isViewable(*panel) && screen_->inputFocus() == *panel; }, deadline));
    keys_->tap(EndToEndKeys::enter);
    EXPECT_TRUE(waitForFocus(id("kernel build"))) << "focus " << screen_->inputFocus();
    // Everything the editor had since the command began.
    const auto received = windows_->client("editor").command("keys");
    for (const char letter : std::string("kern"))
        EXPECT_FALSE(pressed(received, static_cast<std::uint32_t>(letter))) << "the editor received " << received;
}

TEST_F(SwitcherEndToEndTests, TypingDuringAHoldSearchesAndEnterFocusesTheOneMatch) {
    focusInOrder({"Photo 1", "notes-4.txt"});
    ASSERT_FALSE(HasFatalFailure());

    // Held until the panel shows, then typed back to back.
    const auto shown = holdUntilPanelMaps(EndToEndKeys::tab, 1);
    ASSERT_NE(shown, XCB_NONE);
    keys_->type("kern");
    waitForSearchWithFocus(shown);
    keys_->release(EndToEndKeys::super);
    screenshot("switcher-search-kern");
    keys_->tap(EndToEndKeys::enter);
    EXPECT_TRUE(waitForFocus(id("kernel build"))) << "focus " << screen_->inputFocus();

    const auto received = editorKeys();
    for (std::uint32_t symbol : {std::uint32_t{'k'}, std::uint32_t{'e'}, std::uint32_t{'r'}, std::uint32_t{'n'},
                                 EndToEndKeys::enter, EndToEndKeys::tab})
        EXPECT_FALSE(pressed(received, symbol)) << "the editor received " << received;
}

// A fast typist does not wait for the panel: keys typed from the Tab press on, Super still down, are the search's
// and never Super shortcuts of the window in front.
TEST_F(SwitcherEndToEndTests, KeysTypedFromTheTabPressAtFifteenMillisecondsAKeyReachOnlyTheSearch) {
    focusInOrder({"Photo 1", "notes-4.txt"});
    ASSERT_FALSE(HasFatalFailure());
    const auto panel = typeFromTheTabPress("kern", std::chrono::milliseconds(15));
    ASSERT_NE(panel, XCB_NONE);
    waitForSearchWithFocus(panel);
    keys_->release(EndToEndKeys::super);
    screenshot("switcher-search-typed-from-the-press");
    // "kern" whole in the field: the one match.
    keys_->tap(EndToEndKeys::enter);
    EXPECT_TRUE(waitForFocus(id("kernel build"))) << "focus " << screen_->inputFocus();

    const auto received = editorKeys();
    EXPECT_FALSE(received.starts_with("keys-timeout")) << received;
    for (const char letter : std::string("kern"))
        EXPECT_FALSE(pressed(received, static_cast<std::uint32_t>(letter))) << "the editor received " << received;
}

TEST_F(SwitcherEndToEndTests, EscapeDuringAHoldLeavesFocusAndLeavesNoGrab) {
    focusInOrder({"Photo 1", "notes-4.txt"});
    ASSERT_FALSE(HasFatalFailure());
    const auto panel = holdUntilPanelMaps(EndToEndKeys::tab, 1);
    ASSERT_NE(panel, XCB_NONE);
    const auto mark = screen_->mark();
    keys_->tap(EndToEndKeys::escape);
    EXPECT_TRUE(screen_->waitForEvent(mark, Kind::unmapped, panel, deadline));
    keys_->release(EndToEndKeys::super);
    const auto previous = id("notes-4.txt");
    EXPECT_TRUE(waitForFocus(previous)) << "focus " << screen_->inputFocus();

    auto& editor = windows_->client("editor");
    keys_->press(EndToEndKeys::super);
    keys_->tap('s');
    keys_->release(EndToEndKeys::super);
    const auto received = editor.command("keys until=" + std::to_string(keys_->keyCode('s')));
    // Mod4 (64) is down with the "s".
    EXPECT_NE(received.find(" press:" + std::to_string(keys_->keyCode('s')) + ":64"), std::string::npos) << received;
    EXPECT_FALSE(received.starts_with("keys-timeout")) << received;
}

TEST_F(SwitcherEndToEndTests, WindowActionsFromTheSearchPanelMinimiseAndCloseAndTheNextHoldListsOnlyLiveWindows) {
    focusInOrder({"Photo 1", "Photo 2", "notes-4.txt"});
    ASSERT_FALSE(HasFatalFailure());
    // A later start hands the search over to the running program.
    EXPECT_EQ(vindrel_->startAgain({"--show-search"})->waitForExit(deadline), 0);
    xcb_window_t panel = XCB_NONE;
    ASSERT_TRUE(screen_->waitUntil([&] {
        const auto found = vindrel_->findPanel(*screen_);
        if (!found || !screen_->isViewable(*found) || screen_->inputFocus() != *found) return false;
        panel = *found;
        return true;
    }, deadline)) << "the search panel did not map with the focus";
    EXPECT_EQ(screen_->title(panel), "Vindrel Search Windows");
    keys_->type("photo");
    const auto photos = windows_->idsOf("viewer");

    keys_->press(EndToEndKeys::super);
    keys_->tap('m');
    keys_->release(EndToEndKeys::super);
    xcb_window_t minimised = XCB_NONE;
    ASSERT_TRUE(screen_->waitUntil([&] {
        for (auto photo : photos)
            if (screen_->isIconic(photo)) minimised = photo;
        return minimised != XCB_NONE;
    }, deadline)) << "no photo was minimised";
    screenshot("switcher-search-after-minimise");

    // The next row down, then close it.
    keys_->tap(0xff54);  // Down
    keys_->press(EndToEndKeys::super);
    keys_->tap(EndToEndKeys::backspace);
    keys_->release(EndToEndKeys::super);
    auto& viewer = windows_->client("viewer");
    const auto requested = viewer.nextEvent(deadline);
    ASSERT_TRUE(requested) << "the viewer was not asked to close a window";
    EXPECT_TRUE(requested->starts_with("close-requested")) << *requested;
    const auto closed = viewer.nextEvent(deadline);
    ASSERT_TRUE(closed && closed->starts_with("closed")) << closed.value_or("(nothing)");
    for (const auto& window : windows_->windows())
        if (window.id == minimised) {
            EXPECT_NE(*closed, "closed name=" + window.label) << "the minimised window was closed";
        }

    keys_->tap(EndToEndKeys::escape);
    ASSERT_TRUE(screen_->waitUntil([&] { return !screen_->isViewable(panel); }, deadline));
    // The next hold's content, whether or not it lasts long enough to show. A hold begun while the application is
    // still turning inactive after the search panel closed can be dropped (the disabled test below); the list is
    // what this test is about, so a dropped hold is asked again.
    std::optional<int> results;
    for (int attempt = 0; attempt < 3 && !results; ++attempt) {
        const auto lines = vindrel_->program().lineCount();
        keys_->press(EndToEndKeys::super);
        keys_->tap(EndToEndKeys::tab);
        results = holdResults(lines, 5);
        keys_->release(EndToEndKeys::super);
    }
    EXPECT_EQ(results, 29) << "the closed window is gone from the next hold";
}

// The application turns inactive a moment after the search panel closed (Qt on X11 reports a focus loss late), while
// the hold is being prepared: that does not end the hold. The hold starts once the window manager has handed the
// focus back to the window before the panel: a hold pressed in the instant before that can still end as
// "Switching Interrupted", its source having changed under it.
TEST_F(SwitcherEndToEndTests, AHoldRightAfterTheSearchPanelClosedShowsItsPanelAndSwitches) {
    focusInOrder({"Photo 1", "notes-4.txt"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(vindrel_->startAgain({"--show-search"})->waitForExit(deadline), 0);
    xcb_window_t panel = XCB_NONE;
    ASSERT_TRUE(screen_->waitUntil([&] {
        const auto found = vindrel_->findPanel(*screen_);
        if (!found || screen_->inputFocus() != *found) return false;
        panel = *found;
        return true;
    }, deadline));
    keys_->tap(EndToEndKeys::escape);
    ASSERT_TRUE(screen_->waitUntil([&] { return !screen_->isViewable(panel); }, deadline));
    ASSERT_TRUE(waitForFocus(id("notes-4.txt"))) << "focus " << screen_->inputFocus();
    EXPECT_EQ(holdUntilPanelMaps(EndToEndKeys::tab, 1), panel);
    keys_->release(EndToEndKeys::super);
    EXPECT_TRUE(waitForFocus(id("Photo 1"))) << "focus " << screen_->inputFocus();
}

TEST_F(SwitcherEndToEndTests, AHoldWhileAHundredWindowsComeAndGoStillActivatesTheChosenWindow) {
    focusInOrder({"notes-4.txt", "Photo 1"});
    ASSERT_FALSE(HasFatalFailure());
    // Another application opens and closes a hundred windows on the last desktop (where the manager gives them no
    // focus) for as long as the hold lasts.
    vindrel::test_support::X11TestClient churn(display(), deadline);
    std::thread churning([&] {
        for (int round = 0; round < 100; ++round) {
            const std::string label = "churn" + std::to_string(round);
            churn.open(label, "title=Churn%20" + std::to_string(round) + " desktop=3");
            if (round % 2 == 1) {
                churn.command("destroy name=churn" + std::to_string(round - 1));
                churn.command("destroy name=" + label);
            }
        }
    });
    const auto panel = holdUntilPanelMaps(EndToEndKeys::tab, 1);
    churning.join();
    ASSERT_NE(panel, XCB_NONE);
    const auto lines = vindrel_->program().lineCount();
    keys_->release(EndToEndKeys::super);
    const auto target = id("notes-4.txt");
    EXPECT_TRUE(waitForFocus(target)) << "focus " << screen_->inputFocus();
    EXPECT_TRUE(vindrel_->program().waitForLine("event=window-activate", deadline, lines));
    EXPECT_EQ(screen_->inputFocus(), target);
}
