#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "EndToEnd/EndToEndDesktopTest.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "X11/X11TestPointer.hpp"
#include "X11/X11TestWindowManager.hpp"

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
        beforeTheProgramStarts();
        if (HasFatalFailure()) return;
        vindrel_ = std::make_unique<EndToEndVindrel>(VINDREL_EXECUTABLE, display(), options);
        ASSERT_TRUE(vindrel_->program().waitForLine(registrationLine(), 60)) << vindrel_->program().errorText();
    }

    // What the desktop looks like when the program starts; nothing changes by default.
    virtual void beforeTheProgramStarts() {}
    // The log line that says the program's shortcuts are set up.
    virtual const char* registrationLine() const { return "Hotkeys registered"; }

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

    // Focuses notes-1.txt, on another desktop than `target`, and waits until the program has seen the focus and the
    // desktop change settle (a hold begun while the desktop is still settling is dropped as interrupted), as a
    // user's next Super-Tab comes. A fatal failure otherwise.
    void focusNotesAwayFrom(xcb_window_t target) {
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
        ASSERT_TRUE(focusConfirmed);
        ASSERT_TRUE(waitForDesktopToSettle(0));
        ASSERT_NE(screen_->currentDesktop(), screen_->desktopOf(target));
    }

    // Enter in a search whose one match is `target`: the focus and the desktop go to it, and the program has
    // verified the switch before the next round moves the focus away. Whether the focus went.
    bool enterFocusesOnItsDesktop(xcb_window_t target, int round) {
        const auto lines = vindrel_->program().lineCount();
        const auto mark = screen_->mark();
        keys_->tap(EndToEndKeys::enter);
        const bool focused = waitForFocus(target);
        EXPECT_TRUE(focused) << "round " << round << ": focus " << screen_->inputFocus() << ", active "
                             << screen_->activeWindow();
        EXPECT_EQ(focusDetoursAfterLanding(mark, target), "") << "round " << round;
        EXPECT_TRUE(waitForDesktop(*screen_->desktopOf(target))) << "round " << round << ": desktop " << screen_->currentDesktop();
        EXPECT_TRUE(waitForVerifiedActivation(lines)) << "round " << round;
        return focused;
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
        focusNotesAwayFrom(target);
        ASSERT_FALSE(HasFatalFailure()) << "round " << round;
        const auto panel = holdUntilPanelMaps(EndToEndKeys::tab, 1);
        ASSERT_NE(panel, XCB_NONE) << "round " << round;
        keys_->type("kern");
        EXPECT_TRUE(waitForSearchWithFocus(panel)) << "round " << round;
        keys_->release(EndToEndKeys::super);
        if (enterFocusesOnItsDesktop(target, round)) ++found;
    }
    EXPECT_EQ(found, count) << "searches that focused their match";
    reportActivationRetries(startLines, "searches with Enter to another desktop");
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
}

// A desktop shortcut that runs `vindrel --show-search` hands the search to the running program: its panel opens on
// the desktop in view with the focus and leaves the desktop alone (no manager is asked to switch for it), the
// letters reach it, and Enter takes the user to the match on another desktop.
TEST_F(WindowManagerScenarioTests, ThreeSearchesHandedToTheRunningProgramStayOnThisDesktopUntilEnter) {
    const auto target = id("kernel build");
    int found = 0;
    for (int round = 0; round < 3; ++round) {
        focusNotesAwayFrom(target);
        ASSERT_FALSE(HasFatalFailure()) << "round " << round;
        const int desktop = screen_->currentDesktop();
        ASSERT_EQ(vindrel_->startAgain({"--show-search"})->waitForExit(deadline), 0) << "round " << round;
        xcb_window_t panel = XCB_NONE;
        ASSERT_TRUE(screen_->waitUntil([&] {
            const auto shown = vindrel_->findPanel(*screen_);
            if (!shown || !screen_->isViewable(*shown) || screen_->inputFocus() != *shown) return false;
            panel = *shown;
            return true;
        }, deadline)) << "round " << round << ": the search panel did not map with the focus; desktop "
                      << screen_->currentDesktop();
        keys_->type("kern");
        EXPECT_TRUE(waitForSearchWithFocus(panel)) << "round " << round;
        EXPECT_EQ(screen_->currentDesktop(), desktop) << "round " << round << ": the panel moved the user";
        if (enterFocusesOnItsDesktop(target, round)) ++found;
    }
    EXPECT_EQ(found, 3) << "searches that focused their match";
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

namespace {

// The fixture's state: which manager runs, in which home folder, under which process.
std::optional<vindrel::test_support::X11TestDisplayState> fixtureState() {
    const char* path = std::getenv("VINDREL_X11_TEST_STATE");
    if (!path) return std::nullopt;
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return vindrel::test_support::X11TestDisplayState::parse(text);
}

// The session bus a manager started under dbus-run-session reads its settings from: the address its child holds.
std::optional<std::string> sessionBusOf(pid_t parent) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        fields >> state >> ppid;
        if (ppid != parent) continue;
        std::ifstream variables(entry.path() / "environ");
        std::string variable;
        while (std::getline(variables, variable, '\0'))
            if (variable.starts_with("DBUS_SESSION_BUS_ADDRESS=")) return variable.substr(variable.find('=') + 1);
    }
    return std::nullopt;
}

}  // namespace

// A new user's first minutes: the manager holds the program's keys as its package ships it, the user presses
// Super+Tab anyway (it does not arrive), then frees the keys exactly as the program's log advises (its commands,
// run as printed, and the step it names after them) and holds Super+Tab again: within 5 s it shows the panel and
// switches, and the program was never restarted.
class ShippedBindingsScenarioTests : public WindowManagerScenarioTests {
protected:
    struct Shipped {
        // Binds the keys as the manager's package does.
        std::string bind;
        // What the advice's step after its commands comes to here (fluxbox's root menu → Reconfigure).
        std::string followUp;
        // Frees them again as the manager's test home has them, whatever the scenario did.
        std::string free;
    };

    static std::optional<Shipped> shipped(const std::string& manager) {
        const std::string gnomeSwitchers =
            "gsettings reset org.gnome.desktop.wm.keybindings switch-applications && "
            "gsettings reset org.gnome.desktop.wm.keybindings switch-applications-backward && "
            "gsettings reset org.gnome.desktop.wm.keybindings switch-group && "
            "gsettings reset org.gnome.desktop.wm.keybindings switch-group-backward";
        const std::string gnomeFree =
            "gsettings set org.gnome.desktop.wm.keybindings switch-applications \"['<Alt>Tab']\" && "
            "gsettings set org.gnome.desktop.wm.keybindings switch-applications-backward \"['<Shift><Alt>Tab']\" && "
            "gsettings set org.gnome.desktop.wm.keybindings switch-group \"['<Alt>Above_Tab']\" && "
            "gsettings set org.gnome.desktop.wm.keybindings switch-group-backward \"['<Shift><Alt>Above_Tab']\"";
        if (manager == "xfwm4")
            return Shipped{"xfconf-query -c xfce4-keyboard-shortcuts -p '/xfwm4/custom/<Super>Tab' -n -t string -s "
                           "switch_window_key",
                           "", "xfconf-query -c xfce4-keyboard-shortcuts -p '/xfwm4/custom/<Super>Tab' -r; true"};
        if (manager == "mutter")
            return Shipped{"gsettings reset org.gnome.mutter overlay-key && " + gnomeSwitchers, "",
                           "gsettings set org.gnome.mutter overlay-key '' && " + gnomeFree};
        if (manager == "metacity") return Shipped{gnomeSwitchers, "", gnomeFree};
        if (manager == "fluxbox")
            return Shipped{"printf 'Mod4 Tab :NextTab\\nMod4 Shift Tab :PrevTab\\n' >> ~/.fluxbox/keys && fluxbox-remote Reconfigure",
                           "fluxbox-remote Reconfigure",
                           "sed -i -e '/^Mod4 Tab :NextTab/d' -e '/^Mod4 Shift Tab :PrevTab/d' ~/.fluxbox/keys && "
                           "fluxbox-remote Reconfigure"};
        if (manager == "icewm")
            return Shipped{"echo Win95Keys=1 >> ~/.icewm/preferences && icewm --restart", "",
                           "echo Win95Keys=0 >> ~/.icewm/preferences && icewm --restart"};
        // Managers that bind none of the keys as shipped (openbox, marco, i3) have nothing to free.
        if (manager == "openbox" || manager == "marco" || manager == "i3") return Shipped{};
        return std::nullopt;
    }

    void beforeTheProgramStarts() override {
        state_ = fixtureState();
        if (!state_) GTEST_SKIP() << "run by hand, without the fixture's manager";
        manager_ = shipped(state_->windowManagerName);
        if (!manager_)
            GTEST_SKIP() << state_->windowManagerName << "'s advice is an edit by hand (no command the test can run as printed)";
        if (!manager_->bind.empty()) {
            ASSERT_EQ(runAsTheUser(manager_->bind), 0) << manager_->bind;
        }
        bound_ = true;
    }
    // Logged once the shortcuts are set up (registered or held elsewhere), just before the advice.
    const char* registrationLine() const override { return "Window manager: "; }

    void TearDown() override {
        if (bound_ && !manager_->free.empty()) {
            EXPECT_EQ(runAsTheUser(manager_->free), 0) << manager_->free;
        }
        WindowManagerScenarioTests::TearDown();
    }

    // Runs a shell command as the manager's user runs it: in its home, on its display and its session bus.
    int runAsTheUser(const std::string& command) {
        const auto* manager = X11TestWindowManager::named(state_->windowManagerName);
        if (!manager) return -1;
        std::map<std::string, std::string> environment;
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            const auto equals = text.find('=');
            if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
        environment["DISPLAY"] = display();
        for (const auto& [variable, value] : manager->environmentIn(state_->windowManagerHome)) {
            if (value) environment[variable] = *value;
            else environment.erase(variable);
        }
        if (manager->sessionBus && state_->windowManager)
            if (const auto bus = sessionBusOf(state_->windowManager->pid)) environment["DBUS_SESSION_BUS_ADDRESS"] = *bus;
        std::vector<std::string> texts;
        for (const auto& [variable, value] : environment) texts.push_back(variable + "=" + value);
        std::vector<char*> envp;
        for (auto& text : texts) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string shell = "/bin/sh", flag = "-c", script = command;
        char* argv[] = {shell.data(), flag.data(), script.data(), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, envp.data()) != 0) return -1;
        int status = 0;
        if (waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::optional<X11TestDisplayState> state_;
    std::optional<Shipped> manager_;
    bool bound_ = false;
};

TEST_F(ShippedBindingsScenarioTests, KeysFreedAsTheLogAdvisesGiveTheNextHoldWithinFiveSecondsWithoutARestart) {
    focusInOrder({"notes-2.txt", "Photo 1"});
    ASSERT_FALSE(HasFatalFailure());
    const auto target = id("notes-2.txt");
    const pid_t pid = vindrel_->pid();

    // The user's first try, while the manager still has the keys.
    keys_->press(EndToEndKeys::super);
    keys_->tap(EndToEndKeys::tab);
    keys_->release(EndToEndKeys::super);
    // Whatever the manager did with it, the window to switch back to is in front again.
    focusInOrder({"notes-2.txt", "Photo 1"});
    ASSERT_FALSE(HasFatalFailure());

    // The advice as the log gives it: each command on a line of its own.
    if (!manager_->bind.empty()) {
        ASSERT_TRUE(vindrel_->program().waitForLine("Shortcut advice command: ", deadline)) << vindrel_->program().errorText();
    }
    std::vector<std::string> commands;
    for (const auto& line : vindrel_->program().lines()) {
        const auto at = line.text.find("Shortcut advice command: ");
        if (at != std::string::npos) commands.push_back(line.text.substr(at + std::string("Shortcut advice command: ").size()));
    }
    if (manager_->bind.empty()) {
        EXPECT_TRUE(commands.empty()) << "nothing is bound as shipped, nothing to free";
    } else {
        ASSERT_FALSE(commands.empty()) << vindrel_->program().errorText();
    }
    const auto freeing = std::chrono::steady_clock::now();
    std::set<std::string> run;
    for (const auto& command : commands) {
        // The advice for Super+Tab and Super+` may share a command (mutter's overlay key); it is run once.
        if (!run.insert(command).second) continue;
        EXPECT_EQ(runAsTheUser(command), 0) << command;
    }
    if (!manager_->followUp.empty()) {
        EXPECT_EQ(runAsTheUser(manager_->followUp), 0) << manager_->followUp;
    }

    // The next hold: a user tries again until it works; it must within 5 s of the keys being freed.
    bool switched = false;
    while (!switched && std::chrono::steady_clock::now() - freeing < std::chrono::seconds(5)) {
        const auto mark = screen_->mark();
        keys_->press(EndToEndKeys::super);
        keys_->tap(EndToEndKeys::tab);
        const auto panel = vindrel_->waitForPanelMap(*screen_, mark, 1);
        keys_->release(EndToEndKeys::super);
        switched = panel && waitForFocus(target);
        if (!switched) {
            focusInOrder({"notes-2.txt", "Photo 1"});
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - freeing).count();
    EXPECT_TRUE(switched) << "no hold worked within 5 s of freeing the keys (" << seconds << " s)\n"
                          << vindrel_->program().errorText();
    EXPECT_EQ(vindrel_->pid(), pid) << "the program was restarted";
    std::cout << "hold worked " << seconds << " s after the keys were freed\n";
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
}

// The same with a plain program in the manager's place: it grabbed Super+Tab on the root before the program started,
// the user presses Super+Tab (the program that holds it gets it), then it lets go: the next hold works within 5 s.
class HeldByAnotherProgramScenarioTests : public WindowManagerScenarioTests {
protected:
    void beforeTheProgramStarts() override {
        holder_ = xcb_connect(display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(holder_));
        root_ = xcb_setup_roots_iterator(xcb_get_setup(holder_)).data->root;
        tab_ = keys_->keyCode(EndToEndKeys::tab);
        auto* error = xcb_request_check(holder_, xcb_grab_key_checked(holder_, 1, root_, XCB_MOD_MASK_4, tab_,
                                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        ASSERT_EQ(error, nullptr) << "the manager holds Super+Tab itself";
    }

    void TearDown() override {
        if (holder_) xcb_disconnect(holder_);
        WindowManagerScenarioTests::TearDown();
    }

    xcb_connection_t* holder_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_keycode_t tab_ = 0;
};

TEST_F(HeldByAnotherProgramScenarioTests, APressWhileItIsHeldDoesNotKeepTheFreedKeyFromTheNextHold) {
    focusInOrder({"notes-2.txt", "Photo 1"});
    ASSERT_FALSE(HasFatalFailure());
    const auto target = id("notes-2.txt");
    EXPECT_TRUE(vindrel_->program().waitForLine("Recent Hotkey: used by another program", 0)) << vindrel_->program().errorText();

    keys_->press(EndToEndKeys::super);
    keys_->tap(EndToEndKeys::tab);
    keys_->release(EndToEndKeys::super);
    // The press went to the program that holds the key, not to the window in front.
    EXPECT_EQ(screen_->inputFocus(), id("Photo 1"));

    const auto lines = vindrel_->program().lineCount();
    xcb_ungrab_key(holder_, tab_, root_, XCB_MOD_MASK_4);
    // Its next round trip, as any program makes: the server passes on what it recorded with its next output.
    std::free(xcb_get_input_focus_reply(holder_, xcb_get_input_focus(holder_), nullptr));
    const auto freed = std::chrono::steady_clock::now();
    ASSERT_TRUE(vindrel_->program().waitForLine("Hotkeys registered: reason=another program let go", 5, lines))
        << vindrel_->program().errorText();
    const auto panel = holdUntilPanelMaps(EndToEndKeys::tab, 1);
    keys_->release(EndToEndKeys::super);
    EXPECT_NE(panel, XCB_NONE);
    EXPECT_TRUE(waitForFocus(target)) << "focus " << screen_->inputFocus();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - freed).count();
    EXPECT_LT(seconds, 5.0);
    std::cout << "taken up and held " << seconds << " s after the other program let go\n";
    EXPECT_FALSE(vindrel_->program().waitForLine("Another program took a press", 0)) << "a press of a held key is no keyboard grab";
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
}

// Another program (a pager here) switches desktops and windows; a manager that shows a desktop focuses the window
// it remembers there for a moment before the one asked for. That passing focus is no choice: recency holds the
// windows asked for, in order, and a hold with two Tabs goes to the one before the last.
TEST_F(WindowManagerScenarioTests, ThePassingFocusOfAnotherProgramsDesktopSwitchesStaysOutOfRecency) {
    // Under mutter the walk described below at times still comes on a later visit (1 run in 3 after each desktop
    // was shown once): not a check there yet.
    // Told by the fixture: the program's own line naming the manager may not be logged yet.
    const auto state = fixtureState();
    if (state && state->windowManagerName == "mutter") GTEST_SKIP() << "mutter: its first-show focus walk";
    const std::vector<std::string> asked{"notes-1.txt", "Page 2 - Browser", "Photo 1"};
    // The metacity family focuses a window the first time it shows it (these clients set no user time, and start
    // on desktops never shown): the first visit to a desktop walks the focus through all its windows and leaves it
    // on the last one shown, not on the window asked for. A user's windows have been shown before; so are these.
    const int start = screen_->currentDesktop();
    for (const std::string& title : {std::string("notes-2.txt"), asked[0], asked[1], asked[2]}) {
        const auto desktop = screen_->desktopOf(id(title));
        if (!desktop || *desktop < 0 || *desktop == screen_->currentDesktop()) continue;
        const auto lines = vindrel_->program().lineCount();
        ASSERT_TRUE(screen_->showDesktop(*desktop));
        // Shown once the manager has mapped them and given out the focus it may hold back during the switch.
        ASSERT_TRUE(screen_->waitUntil([&] { return screen_->isViewable(id(title)); }, deadline)) << title;
        ASSERT_TRUE(waitForDesktopToSettle(lines)) << title;
    }
    const auto lines = vindrel_->program().lineCount();
    ASSERT_TRUE(screen_->showDesktop(start));
    ASSERT_TRUE(waitForDesktopToSettle(lines));
    // notes-2.txt is remembered on the third desktop, where Page 2 - Browser is then asked for.
    focus("notes-2.txt");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(vindrel_->waitForRecentTitles({"notes-2.txt"}, deadline));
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

// Super+` holds within the application in front: a second ` once the panel shows goes one window further. The panel
// may have the focus (a manager that focuses it hears the release of Super through it), and neither that focus nor
// the order in which the program hears the press and the release may end the hold early.
TEST_F(WindowManagerScenarioTests, ASecondPressAfterTheCurrentApplicationPanelShowsGoesOneWindowFurther) {
    focusInOrder({"notes-1.txt", "notes-3.txt", "notes-4.txt"});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitForDesktopToSettle(0));
    const auto target = id("notes-1.txt");
    const auto lines = vindrel_->program().lineCount();
    const auto panel = holdUntilPanelMaps(EndToEndKeys::grave, 1);
    ASSERT_NE(panel, XCB_NONE);
    keys_->tap(EndToEndKeys::grave);
    keys_->release(EndToEndKeys::super);
    EXPECT_TRUE(waitForFocus(target)) << "focus " << screen_->inputFocus() << " (" << screen_->title(screen_->inputFocus()) << ")";
    EXPECT_TRUE(waitForDesktop(screen_->desktopOf(target).value_or(-1))) << "desktop " << screen_->currentDesktop();
    EXPECT_FALSE(vindrel_->program().waitForLine("cause=applicationActivated", 0, lines)) << "the panel's focus counted as a choice";
    expectAnOrdinaryKeyReachesAnOrdinaryWindow();
}
