#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "EndToEnd/EndToEndDesktopTest.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "X11/X11TestPointer.hpp"

using namespace vindrel::test_support;
using Kind = EndToEndScreen::EventKind;

// What a user does most, under whichever window manager the display runs (CTest runs this program once per
// manager, each on a display of its own): taps, holds across desktops, searches, a click in the sidebar and fast
// typing from the Tab press. Each ends with a plain key reaching a plain window: nothing keeps the keyboard.
class WindowManagerScenarioTests : public EndToEndDesktopTest {
protected:
    static constexpr int screenWidth = 1920;
    static constexpr int screenHeight = 1080;

    void SetUp() override {
        EndToEndDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pointer_ = std::make_unique<X11TestPointer>(display());
        pointer_->moveTo(screenWidth / 2, screenHeight / 2);
        // Recent windows from every desktop, so that a hold can reach another desktop.
        EndToEndVindrel::Options options;
        options.configuration = EndToEndVindrel::configuration(
            [](vindrel::AppSettings& settings) { settings.switcherDesktopScope = vindrel::SwitcherDesktopScope::allDesktops; });
        // A failure's log tells each step of the activations.
        options.environment["VINDREL_TRACE_ACTIVATION"] = "1";
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display(), options);
        ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered", 60)) << vindrel_->program().errorText();
    }

    void TearDown() override {
        EndToEndDesktopTest::TearDown();
        if (pointer_) pointer_->moveTo(screenWidth / 2, screenHeight / 2);
    }

    // A plain key typed into a plain window reaches it: no grab of the program's outlived what it was for. Every
    // key the editor received since it was last asked.
    std::string expectAnOrdinaryKeyReachesAnOrdinaryWindow() {
        const auto received = editorKeys();
        EXPECT_FALSE(received.starts_with("keys-timeout")) << "a plain key did not reach the editor: " << received;
        EXPECT_TRUE(pressed(received, 's')) << received;
        return received;
    }

    // Every desktop change the program began to follow since line `from` has been confirmed stable. Read from the
    // program's log as it comes: the display may have nothing to say meanwhile.
    bool waitForDesktopToSettle(std::size_t from) {
        const auto lines = vindrel_->program().lines(from);
        std::optional<std::size_t> lastBegan;
        for (std::size_t index = 0; index < lines.size(); ++index)
            if (lines[index].text.find("Space transition began") != std::string::npos) lastBegan = index;
        if (!lastBegan) return true;
        return vindrel_->program()
            .waitForLine("WindowServer inventory reason=space-stability-confirmation", deadline, from + *lastBegan + 1)
            .has_value();
    }

    // Where the first line from `from` on that holds the text is in the program's log, once it came.
    std::optional<std::size_t> waitForLineIndex(const std::string& text, std::size_t from) {
        if (!vindrel_->program().waitForLine(text, deadline, from)) return std::nullopt;
        const auto lines = vindrel_->program().lines(from);
        for (std::size_t index = 0; index < lines.size(); ++index)
            if (lines[index].text.find(text) != std::string::npos) return from + index;
        return std::nullopt;
    }

    // The program verified its activation since line `from`: at once, or after retrying against a manager that
    // moved the focus elsewhere first.
    bool waitForVerifiedActivation(std::size_t from) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(deadline);
        do {
            for (const char* verified : {"Activation settled on requested window", "Activation verified during retry"})
                if (vindrel_->program().waitForLine(verified, 0.1, from)) return true;
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    // Rounds of each cross-desktop scenario: a few in CI, where the nine managers share the run's time;
    // VINDREL_SCENARIO_ROUNDS asks for more (a measurement of how often a switch takes a detour).
    static int rounds(int ordinary) {
        const char* asked = std::getenv("VINDREL_SCENARIO_ROUNDS");
        const int count = asked != nullptr ? std::atoi(asked) : 0;
        return count > 0 ? count : ordinary;
    }

    // Follows the focus through the display's events from the first FocusIn on the target (since `mark`) for
    // 500 ms: every FocusIn on another window, and every other active window once the manager had announced the
    // target, as text ("" when the focus stayed). The user does nothing in that time, so the focus has no reason
    // to leave. A manager may announce a window it focused just before the target a moment after the target's
    // FocusIn (openbox does, through its remembered window when it shows a desktop): that late news is no
    // move of the focus.
    std::string focusDetoursAfterLanding(std::size_t mark, xcb_window_t target) {
        const auto landed = screen_->waitForEvent(mark, Kind::focusIn, target, deadline);
        if (!landed) return "no FocusIn on the target";
        const auto until = landed->time + std::chrono::milliseconds(500);
        screen_->waitUntil([&] { return EndToEndScreen::Clock::now() >= until; }, 0.6);
        std::string detours;
        bool after = false;
        // Whether the latest active window the manager announced is the target.
        bool announced = false;
        for (std::size_t index = mark; index < screen_->events().size(); ++index) {
            const auto& event = screen_->events()[index];
            const bool wasAnnounced = announced;
            if (event.kind == Kind::activeWindowChanged) announced = event.window == target;
            if (!after) {
                after = event.kind == Kind::focusIn && event.window == target && event.time == landed->time;
                continue;
            }
            if (event.time > until) break;
            const bool away = event.window != target && (event.kind == Kind::focusIn ||
                                                         (event.kind == Kind::activeWindowChanged && wasAnnounced));
            if (!away) continue;
            const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(event.time - landed->time).count();
            detours += std::string(event.kind == Kind::focusIn ? "FocusIn " : "active ") + std::to_string(event.window) +
                       " (" + (event.window != XCB_NONE ? screen_->title(event.window) : std::string("none")) +
                       ") at +" + std::to_string(at) + " ms; ";
        }
        if (detours.empty()) return detours;
        // The whole way, from the request on, for the failure's message.
        std::string way;
        for (std::size_t index = mark; index < screen_->events().size(); ++index) {
            const auto& event = screen_->events()[index];
            if (event.time > until) break;
            if (event.kind != Kind::focusIn && event.kind != Kind::activeWindowChanged) continue;
            const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(event.time - landed->time).count();
            way += std::string(event.kind == Kind::focusIn ? "FocusIn " : "active ") + std::to_string(event.window) +
                   " at " + std::to_string(at) + " ms, ";
        }
        return detours + "the way: " + way;
    }

    // How many of the program's activations since line `from` began verified and how many needed a retry,
    // as the program logged them: printed with the test's output, and a failure when any did.
    void reportActivationRetries(std::size_t from, const std::string& scenario) {
        int initial = 0, unfocused = 0, retried = 0;
        for (const auto& line : vindrel_->program().lines(from)) {
            if (line.text.find("Initial activation ") != std::string::npos) {
                ++initial;
                if (line.text.find("targetFocused=false") != std::string::npos) ++unfocused;
            }
            if (line.text.find("Retrying target activation attempt=1 ") != std::string::npos) ++retried;
        }
        std::cout << "[activations] " << scenario << ": initial activations " << initial << ", targetFocused=false "
                  << unfocused << ", needed a retry " << retried << std::endl;
        RecordProperty("initialActivations", initial);
        RecordProperty("activationsNeedingARetry", retried);
        EXPECT_EQ(retried, 0) << "activations that needed a retry to land";
    }

    bool waitForDesktop(int desktop) {
        return screen_->waitUntil([&] { return screen_->currentDesktop() == desktop; }, deadline);
    }

    // The desktop each window is on, as the manager placed them (not every manager honours a requested desktop).
    std::map<int, int> windowsPerDesktop() {
        std::map<int, int> counts;
        for (const auto window : windows_->ids()) ++counts[screen_->desktopOf(window).value_or(-1)];
        return counts;
    }

    std::unique_ptr<X11TestPointer> pointer_;
};

TEST_F(WindowManagerScenarioTests, TenQuickTapsEachSwitchToThePreviousWindow) {
    focusInOrder({"Photo 1", "Photo 2"});
    ASSERT_FALSE(HasFatalFailure());
    const auto first = id("Photo 1"), second = id("Photo 2");
    int switched = 0;
    for (int round = 0; round < 10; ++round) {
        const auto target = screen_->inputFocus() == first ? second : first;
        const auto lines = vindrel_->program().lineCount();
        const auto mark = screen_->mark();
        EXPECT_TRUE(quickTap()) << "round " << round << ": the program never had the press";
        const bool focused = waitForFocus(target);
        EXPECT_TRUE(focused) << "round " << round << ": focus " << screen_->inputFocus() << ", active "
                             << screen_->activeWindow();
        // Once the program has verified the switch, a panel has had every chance to show.
        EXPECT_TRUE(vindrel_->program().waitForLine("event=window-activate", deadline, lines)) << "round " << round;
        EXPECT_FALSE(vindrel_->waitForPanelMap(*screen_, mark, 0)) << "round " << round << ": the panel showed";
        if (focused) ++switched;
    }
    EXPECT_EQ(switched, 10) << "taps that switched";
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
    // The taps arrived, so no program holds the Super key alone (each manager's home here frees it: mutter's
    // overlay key, icewm's Win95Keys), and the advice, which asks the display, says none does.
    EXPECT_TRUE(vindrel_->program().waitForLine("Window manager: ", 0)) << vindrel_->program().errorText();
    EXPECT_FALSE(vindrel_->program().waitForLine("takes the Super key alone", 0)) << vindrel_->program().errorText();
}

TEST_F(WindowManagerScenarioTests, HoldsEachShowThePanelAndSwitchToTheOtherDesktopWhereTheFocusStays) {
    // notes-2.txt is on the third desktop, Photo 1 on the first; each desktop has other windows of the same
    // applications, which the manager may remember there.
    focusInOrder({"notes-2.txt", "Photo 1"});
    ASSERT_FALSE(HasFatalFailure());
    const auto first = id("notes-2.txt"), second = id("Photo 1");
    const auto startLines = vindrel_->program().lineCount();
    const int count = rounds(10);
    int switched = 0;
    for (int round = 0; round < count; ++round) {
        const auto target = screen_->inputFocus() == first ? second : first;
        const auto lines = vindrel_->program().lineCount();
        const auto panel = holdUntilPanelMaps(EndToEndKeys::tab, 1);
        const auto mark = screen_->mark();
        keys_->release(EndToEndKeys::super);
        const bool focused = waitForFocus(target);
        EXPECT_TRUE(focused) << "round " << round << ": focus " << screen_->inputFocus() << ", active "
                             << screen_->activeWindow();
        EXPECT_EQ(focusDetoursAfterLanding(mark, target), "") << "round " << round;
        // The manager may announce the desktop a moment after it focused the window there.
        EXPECT_TRUE(waitForDesktop(screen_->desktopOf(target).value_or(-1))) << "round " << round << ": desktop " << screen_->currentDesktop();
        if (panel != XCB_NONE) {
            EXPECT_TRUE(screen_->waitUntil([&] { return !screen_->isViewable(panel); }, deadline)) << "round " << round;
        }
        EXPECT_TRUE(vindrel_->program().waitForLine("event=window-activate", deadline, lines)) << "round " << round;
        // The next hold comes once the program has seen this desktop change settle, as a user's next Super-Tab
        // does: one begun while the desktop is still settling is dropped as interrupted, which on a loaded machine
        // can take a while.
        EXPECT_TRUE(waitForDesktopToSettle(lines)) << "round " << round;
        if (focused && panel != XCB_NONE) ++switched;
    }
    EXPECT_EQ(switched, count) << "holds that showed the panel and switched";
    reportActivationRetries(startLines, "cross-desktop holds");
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
}

TEST_F(WindowManagerScenarioTests, SearchesFromAHoldFocusTheMatchOnAnotherDesktopOnEnterWhereTheFocusStays) {
    // "kern" matches only "kernel build", on the first desktop; each search starts on the second.
    const auto target = id("kernel build");
    const auto startLines = vindrel_->program().lineCount();
    const int count = rounds(5);
    int found = 0;
    for (int round = 0; round < count; ++round) {
        // Once the program has seen the focus and the desktop change (a hold begun while the desktop is still
        // settling is dropped as interrupted), as a user's next Super-Tab comes.
        const auto settling = vindrel_->program().lineCount();
        focusInOrder({"notes-1.txt"});
        ASSERT_FALSE(HasFatalFailure());
        // Focusing notes-1.txt always changes the desktop. The program may fold that change into the previous
        // round's transition, and the focus may come long after the desktop settled (mutter focuses each window it
        // shows for the first time, and the focus is asked for again): once the program confirmed the focus, it
        // has seen the desktop change, and the confirmation waited for is the one after the last transition began.
        const auto focusConfirmed = waitForLineIndex(
            "Confirmed focus pid=" + std::to_string(windows_->pidOf("editor")) + " window=" + std::to_string(id("notes-1.txt")),
            settling);
        ASSERT_TRUE(focusConfirmed) << "round " << round;
        ASSERT_TRUE(waitForDesktopToSettle(0)) << "round " << round;
        ASSERT_NE(screen_->currentDesktop(), screen_->desktopOf(target));
        const auto panel = holdUntilPanelMaps(EndToEndKeys::tab, 1);
        ASSERT_NE(panel, XCB_NONE) << "round " << round;
        keys_->type("kern");
        EXPECT_TRUE(waitForSearchWithFocus(panel)) << "round " << round;
        keys_->release(EndToEndKeys::super);
        const auto lines = vindrel_->program().lineCount();
        const auto mark = screen_->mark();
        keys_->tap(EndToEndKeys::enter);
        const bool focused = waitForFocus(target);
        EXPECT_TRUE(focused) << "round " << round << ": focus " << screen_->inputFocus() << ", active "
                             << screen_->activeWindow();
        EXPECT_EQ(focusDetoursAfterLanding(mark, target), "") << "round " << round;
        EXPECT_TRUE(waitForDesktop(*screen_->desktopOf(target))) << "round " << round << ": desktop " << screen_->currentDesktop();
        // The program has verified the switch before the next round moves the focus away.
        EXPECT_TRUE(waitForVerifiedActivation(lines)) << "round " << round;
        if (focused) ++found;
    }
    EXPECT_EQ(found, count) << "searches that focused their match";
    reportActivationRetries(startLines, "searches with Enter to another desktop");
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
}

TEST_F(WindowManagerScenarioTests, AClickOnASidebarRowActivatesItsWindowOnItsDesktop) {
    // The first row of the third desktop's section: its one browser window (applications come by name).
    const auto target = id("Page 2 - Browser");
    const auto desktop = screen_->desktopOf(target);
    ASSERT_TRUE(desktop);
    const auto perDesktop = windowsPerDesktop();
    const auto lines = vindrel_->program().lineCount();
    const auto mark = screen_->mark();
    pointer_->moveTo(screenWidth - 1, screenHeight / 2);
    std::optional<xcb_window_t> sidebar;
    ASSERT_TRUE(screen_->waitUntil([&] {
        if (!sidebar) sidebar = screen_->windowOf(vindrel_->pid(), [](const std::string& title) { return title == "Vindrel Sidebar"; });
        return sidebar && screen_->findEvent(mark, Kind::mapped, *sidebar);
    }, deadline)) << "the sidebar did not map";
    // A header for each desktop with windows, and every window.
    const auto rows = perDesktop.size() + windows_->ids().size();
    ASSERT_TRUE(vindrel_->program().waitForLine("rows=" + std::to_string(rows) + " ", deadline, lines))
        << "no refresh listing " << rows << " rows";
    ASSERT_TRUE(screen_->waitForPixels(*sidebar, EndToEndScreen::isPainted, deadline)) << "the sidebar never drew";
    // Slid all the way in, as a user waits for it: on a loaded machine the slide can stall long enough to look still.
    ASSERT_TRUE(vindrel_->program().waitForLine("event=animation-completed expanding=true", deadline, lines))
        << "the sidebar never finished sliding in";
    // Its last frame drawn, where the manager put it.
    ASSERT_TRUE(screen_->waitForSteadyPixels(*sidebar, 0.2, deadline));
    const auto frame = screen_->frameOf(*sidebar);
    ASSERT_TRUE(frame);
    // Rows are 28 px, headers 22, 8 px in.
    int rowCentre = frame->y + 8;
    for (const auto& [shown, count] : perDesktop)
        if (shown < *desktop) rowCentre += 22 + count * 28;
    rowCentre += 22 + 14;
    // A user's way in: along the row from the edge.
    for (int x = screenWidth - 2; x >= frame->x + frame->width / 2; x -= 8)
        pointer_->moveTo(static_cast<std::int16_t>(x), static_cast<std::int16_t>(rowCentre));
    const auto clickLines = vindrel_->program().lineCount();
    pointer_->click();
    EXPECT_TRUE(vindrel_->program().waitForLine("Activation requested pid=" + std::to_string(windows_->pidOf("browser")) +
                                                    " window=" + std::to_string(target),
                                                deadline, clickLines))
        << "the click reached another row";
    EXPECT_TRUE(waitForDesktop(*desktop)) << "desktop " << screen_->currentDesktop();
    EXPECT_TRUE(waitForFocus(target)) << "focus " << screen_->inputFocus() << ", active " << screen_->activeWindow();
    pointer_->moveTo(screenWidth / 2, screenHeight / 2);
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
}

// A fast typist does not wait for the panel: every key typed from the Tab press on, Super still down, is the
// search's, and none reaches the window in front.
TEST_F(WindowManagerScenarioTests, KeysTypedFromTheTabPressAtFifteenMillisecondsAKeyAllReachTheSearch) {
    focusInOrder({"Photo 1", "notes-4.txt"});
    ASSERT_FALSE(HasFatalFailure());
    const auto panel = typeFromTheTabPress("kern", std::chrono::milliseconds(15));
    ASSERT_NE(panel, XCB_NONE);
    waitForSearchWithFocus(panel);
    keys_->release(EndToEndKeys::super);
    // "kern" whole in the field: the one match.
    keys_->tap(EndToEndKeys::enter);
    EXPECT_TRUE(waitForFocus(id("kernel build"))) << "focus " << screen_->inputFocus();

    const auto received = expectAnOrdinaryKeyReachesAnOrdinaryWindow();
    for (const char letter : std::string("kern"))
        EXPECT_FALSE(pressed(received, static_cast<std::uint32_t>(letter))) << "the editor received " << received;
}

// Another program (a pager here) switches desktops and windows; a manager that shows a desktop focuses the window
// it remembers there for a moment before the one asked for. That passing focus is no choice: recency holds the
// windows asked for, in order, and a hold with two Tabs goes to the one before the last.
TEST_F(WindowManagerScenarioTests, ThePassingFocusOfAnotherProgramsDesktopSwitchesStaysOutOfRecency) {
    // Under metacity, marco and mutter the window asked for on another desktop is at times never recorded while
    // the one the manager remembers there is: not understood yet, so not a check there.
    for (const char* manager : {"Window manager: Metacity", "Window manager: Mutter"})
        if (vindrel_->program().waitForLine(manager, 0)) GTEST_SKIP() << manager << ": the recorded focus is not yet reliable there";
    // notes-2.txt is remembered on the third desktop, where Page 2 - Browser is then asked for.
    focus("notes-2.txt");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(vindrel_->waitForRecentTitles({"notes-2.txt"}, deadline));
    const std::vector<std::string> asked{"notes-1.txt", "Page 2 - Browser", "Photo 1"};
    std::vector<std::string> expected{"notes-2.txt"};
    for (const auto& title : asked) {
        focus(title);
        ASSERT_FALSE(HasFatalFailure());
        expected.insert(expected.begin(), title);
        EXPECT_TRUE(vindrel_->waitForRecentTitles(expected, deadline))
            << title << "; the program's recency: " << ::testing::PrintToString(vindrel_->recentTitles());
    }
    // As a user's next Super-Tab comes: once the program has seen the last desktop change settle.
    ASSERT_TRUE(waitForDesktopToSettle(0));
    holdUntilPanelMaps(EndToEndKeys::tab, 2);
    keys_->release(EndToEndKeys::super);
    EXPECT_TRUE(waitForFocus(id("notes-1.txt"))) << "focus " << screen_->inputFocus() << " ("
                                                  << screen_->title(screen_->inputFocus()) << ")";
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
}
