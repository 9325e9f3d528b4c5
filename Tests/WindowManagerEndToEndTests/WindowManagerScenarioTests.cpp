#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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
        EXPECT_FALSE(received.starts_with("keys-timeout")) << "a plain key did not reach the editor: " << received
                                                            << "; " << whereKeysGo();
        EXPECT_TRUE(pressed(received, 's')) << received;
        return received;
    }

    // Who could have taken a key: the keyboard's grab, a grab of the plain key, the focus.
    std::string whereKeysGo() {
        auto& keyboard = keys_->keyboard();
        xcb_connection_t* connection = keyboard.connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto* error = xcb_request_check(connection, xcb_grab_key_checked(connection, 1, root, 0, keys_->keyCode('s'),
                                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const bool keyFree = error == nullptr;
        std::free(error);
        if (keyFree) xcb_ungrab_key(connection, keys_->keyCode('s'), root, 0);
        return std::string("keyboard ") + (keyboard.keyboardIsFree() ? "free" : "grabbed") + ", the key " +
               (keyFree ? "free" : "grabbed") + ", focus " + std::to_string(screen_->inputFocus()) + ", editor " +
               std::to_string(id("notes-4.txt")) + " on desktop " + std::to_string(screen_->desktopOf(id("notes-4.txt")).value_or(-1)) +
               ", kernel build on " + std::to_string(screen_->desktopOf(id("kernel build")).value_or(-1)) + ", current " +
               std::to_string(screen_->currentDesktop()) + ", last events:" + lastEvents();
    }

    // The display's last events, newest last, each with how long ago it came.
    std::string lastEvents() {
        screen_->pump();
        const auto& events = screen_->events();
        const auto now = std::chrono::steady_clock::now();
        std::string text;
        for (auto it = events.size() > 16 ? events.end() - 16 : events.begin(); it != events.end(); ++it)
            text += " " + std::to_string(static_cast<int>(it->kind)) + ":" + std::to_string(it->window) + "@-" +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - it->time).count()) + "ms";
        return text;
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

TEST_F(WindowManagerScenarioTests, TenHoldsEachShowThePanelAndSwitchToTheOtherDesktop) {
    // notes-2.txt is on the third desktop, Photo 1 on the first.
    focusInOrder({"notes-2.txt", "Photo 1"});
    ASSERT_FALSE(HasFatalFailure());
    const auto first = id("notes-2.txt"), second = id("Photo 1");
    int switched = 0;
    for (int round = 0; round < 10; ++round) {
        const auto target = screen_->inputFocus() == first ? second : first;
        const auto lines = vindrel_->program().lineCount();
        const auto panel = holdUntilPanelMaps(EndToEndKeys::tab, 1);
        keys_->release(EndToEndKeys::super);
        const bool focused = waitForFocus(target);
        EXPECT_TRUE(focused) << "round " << round << ": focus " << screen_->inputFocus() << ", active "
                             << screen_->activeWindow();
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
    EXPECT_EQ(switched, 10) << "holds that showed the panel and switched";
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
}

TEST_F(WindowManagerScenarioTests, FiveSearchesFromAHoldFocusTheMatchOnAnotherDesktopOnEnter) {
    // "kern" matches only "kernel build", on the first desktop; each search starts on the second.
    const auto target = id("kernel build");
    int found = 0;
    for (int round = 0; round < 5; ++round) {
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
        keys_->tap(EndToEndKeys::enter);
        const bool focused = waitForFocus(target);
        EXPECT_TRUE(focused) << "round " << round << ": focus " << screen_->inputFocus() << ", active "
                             << screen_->activeWindow();
        EXPECT_TRUE(waitForDesktop(*screen_->desktopOf(target))) << "round " << round << ": desktop " << screen_->currentDesktop();
        // The program has verified the switch before the next round moves the focus away.
        EXPECT_TRUE(waitForVerifiedActivation(lines)) << "round " << round;
        if (focused) ++found;
    }
    EXPECT_EQ(found, 5) << "searches that focused their match";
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
    const auto lines = vindrel_->program().lineCount();
    keys_->tap(EndToEndKeys::enter);
    EXPECT_TRUE(waitForFocus(id("kernel build"))) << "focus " << screen_->inputFocus();
    // The manager may focus the window under the pointer as the panel goes (i3 follows the mouse), before the
    // program's own request for it: the editor is focused once that request has gone, or it would take the focus
    // back from the editor, as a user's next click comes after the switch they asked for.
    EXPECT_TRUE(vindrel_->program().waitForLine("window=" + std::to_string(id("kernel build")) + " stage=attempt", deadline, lines));

    const auto received = expectAnOrdinaryKeyReachesAnOrdinaryWindow();
    for (const char letter : std::string("kern"))
        EXPECT_FALSE(pressed(received, static_cast<std::uint32_t>(letter))) << "the editor received " << received;
}
