/*
 * Drives the test-side helpers against small test clients and shell commands, without starting the
 * switcher itself. The display tests share a pattern: note a position in the screen's events, make
 * a client or the window manager act, then wait for the result from that position on. X requests
 * take effect asynchronously, so state is polled with a time limit before it is asserted. The
 * process test applies the same idea to log lines, with a line count as the position.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>

#include <algorithm>
#include <csignal>
#include <sstream>

#include "EndToEnd/EndToEndKeys.hpp"
#include "EndToEnd/EndToEndProgram.hpp"
#include "EndToEnd/EndToEndScreen.hpp"
#include "EndToEnd/EndToEndWindows.hpp"
#include "X11/X11TestEnvironment.hpp"

using namespace vindrel::test_support;
using Kind = EndToEndScreen::EventKind;

// The harness on its own, against test applications only: what the end-to-end scenarios rely on.
class EndToEndHarnessTests : public X11DisplayTest {};

TEST_F(EndToEndHarnessTests, ApplicationsOpenTitledWindowsOverTheFourDesktops) {
    EndToEndScreen screen(display());
    const auto plans = EndToEndWindows::population(30);
    ASSERT_EQ(plans.size(), 30u);
    // The switcher scenarios type "kern" and expect one match, so a second title with a 'k' could
    // make that search ambiguous.
    EXPECT_EQ(std::count_if(plans.begin(), plans.end(), [](const auto& plan) { return plan.title.find('k') != std::string::npos; }), 1);
    EndToEndWindows windows(display(), plans);

    // Titles and desktops are read only after the window manager lists every window, as opening
    // one and having it managed are separate steps.
    ASSERT_TRUE(screen.waitUntil([&] {
        const auto listed = screen.x().clientList();
        return std::all_of(windows.windows().begin(), windows.windows().end(), [&](const auto& window) {
            return std::find(listed.begin(), listed.end(), window.id) != listed.end();
        });
    }, 20));
    std::set<int> desktops;
    for (const auto& window : windows.windows()) {
        EXPECT_EQ(screen.title(window.id), window.plan.title);
        EXPECT_EQ(screen.desktopOf(window.id), window.plan.desktop) << window.plan.title;
        const std::string application = window.plan.application;
        // WM_CLASS holds two strings, each ended by a null. Appending '\0' as a character keeps
        // those nulls in the expected value, where a "\0" literal would append nothing.
        EXPECT_EQ(screen.x().text(window.id, "WM_CLASS"),
                  application + '\0' + EndToEndWindows::className(application) + '\0');
        desktops.insert(window.plan.desktop);
    }
    EXPECT_EQ(desktops, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(windows.idsOf("viewer").size(), 3u);
    // One process holds many windows; each application is a process of its own.
    const auto seen = screen.windowsOf(windows.pidOf("editor")), opened = windows.idsOf("editor");
    // Compared as sets, since the order in which the screen finds windows need not be the order
    // they were opened in.
    EXPECT_EQ(std::set<xcb_window_t>(seen.begin(), seen.end()), std::set<xcb_window_t>(opened.begin(), opened.end()));
    EXPECT_NE(windows.pidOf("editor"), windows.pidOf("viewer"));
}

// The screen reads a window's process once; a window it looked at before its client named the process (or
// that never names one, as a frame) is not read again on every look, yet is found once the process is named.
TEST_F(EndToEndHarnessTests, AWindowLookedAtBeforeItNamesItsProcessIsFoundOnceItDoes) {
    EndToEndScreen screen(display());
    X11TestConnection client(display());
    auto* c = client.connection();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, client.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(c);
    constexpr pid_t named = 424242;
    ASSERT_TRUE(screen.waitUntil([&] { return screen.exists(window); }, 10));
    screen.mark();
    // This look has to come after the window exists and before the property is set: it is what
    // makes the screen meet the window while it has no process.
    EXPECT_TRUE(screen.windowsOf(named).empty());

    // A property of format 32 is passed as 32-bit items, so the number is copied into a variable
    // of exactly that width.
    const std::uint32_t pid = named;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, client.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_flush(c);
    EXPECT_TRUE(screen.waitUntil([&] { return screen.windowsOf(named) == std::vector<xcb_window_t>{window}; }, 10));
}

TEST_F(EndToEndHarnessTests, TheScreenSeesMapsActivationFocusAndPixels) {
    EndToEndScreen screen(display());
    ASSERT_TRUE(screen.showDesktop(0));
    EndToEndWindows windows(display(), {{"editor", "here", 0}, {"editor", "there", 2}});
    const auto here = windows.titled("here").id, there = windows.titled("there").id;
    ASSERT_TRUE(screen.waitUntil([&] { return screen.isViewable(here); }, 10));

    // Taken before the window is opened, so a map that arrives before the wait begins still
    // counts.
    auto mark = screen.mark();
    const auto late = windows.client("editor").open("late", "title=late");
    EXPECT_TRUE(screen.waitForEvent(mark, Kind::mapped, late, 10)) << "the map of a window made after the screen started";

    mark = screen.mark();
    screen.requestActivation(there);
    // Both waits search from the same mark, so the two events may come in either order.
    const auto active = screen.waitForEvent(mark, Kind::activeWindowChanged, there, 10);
    const auto focused = screen.waitForEvent(mark, Kind::focusIn, there, 10);
    ASSERT_TRUE(active && focused);
    EXPECT_EQ(screen.inputFocus(), there);
    EXPECT_EQ(screen.activeWindow(), there);
    EXPECT_EQ(screen.currentDesktop(), 2);
    EXPECT_FALSE(screen.isViewable(here));

    const auto pixels = screen.capture(there);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->width, 480);
    EXPECT_EQ(pixels->height, 320);
    EXPECT_TRUE(std::all_of(pixels->pixels.begin(), pixels->pixels.end(), [](auto pixel) { return pixel == 0xFFFFFFu; }))
        << "the test client's windows are white";

    // Desktops count from 0, so desktop 2, shown since the activation, is the third.
    const auto path = std::filesystem::path(VINDREL_END_TO_END_SCREENSHOTS) / "harness-desktop-3.png";
    ASSERT_TRUE(screen.saveScreenshot(path));
    // Read back from disk: an image that fails to load has width and height 0, so the size checks
    // cover the file's content too.
    const QImage saved(QString::fromStdString(path.string()));
    EXPECT_EQ(saved.width(), 1920);
    EXPECT_EQ(saved.height(), 1080);

    mark = screen.mark();
    EXPECT_EQ(windows.client("editor").command("minimise name=" + windows.titled("there").label), "ok minimise");
    EXPECT_TRUE(screen.waitForEvent(mark, Kind::unmapped, there, 10));
    EXPECT_TRUE(screen.waitUntil([&] { return screen.isIconic(there); }, 10));

    EXPECT_TRUE(screen.showDesktop(0));
}

TEST_F(EndToEndHarnessTests, KeysComeFromKeysymsAndReachTheFocusedClientHeldAsPressed) {
    EndToEndScreen screen(display());
    ASSERT_TRUE(screen.showDesktop(0));
    EndToEndWindows windows(display(), {{"editor", "typing", 0}});
    const auto& typing = windows.titled("typing");
    ASSERT_EQ(windows.client("editor").command("focus name=" + typing.label), "ok focus");
    // Keys go to whichever window has the focus, so none is sent until the server reports it here.
    ASSERT_TRUE(screen.waitUntil([&] { return screen.inputFocus() == typing.id; }, 10));

    EndToEndKeys keys(display());
    keys.press(EndToEndKeys::super);
    keys.type("kern");
    keys.release(EndToEndKeys::super);
    keys.tap(EndToEndKeys::enter);
    std::ostringstream expected;
    expected << "keys";
    const auto super = keys.keyCode(EndToEndKeys::super);
    // An X key event carries the modifiers as they were just before it: pressing Super reports 0,
    // releasing it reports 64.
    expected << " press:" << int(super) << ":0";
    for (char letter : std::string("kern")) {
        // For these letters the keysym equals the character code, so the cast is enough.
        const int code = keys.keyCode(static_cast<std::uint32_t>(letter));
        // Mod4 (0x40) is down while Super is held.
        expected << " press:" << code << ":64 release:" << code << ":64";
    }
    expected << " release:" << int(super) << ":64";
    const int enter = keys.keyCode(EndToEndKeys::enter);
    expected << " press:" << enter << ":0 release:" << enter << ":0";
    // The client reports once the Enter press came; the release follows it in the same report or not at all.
    const auto reply = windows.client("editor").command("keys until=" + std::to_string(enter));
    // The reply must be a prefix of the expected text, at most 16 characters short. With key code
    // 36, " release:36:0" is 13 characters and may be missing; with " press:36:0" before it that
    // makes 24, so the press may not.
    EXPECT_TRUE(expected.str().starts_with(reply) && reply.size() + 16 >= expected.str().size()) << reply << "\n" << expected.str();
}

TEST_F(EndToEndHarnessTests, ProgramLinesAreWaitedForAndTheProgramIsStoppedByItsPid) {
    // The noise and the "Hotkeys" line go to standard error, "out" to standard output. The exec
    // lets sleep take over the shell's pid, so the stop signal reaches it directly.
    EndToEndProgram program("/bin/sh",
                            {"-c", "i=0; while [ $i -lt 20000 ]; do echo \"noise $i\" >&2; i=$((i+1)); done; "
                                   "echo 'Hotkeys registered: 3' >&2; echo out; exec sleep 600"},
                            {{"VINDREL_E2E_PROBE", "1"}});
    const auto line = program.waitForLine("Hotkeys registered", 60);
    ASSERT_TRUE(line) << "a program that logs much is read while the test waits";
    EXPECT_EQ(line->text, "Hotkeys registered: 3");
    const auto mark = program.lineCount();
    // 20000 noise lines plus the "Hotkeys" line; "out" is not counted. Waiting from this mark must
    // therefore skip all the earlier noise.
    EXPECT_EQ(mark, 20001u);
    EXPECT_FALSE(program.waitForLine("noise", 0.05, mark));
    EXPECT_TRUE(program.isRunning());
    EXPECT_EQ(program.stop(), 128 + SIGTERM);
    EXPECT_FALSE(program.isRunning());
    // Signal 0 only asks whether the pid exists. An ended child that was not reaped would still
    // answer, so this also shows that stop() collected it.
    EXPECT_NE(::kill(program.pid(), 0), 0);
    EXPECT_EQ(program.outputText(), "out\n");

    EXPECT_THROW(EndToEndProgram("/nonexistent/vindrel", {}, {}), std::runtime_error);
    // A value of nullopt removes the variable: HOME falls back to "unset" in the shell, which
    // gives "set-unset".
    EndToEndProgram exits("/bin/sh", {"-c", "echo \"$VINDREL_E2E_PROBE-${HOME:-unset}\" >&2; exit 3"},
                          {{"VINDREL_E2E_PROBE", "set"}, {"HOME", std::nullopt}});
    EXPECT_EQ(exits.waitForExit(20), 3);
    // Lines logged before the exit can still be waited for after it.
    EXPECT_TRUE(exits.waitForLine("set-unset", 5));
}
