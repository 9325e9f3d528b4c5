/*
 * Runs a test client against an X display and checks, over a separate connection, what the server
 * and window manager report about its windows. In the fixture tests the client opens windows from
 * option strings, the connection polls until the manager lists them, and only then are properties
 * read or commands and close requests sent. The manager works asynchronously, so reading sooner
 * could catch a window it has not handled yet. The other tests cover a display's recorded state:
 * how it survives being written and parsed, and how it guides stopping the processes it names.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <unistd.h>

#include "X11/X11TestClient.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestDisplay.hpp"
#include "X11/X11TestEnvironment.hpp"

using namespace vindrel::test_support;

namespace {

// Asks for the client list again on each call, so it can serve as a waitUntil condition.
bool listed(X11TestConnection& x, std::uint32_t window) {
    const auto clients = x.clientList();
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

// The ICCCM WM_STATE of a window: 1 normal, 3 iconic, 0 when unset.
std::uint32_t wmState(X11TestConnection& x, std::uint32_t window) {
    const auto state = x.values(window, "WM_STATE");
    // Only the first value is the state. ICCCM also uses 0 for a withdrawn window, so this result
    // cannot tell withdrawn from unset.
    return state.empty() ? 0 : state.front();
}

// The caller chooses only the first data word. In _NET_CLOSE_WINDOW that word is the timestamp,
// which is why the close tests pass XCB_CURRENT_TIME.
void sendToRoot(X11TestConnection& x, std::uint32_t window, const std::string& type, std::uint32_t first) {
    x.sendRootMessage(window, type, {first, XCB_CURRENT_TIME, 2});
}

class X11EnvironmentTests : public X11DisplayTest {};

}  // namespace

TEST_F(X11EnvironmentTests, ClientWindowsAreManagedAsRequested) {
    X11TestConnection x(display());
    X11TestClient client(display());
    const std::string title = "Caf\xC3\xA9 \xE2\x80\x94 notes";
    // Options are separated by spaces and this title contains some, so it has to be encoded. The
    // raw window below writes its percent escapes by hand to get bytes that are not valid UTF-8.
    const auto plain = client.open("plain", "title=" + X11TestClient::encode(title) +
                                                " class=notes,Notes desktop=2 skip-taskbar=1 pid=4242 geometry=640x480+50+60 icon=16x16");
    // transient-for takes the name given to an earlier open, and the property is later expected to
    // hold that window's id.
    const auto dialog = client.open("dialog", "title=Save type=dialog transient-for=plain modal=1");
    const auto iconic = client.open("iconic", "title=Later iconic=1 icon=malformed");
    const auto raw = client.open("raw", "title=bad%FF%FEbytes close=no-protocol");

    ASSERT_TRUE(x.waitUntil([&] { return listed(x, plain) && listed(x, dialog) && listed(x, iconic) && listed(x, raw); }))
        << ::testing::PrintToString(x.clientList()) << " " << plain << " " << dialog << " " << iconic << " " << raw;
    EXPECT_EQ(x.text(plain, "_NET_WM_NAME"), title);
    // The explicit length keeps both terminators: 5 + 1 + 5 + 1 = 12. Without it the string would
    // end at the first NUL.
    EXPECT_EQ(x.text(plain, "WM_CLASS"), std::string("notes\0Notes\0", 12));
    EXPECT_EQ(x.values(plain, "_NET_WM_DESKTOP"), std::vector<std::uint32_t>{2});
    EXPECT_EQ(x.values(plain, "_NET_WM_PID"), std::vector<std::uint32_t>{4242});
    EXPECT_TRUE(x.hasState(plain, "_NET_WM_STATE_SKIP_TASKBAR"));

    EXPECT_EQ(x.values(dialog, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{plain});
    EXPECT_TRUE(x.hasState(dialog, "_NET_WM_STATE_MODAL"));
    EXPECT_EQ(x.values(dialog, "_NET_WM_WINDOW_TYPE"), std::vector<std::uint32_t>{x.atom("_NET_WM_WINDOW_TYPE_DIALOG")});

    // Being listed does not prove the manager has finished writing both state properties, so this
    // polls for the two together.
    EXPECT_TRUE(x.waitUntil([&] { return wmState(x, iconic) == 3 && x.hasState(iconic, "_NET_WM_STATE_HIDDEN"); }));
    // An icon is its width, its height and one value per pixel: 2 + 256 = 258 values.
    EXPECT_EQ(x.values(plain, "_NET_WM_ICON").size(), 2u + 16 * 16);
    // The literal is split because the b of "bytes" is a hex digit and would otherwise be read as
    // part of the \xFE escape.
    EXPECT_EQ(x.text(raw, "_NET_WM_NAME"), std::string("bad\xFF\xFE" "bytes"));
    EXPECT_TRUE(x.values(raw, "WM_PROTOCOLS").empty());
}

TEST_F(X11EnvironmentTests, CommandsRetitleMinimiseMapAndDestroy) {
    X11TestConnection x(display());
    X11TestClient client(display());
    const auto window = client.open("main", "title=First");
    x.watch(window);
    // Starting from the normal state makes the later wait for 3 prove a real change.
    ASSERT_TRUE(x.waitUntil([&] { return listed(x, window) && wmState(x, window) == 1; }));

    // The reply comes from the client, so the wait after it checks that the change reached the
    // display. Only the move below is checked by its reply alone.
    EXPECT_EQ(client.command("retitle name=main title=Second"), "ok retitle");
    EXPECT_TRUE(x.waitUntil([&] { return x.text(window, "_NET_WM_NAME") == "Second"; }));
    EXPECT_EQ(client.command("minimise name=main"), "ok minimise");
    EXPECT_TRUE(x.waitUntil([&] { return wmState(x, window) == 3; }));
    EXPECT_EQ(client.command("map name=main"), "ok map");
    EXPECT_TRUE(x.waitUntil([&] { return wmState(x, window) == 1; }));
    EXPECT_EQ(client.command("move name=main geometry=300x200+10+20"), "ok move");
    EXPECT_EQ(client.command("destroy name=main"), "ok destroy");
    EXPECT_TRUE(x.waitUntil([&] { return !listed(x, window); }));
    EXPECT_EQ(client.command("destroy name=main"), "error unknown window");
}

TEST_F(X11EnvironmentTests, CloseRequestsAreReportedAndObeyedOrIgnored) {
    X11TestConnection x(display());
    X11TestClient client(display());
    const auto obeying = client.open("obeying", "title=Obeys");
    const auto ignoring = client.open("ignoring", "title=Ignores close=ignore");
    ASSERT_TRUE(x.waitUntil([&] { return listed(x, obeying) && listed(x, ignoring); }));

    sendToRoot(x, obeying, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME);
    auto event = client.nextEvent(5);
    ASSERT_TRUE(event.has_value());
    // rfind with position 0 matches only at the start, so this is a prefix test and the event may
    // carry more text after the name.
    EXPECT_EQ(event->rfind("close-requested name=obeying", 0), 0u) << *event;
    // An empty optional compares unequal to the text, so a missing event fails here without being
    // dereferenced.
    EXPECT_EQ(client.nextEvent(5), "closed name=obeying");
    EXPECT_TRUE(x.waitUntil([&] { return !listed(x, obeying); }));

    sendToRoot(x, ignoring, "_NET_CLOSE_WINDOW", XCB_CURRENT_TIME);
    event = client.nextEvent(5);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->rfind("close-requested name=ignoring", 0), 0u) << *event;
    // The answer shows that the client is still running after the close request, before the list
    // is checked for its window.
    EXPECT_EQ(client.command("ping"), "pong");
    EXPECT_TRUE(listed(x, ignoring));
}

TEST_F(X11EnvironmentTests, CrashedClientsWindowsAreGone) {
    X11TestConnection x(display());
    X11TestClient client(display());
    const auto first = client.open("first", "title=One");
    const auto second = client.open("second", "title=Two desktop=1");
    ASSERT_TRUE(x.waitUntil([&] { return listed(x, first) && listed(x, second); }));
    // The client destroys nothing itself here: the server removes a client's windows when its
    // connection ends, and the manager must then drop both from its list.
    client.crash();
    EXPECT_TRUE(x.waitUntil([&] { return !listed(x, first) && !listed(x, second); }));
}

TEST_F(X11EnvironmentTests, FixtureDisplayHasAnEwmhManagerWithFourDesktops) {
    X11TestConnection x(display());
    EXPECT_FALSE(x.values(x.root(), "_NET_SUPPORTING_WM_CHECK").empty());
    EXPECT_EQ(x.values(x.root(), "_NET_NUMBER_OF_DESKTOPS"), std::vector<std::uint32_t>{4});
    const auto geometry = x.values(x.root(), "_NET_DESKTOP_GEOMETRY");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces. The single-element list above needs none.
    EXPECT_EQ(geometry, (std::vector<std::uint32_t>{1920, 1080}));
}

TEST(X11TestDisplayTests, WithoutXvfbTheStateCarriesTheSkipReason) {
    X11TestDisplay::Options options;
    options.serverProgram = "/nonexistent/Xvfb";
    const auto state = X11TestDisplay::start(options);
    ASSERT_FALSE(state.isAvailable());
    EXPECT_EQ(state.unavailableReason, "/nonexistent/Xvfb: No such file or directory");
    EXPECT_EQ(X11TestDisplay::skipMessage(state.unavailableReason),
              "X11 test display unavailable: /nonexistent/Xvfb: No such file or directory");
    // An unavailable state must survive the round trip too, including its reason.
    EXPECT_EQ(X11TestDisplayState::parse(state.serialized()), state);
}

TEST(X11TestDisplayTests, StateFileRoundTripsAndRejectsGarbage) {
    X11TestDisplayState state;
    state.display = ":7";
    state.server = X11TestProcess{100, 5555};
    state.windowManager = X11TestProcess{101, 5560};
    // Parsed once with the optional fields unset, then again as the manager's name and home and
    // the tray are added, so absent and present fields are both covered.
    EXPECT_EQ(X11TestDisplayState::parse(state.serialized()), state);
    state.windowManagerName = "xfwm4";
    state.windowManagerHome = "/tmp/vindrel-xfwm4-a1b2c3";
    EXPECT_EQ(X11TestDisplayState::parse(state.serialized()), state);
    state.tray = X11TestProcess{102, 5570};
    EXPECT_EQ(X11TestDisplayState::parse(state.serialized()), state);
    EXPECT_FALSE(X11TestDisplayState::parse("").has_value());
    EXPECT_FALSE(X11TestDisplayState::parse("server=1 2\n").has_value());
}

TEST(X11TestDisplayTests, ADisplayWithoutManagerStopsLeavingNothing) {
    // Declared outside the block because the checks after it need the pid and display name once
    // the display's owner has been destroyed.
    X11TestDisplayState state;
    {
        X11TestEnvironment::PrivateDisplay own(false);
        state = own.state();
        if (!state.isAvailable()) GTEST_SKIP() << X11TestDisplay::skipMessage(state.unavailableReason);
        ASSERT_TRUE(state.server.has_value());
        EXPECT_FALSE(state.windowManager.has_value());
        // Declared after the display's owner, so it is destroyed first and disconnects before the
        // display stops.
        X11TestConnection x(state.display);
        EXPECT_TRUE(x.values(x.root(), "_NET_SUPPORTING_WM_CHECK").empty());
        EXPECT_TRUE(X11TestDisplay::isRunning(*state.server));
    }
    EXPECT_FALSE(X11TestDisplay::isRunning(*state.server));
    // For display ":7", substr(1) gives "7" and the path ends in X7. A nonzero result means the
    // socket file cannot be found.
    EXPECT_NE(access(("/tmp/.X11-unix/X" + state.display.substr(1)).c_str(), F_OK), 0);
}

TEST(X11TestDisplayTests, StopLeavesAProcessThatReusedTheRecordedPidAlone) {
    X11TestDisplayState state;
    state.display = ":999";
    // This test program stands in for a process that took over a recorded pid: its start time differs.
    auto self = X11TestDisplay::describe(getpid());
    ASSERT_TRUE(self.has_value());
    // The pid is real but the start time is off by one, so the record must not match this process.
    // If stop went by pid alone, it would act on the test program itself.
    state.server = X11TestProcess{self->pid, self->startTime + 1};
    EXPECT_EQ(X11TestDisplay::stop(state, 1), "");
    EXPECT_TRUE(X11TestDisplay::isRunning(*self));
}
