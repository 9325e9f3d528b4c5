/*
 * Drives windows of launched applications through the accessibility, workspace and front-process
 * interfaces and checks the outcome on the X server itself. The driver's desktop object follows
 * the server in a live table, from which the interfaces answer, while the separate connection x
 * reads root and window properties directly. A change is therefore often awaited twice: with
 * x->waitUntil for the server's state, then with driver->waitUntil for the table to catch up.
 * Focus has its own check, confirmed(). The fixture puts desktop 0 in view before and after a
 * test, and a window manager has to be running, since it carries out the requests.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VindrelPlatform/Windowing/NativeWindowIDProvider.hpp"
#include "VindrelPlatform/Windowing/RegistryAccessibilityBridge.hpp"
#include "VindrelPlatform/Windowing/RegistryFocusedWindowSample.hpp"
#include "VindrelPlatform/Windowing/RegistrySnapshotReader.hpp"
#include "VindrelPlatform/Windowing/WindowServerTargetActivator.hpp"
#include "VindrelPlatform/X11/X11WindowActions.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11/X11TestKeyboard.hpp"
#include "X11DesktopDriver.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// WM_STATE's first value as ICCCM numbers it. wmState() gives 0, the withdrawn state, also for a
// window without the property, so such a window counts as neither normal nor iconic.
constexpr std::uint32_t normalState = 1;
constexpr std::uint32_t iconicState = 3;

// The cast is needed because fractional seconds do not convert by themselves to the clock's whole
// ticks. The result is a fixed point in time: in(5) is five seconds from this call, however often
// a wait looks at it.
std::chrono::steady_clock::time_point in(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

class X11WindowActionsTests : public X11DisplayTest {
protected:
    // A skip in the base class ends just the base's SetUp, so it has to be asked for here.
    // Returning early leaves driver null, which is what TearDown goes by.
    void SetUp() override {
        X11DisplayTest::SetUp();
        if (IsSkipped()) return;
        driver = std::make_unique<X11DesktopDriver>();
        x = std::make_unique<X11TestConnection>(display());
        switchDesktop(0);
    }
    // Runs after a skipped SetUp too, when neither the driver nor x exists. The desktop is
    // switched back through x, which outlives the driver and goes with the fixture.
    void TearDown() override {
        if (!driver) return;
        switchDesktop(0);
        driver.reset();
    }

    AccessibilityInterface& ax() { return *driver->interfaces().accessibility; }
    WorkspaceInterface& workspace() { return *driver->interfaces().workspace; }
    x11::X11Desktop& desktop() { return *driver->desktop(); }

    // Returns once the manager has taken the window over, so callers may rely on its being listed
    // and can wait for its focus. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value; after a failure the test goes on with the window's id.
    std::uint32_t open(std::int32_t pid, const std::string& title, const std::string& arguments = "") {
        const auto window = driver->openWindow(pid, title, arguments);
        EXPECT_TRUE(driver->managed(window)) << title;
        x->watch(window);
        return window;
    }
    // The message is a request to the manager, which switches and then rewrites the root property;
    // waiting for that property keeps later steps off the old desktop. A failed ASSERT leaves this
    // helper, not the test that called it.
    void switchDesktop(std::uint32_t index) {
        x->sendRootMessage(x->root(), "_NET_CURRENT_DESKTOP", {index});
        ASSERT_TRUE(x->waitUntil([&] { return currentDesktop() == index; }));
    }
    std::uint32_t currentDesktop() {
        const auto values = x->values(x->root(), "_NET_CURRENT_DESKTOP");
        // A missing property must not pass for desktop 0, which is a real index; this value equals
        // none that the tests switch to.
        return values.empty() ? 0xFFFFFFFF : values.front();
    }
    std::uint32_t active() {
        const auto values = x->values(x->root(), "_NET_ACTIVE_WINDOW");
        // 0 is X's "no window", so an absent property and an empty one read the same.
        return values.empty() ? 0 : values.front();
    }
    std::uint32_t wmState(std::uint32_t window) {
        const auto values = x->values(window, "WM_STATE");
        return values.empty() ? 0 : values.front();
    }
    // The manager marks a minimised window in two properties and may write them one after the
    // other. Both must agree here and in isNormal(), so a window halfway through the change is
    // neither, and a wait passes over that moment.
    bool isIconic(std::uint32_t window) { return x->hasState(window, "_NET_WM_STATE_HIDDEN") && wmState(window) == iconicState; }
    bool isNormal(std::uint32_t window) { return !x->hasState(window, "_NET_WM_STATE_HIDDEN") && wmState(window) == normalState; }
    // Index in the manager's stacking order, bottom first; -1 when not listed.
    int stackIndex(std::uint32_t window) {
        // A larger index is nearer the front: with the property reading 10, 20, 30, window 30 has
        // index 2 and lies on top.
        const auto stacking = x->values(x->root(), "_NET_CLIENT_LIST_STACKING");
        const auto found = std::find(stacking.begin(), stacking.end(), window);
        return found == stacking.end() ? -1 : static_cast<int>(found - stacking.begin());
    }
    bool listed(std::uint32_t window) {
        const auto clients = x->clientList();
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }
    // Keeps three answers apart: true, false, and nothing for an error, a missing value or one
    // that is not a bool. Callers compare with an optional false for that reason, since a failed
    // read must not pass for "not minimised" or "not hidden".
    std::optional<bool> flag(const AXElement& element, const std::string& attribute) {
        const auto read = ax().copyAttributeValue(element, attribute);
        if (read.error != AXErrorCode::success || !read.value) return std::nullopt;
        if (const auto* value = std::get_if<bool>(&*read.value)) return *value;
        return std::nullopt;
    }
    // Focus confirmed by both events: the active-window change and FocusIn on the window (or its child).
    bool confirmed(std::uint32_t window) { return desktop().waitForFocus(window, in(5)); }
    // Gives nothing when the time runs out without an event. Events are taken in the order they
    // come, so a test has to read past those it does not look for.
    std::optional<std::string> eventOf(std::int32_t pid, double seconds = 5) { return driver->client(pid).nextEvent(seconds); }

    std::unique_ptr<X11DesktopDriver> driver;
    std::unique_ptr<X11TestConnection> x;
};

}  // namespace

// Each row starts with another application's window in focus on startDesktop. "other desktop"
// starts on 0 with the target on 2, so the view must move to 2. "sticky" starts on 1 with a target
// that is on every desktop, so the view must stay on 1 instead of going back to 0.
TEST_F(X11WindowActionsTests, ActivationBringsTheWindowForwardWhereverItIs) {
    struct Case {
        std::string name;
        std::string arguments;
        std::uint32_t startDesktop;
        std::uint32_t expectedDesktop;
    };
    const std::vector<Case> cases{
        {"same desktop", "", 0, 0},
        {"other desktop", "desktop=2", 0, 2},
        {"minimised", "iconic=1", 0, 0},
        {"sticky", "desktop=all", 1, 1},
        {"focus on a child window", "focus-child=1", 0, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto pid = driver->launchApplication("Activation");
        const auto target = open(pid, "Target", testCase.arguments);
        // A window that passes its focus on does so before another one opens, so it cannot take it back later.
        if (testCase.name == "focus on a child window") {
            ASSERT_TRUE(confirmed(target));
        }
        // Another application's window opened last holds the focus.
        const auto other = driver->launchApplication("Other");
        const auto front = open(other, "Front", "desktop=" + std::to_string(testCase.startDesktop));
        // The front window was placed on the starting desktop before that desktop came into view:
        // in the sticky row it lies on 1 while 0 is still shown. The wait for it to become active
        // therefore follows the switch.
        switchDesktop(testCase.startDesktop);
        ASSERT_TRUE(x->waitUntil([&] { return active() == front; }));
        ASSERT_TRUE(confirmed(front));

        auto& activation = driver->desktop()->activationConnection();
        // The connection has already sent requests for earlier work, so only the difference across
        // the one call counts. It is read after the front window's focus has settled.
        const auto sentBefore = activation.requestsSent();
        EXPECT_EQ(ax().setAttributeValue(AXElement{pid, target}, "AXFocused", true), AXErrorCode::success);
        // Its messages alone (the desktop switch, then the activation): where the window lies comes from the
        // live table, with no round trip first.
        EXPECT_EQ(activation.requestsSent() - sentBefore, testCase.expectedDesktop != testCase.startDesktop ? 2u : 1u);
        // The success above is not taken as proof of the focus: the manager acts on the messages
        // later, and this waits for the result.
        EXPECT_TRUE(confirmed(target));
        EXPECT_EQ(currentDesktop(), testCase.expectedDesktop);
        EXPECT_TRUE(isNormal(target));
        // Reads agree with the events once the desktop has heard them (they answer from its table as it stands).
        EXPECT_TRUE(driver->waitUntil([&] {
            return flag(AXElement{pid, target}, "AXFocused") == std::optional<bool>(true) &&
                   flag(AXElement::application(pid), "AXFrontmost") == std::optional<bool>(true);
        }));
        // Both windows go before the next row, so that its own Target and Front are not stacked
        // among leftovers. The view goes back to 0 as well, because "other desktop" ends on 2 and
        // the row after it expects 0.
        driver->closeWindow(target);
        driver->closeWindow(front);
        switchDesktop(0);
    }
}

TEST_F(X11WindowActionsTests, AWindowBehindOthersIsRaisedAndFocused) {
    const auto pid = driver->launchApplication("Stack");
    const auto behind = open(pid, "Behind");
    const auto middle = open(pid, "Middle");
    const auto other = driver->launchApplication("Other");
    const auto top = open(other, "Top");
    // The opening order should give Behind, Middle, Top from the bottom up. Waiting for that first
    // makes the later rise of Behind a real change instead of a stacking order still being
    // settled.
    ASSERT_TRUE(x->waitUntil([&] { return stackIndex(top) > stackIndex(middle) && stackIndex(middle) > stackIndex(behind); }));
    EXPECT_EQ(ax().setAttributeValue(AXElement{pid, behind}, "AXFocused", true), AXErrorCode::success);
    EXPECT_TRUE(confirmed(behind));
    // Top was the uppermost of the three and belongs to another application, so the raise has to
    // cross applications and not just reorder its own windows.
    EXPECT_TRUE(x->waitUntil([&] { return stackIndex(behind) > stackIndex(top); }));
}

// Another thread's reply on the request connection would take the time's property change off its socket and leave
// the reading waiting out its timeout: the time is read elsewhere.
TEST_F(X11WindowActionsTests, AFreshServerTimeCostsTheRequestConnectionNothing) {
    auto& requests = desktop().connection();
    const auto before = requests.requestsSent();
    const std::uint32_t first = desktop().userTime();
    const std::uint32_t second = desktop().userTime();
    // 0 is X's CurrentTime, a placeholder and not a moment, so it must never come back as a
    // reading.
    EXPECT_NE(first, 0u);
    // Equal is allowed: the server counts in milliseconds, and two readings this close can fall in
    // the same one.
    EXPECT_GE(second, first);
    EXPECT_EQ(requests.requestsSent(), before);
}

// Raising, closing and showing again act on windows that may be gone by the time the server reads the request; its
// error must not pile up as an event on a connection whose events no one reads.
TEST_F(X11WindowActionsTests, ErrorsOfRequestsOnAVanishedWindowDoNotQueueUp) {
    // The connection is the test's own, so the desktop's work does not add to the event queue that
    // is counted below.
    x11::X11Connection c(driver->display());
    ASSERT_TRUE(c.isConnected());
    // The id is valid for this client but no window was ever created with it, so the server
    // answers a request on it with the same error as for a destroyed window.
    const xcb_window_t gone = xcb_generate_id(c.raw());
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    // The format has to be a legal one (8, 16 or 32), so that the missing window is what makes the
    // request fail.
    message.format = 32;
    message.window = gone;
    const auto* bytes = reinterpret_cast<const char*>(&message);
    // Each entry sends one request in either form. Xcb puts the error of an unchecked request into
    // the event queue, while that of a checked one is kept for whoever asks with its cookie.
    const std::vector<std::pair<const char*, std::function<xcb_void_cookie_t(bool)>>> requests{
        {"map", [&](bool checked) { return (checked ? xcb_map_window_checked : xcb_map_window)(c.raw(), gone); }},
        {"raise", [&](bool checked) {
             const auto configure = checked ? xcb_configure_window_checked : xcb_configure_window;
             return configure(c.raw(), gone, XCB_CONFIG_WINDOW_STACK_MODE, &above);
         }},
        {"client message", [&](bool checked) {
             const auto send = checked ? xcb_send_event_checked : xcb_send_event;
             return send(c.raw(), 0, gone, XCB_EVENT_MASK_NO_EVENT, bytes);
         }},
    };
    const auto queuedAfterARoundTrip = [&] {
        // Called for its round trip, not its answer. The server replies in order, so once this
        // reply is in, the error of the request before it has been read as well.
        c.activeWindow();
        std::size_t queued = 0;
        // This poll takes only what has already been read from the socket, so the count does not
        // depend on what arrives meanwhile. Taking the events out also leaves the queue empty for
        // the next count.
        while (auto* event = xcb_poll_for_queued_event(c.raw())) {
            ++queued;
            std::free(event);
        }
        return queued;
    };
    for (const auto& [name, send] : requests) {
        // The control: it shows that the request does fail and that its error does land in the
        // queue. Without it, the count of 0 below could simply mean that nothing went wrong.
        send(false);
        EXPECT_EQ(queuedAfterARoundTrip(), 1u) << name << " sent unchecked fails and its error waits";
        // The checked form is what makes this work: its error belongs to the cookie and can be
        // dropped by it, where an unchecked error would already be an event.
        c.dropErrorOf(send(true));
        EXPECT_EQ(queuedAfterARoundTrip(), 0u) << name;
    }
}

// Openbox, asked to activate a window on another desktop without the switch, only flags it: the reason the
// activation always switches first.
TEST_F(X11WindowActionsTests, TheManagerRefusesACrossDesktopActivationWithoutTheSwitch) {
    const auto pid = driver->launchApplication("Elsewhere");
    const auto target = open(pid, "Target", "desktop=3");
    const auto other = driver->launchApplication("Other");
    const auto front = open(other, "Front");
    ASSERT_TRUE(confirmed(front));
    auto& c = desktop().connection();
    // The values follow EWMH: source 2 for a pager, the user's time, and no active window of the
    // requestor. So even a request made as a pager, with a fresh time, does not bring the other
    // desktop into view.
    c.sendRootMessage(target, c.atom(x11::Atom::netActiveWindow), {2, desktop().userTime(), 0, 0, 0});
    c.flush();
    // The flag is the sign that the manager has dealt with the message. Only after it do an
    // unchanged desktop and active window mean a refusal instead of a request still on its way.
    EXPECT_TRUE(x->waitUntil([&] { return x->hasState(target, "_NET_WM_STATE_DEMANDS_ATTENTION"); }));
    EXPECT_EQ(currentDesktop(), 0u);
    EXPECT_EQ(active(), front);
}

// A manager may focus a window without raising it (and a tiling one stacks nothing): the focused window is the
// front one of its application, whatever the stacking says.
TEST_F(X11WindowActionsTests, TheFocusedWindowIsItsApplicationsFrontOneWhereverItIsStacked) {
    // Builds a state in which focus and stacking disagree: Focused has the focus while Above, of
    // the same application, lies over it. Both windows must be on the current desktop, as the
    // order is asked for on-screen windows.
    const auto pid = driver->launchApplication("Unraised");
    const auto focused = open(pid, "Focused");
    const auto above = open(pid, "Above");
    ASSERT_TRUE(confirmed(above));
    EXPECT_EQ(ax().setAttributeValue(AXElement{pid, focused}, "AXFocused", true), AXErrorCode::success);
    ASSERT_TRUE(confirmed(focused));
    // Raised over the focused one without taking the focus.
    EXPECT_TRUE(x11::X11WindowActions(driver->desktop()).raise(above));
    // The wait on the server comes first and the one on the live table second, because the calls
    // under test read the table and could otherwise still see the old stacking.
    ASSERT_TRUE(x->waitUntil([&] { return stackIndex(above) > stackIndex(focused); }));
    // Once the live table has it too.
    ASSERT_TRUE(driver->waitUntil([&] {
        // This list runs from front to back, the reverse of the stacking property, so the window
        // on top is found at the smaller position.
        const auto stacking = driver->interfaces().windowList->frontToBackWindowNumbers();
        const auto at = [&](std::int64_t window) { return std::find(stacking.begin(), stacking.end(), window); };
        return at(above) < at(focused);
    }));
    EXPECT_EQ(desktop().focusFacts().focused, focused);

    auto& windowList = *driver->interfaces().windowList;
    const auto order = RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(windowList, pid);
    // The plain list has Above before Focused, as just awaited; for the application the focused
    // window moves to the front and the rest follow, giving Focused, Above.
    EXPECT_EQ(order, (std::vector<std::int64_t>{focused, above}));
    const auto read = RegistryAccessibilityBridge::readFocusSnapshot(
        ax(), windowList, pid, std::nullopt, nullptr, NativeWindowIDProvider({}, false, ax()), [] { return true; });
    ASSERT_TRUE(read);
    const auto sample = read->observedSample();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->focus.windowNumber, focused);
    // The window number alone could have come from a guess by stacking order; the evidence shows
    // that it was the accessibility focused window that named it.
    EXPECT_EQ(sample->focus.evidence, WindowFocusVerificationEvidence::accessibilityFocusedWindow);
}

TEST_F(X11WindowActionsTests, RaiseMinimiseAndRestoreDoWhatTheySay) {
    const auto pid = driver->launchApplication("Actions");
    const auto lower = open(pid, "Lower");
    const auto upper = open(pid, "Upper");
    // Upper was opened last and has to be on top before Lower is raised, or the next wait could be
    // met by the opening order alone.
    ASSERT_TRUE(x->waitUntil([&] { return stackIndex(upper) > stackIndex(lower); }));
    EXPECT_EQ(ax().performAction(AXElement{pid, lower}, "AXRaise"), AXErrorCode::success);
    EXPECT_TRUE(x->waitUntil([&] { return stackIndex(lower) > stackIndex(upper); }));
    // Making a window the main one brings it to the front too: this undoes the raise of Lower just
    // above and puts Upper back on top.
    EXPECT_EQ(ax().setAttributeValue(AXElement{pid, upper}, "AXMain", true), AXErrorCode::success);
    EXPECT_TRUE(x->waitUntil([&] { return stackIndex(upper) > stackIndex(lower); }));

    EXPECT_EQ(ax().setAttributeValue(AXElement{pid, lower}, "AXMinimized", true), AXErrorCode::success);
    // The server's own marks are awaited before the attribute is read back, so a failure tells
    // whether the manager did not act or the table did not follow. The restore below is checked in
    // the same two steps.
    EXPECT_TRUE(x->waitUntil([&] { return isIconic(lower); }));
    EXPECT_TRUE(driver->waitUntil([&] { return flag(AXElement{pid, lower}, "AXMinimized") == std::optional<bool>(true); }));
    EXPECT_EQ(ax().setAttributeValue(AXElement{pid, lower}, "AXMinimized", false), AXErrorCode::success);
    EXPECT_TRUE(x->waitUntil([&] { return isNormal(lower); }));
    EXPECT_TRUE(driver->waitUntil([&] { return flag(AXElement{pid, lower}, "AXMinimized") == std::optional<bool>(false); }));

    // Elements of another process's window, of a vanished window, or with a wrong value type act on nothing.
    const auto other = driver->launchApplication("Other");
    // The element's pid is checked against the window's owner: Lower belongs to pid, so the same
    // window under the other pid is invalid. With the right pid, a string where a bool belongs and
    // an unknown action each get an error code of their own.
    EXPECT_EQ(ax().performAction(AXElement{other, lower}, "AXRaise"), AXErrorCode::invalidUIElement);
    EXPECT_EQ(ax().setAttributeValue(AXElement{pid, lower}, "AXFocused", std::string("yes")), AXErrorCode::illegalArgument);
    EXPECT_EQ(ax().performAction(AXElement{pid, lower}, "AXZoom"), AXErrorCode::actionUnsupported);
    driver->closeWindow(upper);
    ASSERT_TRUE(x->waitUntil([&] { return !listed(upper); }));
    // Once the desktop has heard of it: reads answer from its table as it stands.
    EXPECT_TRUE(driver->waitUntil([&] {
        // The call itself is repeated, since until the table drops the window the element still
        // counts as valid.
        return ax().setAttributeValue(AXElement{pid, upper}, "AXFocused", true) == AXErrorCode::invalidUIElement;
    }));
}

// Uses three close behaviours: obey goes when asked, ignore is asked but stays, and no-protocol
// cannot be asked at all. A second application stands by to show that closing and quitting stay
// within the one they name.
TEST_F(X11WindowActionsTests, CloseAndQuitFollowEachWindowsCloseBehaviour) {
    const auto pid = driver->launchApplication("Closing");
    const auto obeying = open(pid, "Obeying", "close=obey");
    const auto ignoring = open(pid, "Ignoring", "close=ignore");
    const auto bystander = driver->launchApplication("Bystander");
    const auto untouched = open(bystander, "Untouched", "close=obey");

    // Close asks through the manager, as the window's own close button would.
    EXPECT_EQ(ax().performAction(AXElement{pid, obeying}, "AXClose"), AXErrorCode::success);
    auto event = eventOf(pid);
    ASSERT_TRUE(event);
    // Finding the text at position 0 means "starts with", so whatever follows the name does not
    // matter. The application's windows are named in the order they were opened: Obeying is w1 and
    // Ignoring is w2.
    EXPECT_EQ(event->rfind("close-requested name=w1", 0), 0u) << *event;
    EXPECT_TRUE(x->waitUntil([&] { return !listed(obeying); }));
    EXPECT_EQ(ax().performAction(AXElement{pid, ignoring}, "AXClose"), AXErrorCode::success);
    // The first window's own end may be reported before the second one's request, so the loop
    // below reads past lines that start with "closed". It stops at any other event, or when none
    // comes in time.
    event = eventOf(pid);
    while (event && event->rfind("closed", 0) == 0) event = eventOf(pid);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->rfind("close-requested name=w2", 0), 0u) << *event;
    EXPECT_TRUE(listed(ignoring));
    // Signal 0 delivers nothing and just tells whether the process exists: closing a window must
    // not end the application that ignored it.
    EXPECT_EQ(kill(pid, 0), 0);

    // The close button sends WM_DELETE_WINDOW directly, and exists only where the window takes it.
    const auto button = ax().copyAttributeValue(AXElement{pid, ignoring}, "AXCloseButton");
    // An ASSERT, because the next line dereferences the value; std::get then throws should it hold
    // anything but an element.
    ASSERT_EQ(button.error, AXErrorCode::success);
    const auto element = std::get<AXElement>(*button.value);
    EXPECT_EQ(ax().performAction(element, "AXPress"), AXErrorCode::success);
    event = eventOf(pid);
    // No loop is needed here: the earlier "closed" lines have been read, so the press is answered
    // by the next event.
    ASSERT_TRUE(event);
    EXPECT_EQ(event->rfind("close-requested name=w2", 0), 0u) << *event;
    const auto stubborn = driver->launchApplication("Stubborn");
    const auto unprotected = open(stubborn, "No protocol", "close=no-protocol");
    EXPECT_EQ(ax().copyAttributeValue(AXElement{stubborn, unprotected}, "AXCloseButton").error, AXErrorCode::noValue);

    // Quit closes politely or not at all: an application without the protocol is refused and left alone.
    EXPECT_FALSE(workspace().terminate(stubborn));
    EXPECT_TRUE(listed(unprotected));
    // The application now has one window that obeys and one that ignores. Quitting returns true
    // because the windows could be asked, not because they went: Second disappears, while Ignoring
    // and the process stay.
    const auto second = open(pid, "Second", "close=obey");
    EXPECT_TRUE(workspace().terminate(pid));
    EXPECT_TRUE(x->waitUntil([&] { return !listed(second); }));
    EXPECT_TRUE(listed(ignoring));
    EXPECT_EQ(kill(pid, 0), 0);
    EXPECT_TRUE(listed(untouched));
    // A close request to the bystander would show up as an event, so none within 0.2 seconds means
    // that it was never asked.
    EXPECT_EQ(driver->client(bystander).nextEvent(0.2), std::nullopt);
    EXPECT_TRUE(listed(unprotected));
}

// Hiding is done by minimising, so the server's state alone cannot tell a hidden window from one
// the user minimised. The test follows both kinds through four steps, each of which starts from
// the state the one before it left.
TEST_F(X11WindowActionsTests, HideMinimisesTheApplicationUntilUnhideOrTheUserRestoresAWindow) {
    const auto pid = driver->launchApplication("Hiding");
    const auto first = open(pid, "First");
    const auto second = open(pid, "Second");
    const auto before = open(pid, "Minimised before", "iconic=1");
    // This window must be minimised before the first hide, or the hide could count it among the
    // windows it minimised itself and an unhide would bring it back.
    ASSERT_TRUE(x->waitUntil([&] { return isIconic(before); }));
    std::vector<std::pair<std::string, std::int32_t>> notices;
    const auto hiddenToken = workspace().addObserver(WorkspaceNotice::didHideApplication, [&](const auto& application) {
        // A notice without an application is recorded with pid 0, which then fails the comparison
        // with the expected pid instead of going unnoticed.
        notices.emplace_back("hide", application ? application->processIdentifier : 0);
    });
    const auto unhiddenToken = workspace().addObserver(WorkspaceNotice::didUnhideApplication, [&](const auto& application) {
        notices.emplace_back("unhide", application ? application->processIdentifier : 0);
    });
    // The workspace record and the accessibility attribute both have to say hidden, so a wait on
    // this ends only when the two interfaces agree.
    const auto hidden = [&] {
        const auto record = workspace().runningApplication(pid);
        return record && record->isHidden && flag(AXElement::application(pid), "AXHidden") == std::optional<bool>(true);
    };
    // Not simply the opposite of hidden: with no record, or with a failed read of the attribute,
    // both are false. A missing answer thus cannot pass for a shown application.
    const auto shown = [&] {
        const auto record = workspace().runningApplication(pid);
        return record && !record->isHidden && flag(AXElement::application(pid), "AXHidden") == std::optional<bool>(false);
    };

    // act makes the change and settled is the windows' state on the server after it. hidden and
    // notice are what the workspace must then report, and secondReadsMinimised is what AXMinimized
    // must say of Second.
    struct Step {
        std::string name;
        std::function<bool()> act;
        std::function<bool()> settled;
        bool hidden;
        std::string notice;
        bool secondReadsMinimised;
    };
    const std::vector<Step> steps{
        {"hide", [&] { return workspace().hide(pid); }, [&] { return isIconic(first) && isIconic(second); }, true, "hide", false},
        {"unhide", [&] { return workspace().unhide(pid); }, [&] { return isNormal(first) && isNormal(second); }, false,
         "unhide", false},
        {"hide through the hidden attribute",
         [&] { return ax().setAttributeValue(AXElement::application(pid), "AXHidden", true) == AXErrorCode::success; },
         [&] { return isIconic(first) && isIconic(second); }, true, "hide", false},
        {"the user restores one window",
         [&] {
             // Mapping an iconic window is the ICCCM way to bring it back. It comes from the
             // application itself, not through the workspace, so the hide has to be ended by
             // noticing the change.
             driver->command(first, "map");
             return true;
         },
         // The rest of that hide is over: the other window stays minimised, and now reads so.
         [&] { return isNormal(first) && isIconic(second); }, false, "unhide", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        notices.clear();
        EXPECT_TRUE(step.act());
        EXPECT_TRUE(x->waitUntil(step.settled));
        // The two lambdas have different types, so each is wrapped for the conditional to have one
        // type to yield.
        EXPECT_TRUE(driver->waitUntil(step.hidden ? std::function<bool()>(hidden) : std::function<bool()>(shown)));
        EXPECT_TRUE(driver->waitUntil([&] { return !notices.empty(); }));
        // The whole list is compared, so a second notice would fail: a hide that minimises two
        // windows is still one event for the application.
        EXPECT_EQ(notices, (std::vector<std::pair<std::string, std::int32_t>>{{step.notice, pid}}));
        // The window minimised before any hide stays minimised and reads so; hidden windows read as hidden.
        EXPECT_TRUE(isIconic(before));
        EXPECT_EQ(flag(AXElement{pid, before}, "AXMinimized"), std::optional<bool>(true));
        // Second is iconic on the server after both the third and the fourth step. It reads false
        // after the third, where the hide accounts for it, and true after the fourth, where the
        // hide is over and it is simply a minimised window.
        EXPECT_EQ(flag(AXElement{pid, second}, "AXMinimized"), std::optional<bool>(step.secondReadsMinimised));
    }
    // Nothing is hidden any more, so there is nothing to undo, even though Second and the window
    // minimised before are both still iconic.
    EXPECT_FALSE(workspace().unhide(pid));
    // The observers write to a local vector by reference, so they have to go before it does.
    workspace().removeObserver(hiddenToken);
    workspace().removeObserver(unhiddenToken);
}

TEST_F(X11WindowActionsTests, ApplicationActivationPicksItsTopmostWindowOnThisDesktopElseAnywhere) {
    const auto pid = driver->launchApplication("Application");
    const auto here = open(pid, "Here");
    // Not used by name later, but it has to exist: opened after Here and on desktop 2, it is the
    // window a choice that ignored desktops could pick.
    const auto elsewhere = open(pid, "Elsewhere", "desktop=2");
    const auto other = driver->launchApplication("Other");
    const auto front = open(other, "Front");
    ASSERT_TRUE(confirmed(front));
    EXPECT_TRUE(workspace().activate(pid, true));
    EXPECT_TRUE(confirmed(here));
    // The view stays on 0, which tells the choice of Here from one that went to desktop 2 and came
    // back to it later.
    EXPECT_EQ(currentDesktop(), 0u);

    const auto away = driver->launchApplication("Away");
    // The application's single window lies on desktop 3, so there is no candidate in view. The
    // choice widens to every desktop, and the view has to follow the window.
    const auto only = open(away, "Only", "desktop=3");
    EXPECT_EQ(ax().setAttributeValue(AXElement::application(away), "AXFrontmost", true), AXErrorCode::success);
    EXPECT_TRUE(confirmed(only));
    EXPECT_EQ(currentDesktop(), 3u);
    (void)elsewhere;
    // An application without windows has nothing to bring forward, and the call says so with
    // false.
    EXPECT_FALSE(workspace().activate(driver->launchApplication("Windowless"), false));
}

// Covers both ways of bringing an application forward: through the workspace and through the
// AXFrontmost attribute. Each has to respect a window choice that was made just before and has not
// taken effect yet.
TEST_F(X11WindowActionsTests, BringingAnApplicationForwardRightAfterChoosingItsWindowBringsThatWindow) {
    // The application's frontmost window is here; the one chosen lies on another desktop, which the manager has
    // not shown yet when the application is brought forward.
    const auto pid = driver->launchApplication("Application");
    const auto chosen = open(pid, "Chosen", "desktop=2");
    const auto here = open(pid, "Here");
    const auto other = driver->launchApplication("Other");
    const auto front = open(other, "Front");
    ASSERT_TRUE(confirmed(front));
    for (const std::string& call : {std::string("workspace"), std::string("AXFrontmost")}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(ax().setAttributeValue(AXElement{pid, chosen}, "AXFocused", true), AXErrorCode::success);
        // There is deliberately no wait between the choice above and either call. Confirming the
        // focus first would let the desktop switch finish, and the order being tested would no
        // longer occur.
        if (call == "workspace") {
            EXPECT_TRUE(workspace().activate(pid, false));
        } else {
            EXPECT_EQ(ax().setAttributeValue(AXElement::application(pid), "AXFrontmost", true), AXErrorCode::success);
        }
        EXPECT_TRUE(confirmed(chosen));
        EXPECT_EQ(currentDesktop(), 2u);
        // The focus stays: no second window of the application takes it on the way.
        EXPECT_FALSE(x->waitUntil([&] { return active() != chosen; }, 0.5)) << "active " << active();
        switchDesktop(0);
        // Here lies on desktop 0 too, so the switch alone does not settle who gets the focus.
        // Front is focused explicitly, which gives the second round the same start as the first.
        ax().setAttributeValue(AXElement{other, front}, "AXFocused", true);
        ASSERT_TRUE(confirmed(front));
    }
    (void)here;
}

// Follows the lookup from a window to its owning connection, from there to the pid and the process
// serial number, and last to bringing it forward. A status of 0 is success at each step.
TEST_F(X11WindowActionsTests, TheFrontProcessCallsNameTheServersClientAndActivate) {
    auto frontProcess = driver->interfaces().frontProcessLoader->load();
    ASSERT_TRUE(frontProcess);
    const auto connection = frontProcess->mainConnectionID();
    EXPECT_EQ(connection, 1);
    const auto pid = driver->launchApplication("Front");
    // The window claims pid 4242 while the process has another. The lookups below have to return
    // the real one, so the claim makes a wrong source show.
    const auto target = open(pid, "Target", "desktop=1 pid=4242");
    const auto other = driver->launchApplication("Other");
    const auto front = open(other, "Front");
    ASSERT_TRUE(confirmed(front));

    const auto owner = frontProcess->getWindowOwner(connection, target);
    ASSERT_EQ(owner.status, 0);
    // 0 is never a valid owner: connectionGetPID(0) has to fail further down, so an owner of 0
    // would break the chain.
    EXPECT_NE(owner.value, 0);
    // The process is the server's, whatever the window claims; another client's window has another owner.
    EXPECT_EQ(frontProcess->connectionGetPID(owner.value).value, pid);
    const auto psn = frontProcess->getConnectionPSN(owner.value);
    EXPECT_EQ(psn.status, 0);
    // The serial number is made from the pid: the high half is 0 and the low half the pid itself,
    // so a process 1234 would give 0 and 1234.
    EXPECT_EQ(psn.value, (ProcessSerialNumber{0, static_cast<std::uint32_t>(pid)}));
    const auto otherOwner = frontProcess->getWindowOwner(connection, front);
    ASSERT_EQ(otherOwner.status, 0);
    EXPECT_NE(otherOwner.value, owner.value);
    EXPECT_EQ(frontProcess->connectionGetPID(otherOwner.value).value, other);
    // Asking again for the same window gives the same owner, even after another window's owner was
    // looked up in between, so callers may hold on to the id.
    EXPECT_EQ(frontProcess->getWindowOwner(connection, target).value, owner.value);
    EXPECT_NE(frontProcess->getWindowOwner(connection, 0).status, 0);
    // The caller's connection is checked as well as the window: 1 is the main connection, and 2 is
    // turned down though the window exists.
    EXPECT_NE(frontProcess->getWindowOwner(2, target).status, 0);
    EXPECT_NE(frontProcess->connectionGetPID(0).status, 0);

    EXPECT_EQ(frontProcess->setFrontProcessWithOptions(psn.value, target, 0x200), 0);
    EXPECT_TRUE(confirmed(target));
    // The target was opened on desktop 1 with 0 in view, so this entry point has to switch
    // desktops just as the accessibility one does.
    EXPECT_EQ(currentDesktop(), 1u);

    driver->closeWindow(target);
    ASSERT_TRUE(x->waitUntil([&] { return !listed(target); }));
    EXPECT_TRUE(driver->waitUntil([&] { return frontProcess->getWindowOwner(connection, target).status != 0; }));
    // The serial number was read while the window existed and the process still runs, so it is the
    // vanished window that makes the call fail.
    EXPECT_NE(frontProcess->setFrontProcessWithOptions(psn.value, target, 0x200), 0);
}

namespace {

// The X11 entry points, with the front calls counted.
class CountingFrontProcess final : public FrontProcessInterface {
public:
    explicit CountingFrontProcess(std::shared_ptr<FrontProcessInterface> inner) : inner_(std::move(inner)) {}
    std::int32_t mainConnectionID() override { return inner_->mainConnectionID(); }
    WindowServerStatusValue<std::int32_t> getWindowOwner(std::int32_t connection, std::uint32_t window) override {
        return inner_->getWindowOwner(connection, window);
    }
    WindowServerStatusValue<std::int32_t> connectionGetPID(std::int32_t connection) override {
        return inner_->connectionGetPID(connection);
    }
    WindowServerStatusValue<ProcessSerialNumber> getConnectionPSN(std::int32_t connection) override {
        return inner_->getConnectionPSN(connection);
    }
    std::int32_t setFrontProcessWithOptions(const ProcessSerialNumber& process, std::uint32_t window,
                                            std::uint32_t options) override {
        // Counted before the call is passed on, so an attempt that the real function refuses is
        // counted too.
        ++frontCalls;
        return inner_->setFrontProcessWithOptions(process, window, options);
    }
    int frontCalls = 0;

private:
    std::shared_ptr<FrontProcessInterface> inner_;
};

class CountingFrontProcessLoader final : public FrontProcessLoader {
public:
    explicit CountingFrontProcessLoader(std::shared_ptr<FrontProcessInterface> functions)
        : functions_(std::move(functions)) {}
    // Hands out the same object each time, so calls made through the loader show up in the counter
    // of the object the test holds.
    std::shared_ptr<FrontProcessInterface> load() override { return functions_; }

private:
    std::shared_ptr<FrontProcessInterface> functions_;
};

}  // namespace

TEST_F(X11WindowActionsTests, TheTargetActivatorBringsForwardOnlyAWindowOfTheExpectedProcess) {
    // The wrapper passes everything on to the real functions, so the windows do move; the test
    // keeps this pointer to read the counter while the activator gets the same object through its
    // loader.
    auto functions = std::make_shared<CountingFrontProcess>(driver->interfaces().frontProcessLoader->load());
    WindowServerTargetActivator activator(std::make_shared<CountingFrontProcessLoader>(functions));
    ASSERT_TRUE(activator.isAvailable());
    const auto pid = driver->launchApplication("Target");
    const auto target = open(pid, "Target");
    const auto other = driver->launchApplication("Other");
    const auto front = open(other, "Front");
    ASSERT_TRUE(confirmed(front));

    struct Case {
        const char* name;
        std::uint32_t window;
        std::int32_t pid;
    };
    // The window's pid claim is not asked: the owner is the server's client.
    const Case refused[] = {
        {"a window of another process", target, other},
        {"pid 0", target, 0},
        {"window 0", 0, pid},
    };
    for (const auto& testCase : refused) {
        SCOPED_TRACE(testCase.name);
        // The callback agrees each time, so a refusal can only come from the window and the pid.
        EXPECT_FALSE(activator.activate(testCase.window, testCase.pid, [] { return true; }));
        // No front call at all: the activator must turn the pair down from its own lookup, before
        // anything reaches the manager. The active window is checked as well.
        EXPECT_EQ(functions->frontCalls, 0);
        EXPECT_EQ(active(), front);
    }

    EXPECT_TRUE(activator.activate(target, pid, [] { return true; }));
    EXPECT_EQ(functions->frontCalls, 1);
    EXPECT_TRUE(confirmed(target));
}

TEST_F(X11WindowActionsTests, AnOwnWindowIsListedAndBroughtForwardAsItsApplication) {
    // The window registration used below is reached through the X11 class. The cast gives null for
    // any other implementation, and the test stops there.
    auto own = std::dynamic_pointer_cast<x11::X11OwnApplication>(driver->interfaces().ownApplication);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->processIdentifier(), getpid());
    // A window of this test process, made on a connection of its own as the application layer's would be.
    X11TestConnection mine(display());
    const xcb_window_t window = xcb_generate_id(mine.connection());
    xcb_create_window(mine.connection(), XCB_COPY_FROM_PARENT, window, mine.root(), 50, 50, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string title = "Vindrel Settings";
    // Set before the window is mapped, so that the title is already there when the manager and the
    // live table first look at the window. Format 8 makes the length a count of bytes.
    xcb_change_property(mine.connection(), XCB_PROP_MODE_REPLACE, window, mine.atom("_NET_WM_NAME"), mine.atom("UTF8_STRING"), 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(mine.connection(), window);
    // Xcb keeps requests in a buffer; without the flush the window might not exist on the server
    // while the next line waits for it to be managed.
    xcb_flush(mine.connection());
    ASSERT_TRUE(driver->managed(window));
    x->watch(window);
    own->registerWindow(window);
    // An id with no window behind it. It may be registered, but the list leaves it out, so one
    // entry is expected and not two.
    own->registerWindow(0x3ffffff);
    const auto listedWindows = own->windows();
    ASSERT_EQ(listedWindows.size(), 1u);
    // The last two fields are isVisible and isMiniaturized: true and false now, and false and true
    // once the window has been minimised below.
    EXPECT_EQ(listedWindows.front(), (OwnWindowInfo{window, title, true, false}));

    const auto other = driver->launchApplication("Other");
    const auto front = open(other, "Front");
    ASSERT_TRUE(confirmed(front));
    ASSERT_TRUE(x11::X11WindowActions(driver->desktop()).minimise(window));
    ASSERT_TRUE(x->waitUntil([&] { return isIconic(window); }));
    // The list answers from the live table, which follows the manager's notice on its own thread.
    EXPECT_TRUE(x->waitUntil([&] { return own->windows().front() == OwnWindowInfo{window, title, false, true}; }))
        << own->windows().front().isVisible << own->windows().front().isMiniaturized;

    // The four calls follow each other without a wait, and just their joint outcome is checked:
    // the window has the focus and is no longer iconic.
    own->setActivationPolicy(ApplicationActivationPolicy::regular);
    own->deminiaturize(window);
    own->activateIgnoringOtherApps();
    own->makeKeyAndOrderFront(window);
    EXPECT_TRUE(confirmed(window));
    EXPECT_TRUE(isNormal(window));
    // Unregistered while the window still exists, so an empty list shows that the registration
    // counts and not merely the window's end.
    own->unregisterWindow(window);
    EXPECT_TRUE(own->windows().empty());
    xcb_destroy_window(mine.connection(), window);
    xcb_flush(mine.connection());
}

// Checks two things about activateOwnWindow: the time it sends is that of the latest user request,
// and the activation message reaches the server before the window's user time changes. Each case
// runs the same steps with the property in a different place.
TEST_F(X11WindowActionsTests, AnOwnWindowAsksForTheFocusWithTheUsersTimeAndCarriesItAsItsUserTime) {
    struct Case {
        std::string name;
        // Whether the window keeps its user time on a window of its own, as the toolkit does where the manager
        // supports that.
        bool separateTimeWindow;
    };
    for (const auto& testCase : std::vector<Case>{{"on the window", false}, {"on its user-time window", true}}) {
        SCOPED_TRACE(testCase.name);
        const auto pid = driver->launchApplication("Own");
        const auto front = open(driver->launchApplication("Front"), "Front");
        ASSERT_TRUE(confirmed(front));
        const auto window = open(pid, "Panel");
        // The window on which _NET_WM_USER_TIME is expected: the panel itself, unless the case
        // below gives it a helper window.
        xcb_window_t timeWindow = window;
        if (testCase.separateTimeWindow) {
            timeWindow = xcb_generate_id(x->connection());
            // The helper only carries a property, so it is input-only, one pixel in size and never
            // mapped.
            xcb_create_window(x->connection(), XCB_COPY_FROM_PARENT, timeWindow, x->root(), -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_change_property(x->connection(), XCB_PROP_MODE_REPLACE, window, x->atom("_NET_WM_USER_TIME_WINDOW"),
                                XCB_ATOM_WINDOW, 32, 1, &timeWindow);
            // Besides checking the value, the read makes a round trip on x, so the property is in
            // place on the server before the activation looks for it.
            ASSERT_EQ(x->values(window, "_NET_WM_USER_TIME_WINDOW"), std::vector<std::uint32_t>{timeWindow});
        }
        ASSERT_TRUE(confirmed(window));
        // The panel took the focus when it opened. It goes back to Front first, so that the
        // activation under test has a focus to win.
        ASSERT_TRUE(x11::X11WindowActions(driver->desktop()).activate(front, x11::X11ActivationSource::pager));
        ASSERT_TRUE(confirmed(front));

        // The last key the keyboard layer saw is long past; another start's hand-over arrives now.
        desktop().setUserTimeSource([] { return 1u; });
        // A lower bound taken from the server just before the request is noted. The source set
        // above would give 1, so a user time at or above this bound can only come from
        // noteUserRequest().
        const std::uint32_t before = X11TestKeyboard(display()).serverTime();
        desktop().noteUserRequest();
        const std::uint32_t time = desktop().userTime();
        EXPECT_GE(time, before);

        // What the manager sees, in the order it sees it: the request's time is checked against the last user time
        // it knows, and it reads a changed user time only when it gets to the change, by which time the keys the
        // panel took since may have moved it on. The request must come first.
        X11TestConnection manager(display());
        // Watching only: redirection can be selected by a single client, and the manager has it.
        // Messages sent to the root with the notify mask reach this connection too. The mask has
        // to be set before the activation, or its message would be missed.
        const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(manager.connection(), manager.root(), XCB_CW_EVENT_MASK, &rootMask);
        manager.watch(timeWindow);
        const auto activeWindow = manager.atom("_NET_ACTIVE_WINDOW");
        const auto userTimeAtom = manager.atom("_NET_WM_USER_TIME");
        std::vector<std::string> seen;

        ASSERT_TRUE(x11::X11WindowActions(driver->desktop()).activateOwnWindow(window));
        EXPECT_TRUE(confirmed(window));
        EXPECT_EQ(x->values(timeWindow, "_NET_WM_USER_TIME"), std::vector<std::uint32_t>{time});
        // The activation is already over at this point; its events wait in the connection's queue
        // in the order the server sent them, so reading them late does not disturb the order. The
        // deadline ends the loop if one of the two never came.
        const auto deadline = in(5);
        while (seen.size() < 2 && std::chrono::steady_clock::now() < deadline) {
            auto* event = xcb_poll_for_event(manager.connection());
            if (event == nullptr) {
                manager.values(manager.root(), "_NET_ACTIVE_WINDOW");  // a round trip: what was sent has arrived
                continue;
            }
            // The top bit marks an event sent by a client and has to be masked off: a client
            // message (33) sent that way arrives as 161, and 161 & 0x7f is 33.
            const auto type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                // In an activation message the first data value is the source and the second,
                // index 1, the time, which goes into the record so that both order and time are
                // compared at once.
                if (message->type == activeWindow && message->window == window)
                    seen.push_back("request at " + std::to_string(message->data.data32[1]));
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (change->atom == userTimeAtom && change->window == timeWindow) seen.push_back("user time");
            }
            std::free(event);
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"request at " + std::to_string(time), "user time"}));
        // Destroyed only where the test made it; otherwise timeWindow is the panel, which belongs
        // to its application.
        if (testCase.separateTimeWindow) xcb_destroy_window(x->connection(), timeWindow);
        desktop().setUserTimeSource(nullptr);
    }
}

// A window of ours is brought to the desktop in view: the user's desktop never changes for it, and one on every
// desktop stays so.
TEST_F(X11WindowActionsTests, AnOwnWindowElsewhereComesToTheCurrentDesktopWithoutASwitch) {
    // A window on desktop 2 must be moved to desktop 0, while one on every desktop is already in
    // view and must not be tied to a single one.
    for (const std::string placement : {"desktop=2", "desktop=all"}) {
        SCOPED_TRACE(placement);
        const auto window = open(driver->launchApplication("Own"), "Panel", placement);
        const auto front = open(driver->launchApplication("Front"), "Front");
        ASSERT_TRUE(confirmed(front));
        ASSERT_EQ(currentDesktop(), 0u);
        const auto mark = x->values(window, "_NET_WM_DESKTOP");
        // Rules out a window that the manager placed on desktop 0 despite the request, for which
        // the final check would hold without any move.
        ASSERT_NE(mark, std::vector<std::uint32_t>{0u});

        ASSERT_TRUE(x11::X11WindowActions(driver->desktop()).activateOwnWindow(window));
        EXPECT_TRUE(confirmed(window));
        EXPECT_EQ(currentDesktop(), 0u);
        // For "desktop=2" the property goes from 2 to 0; for "desktop=all" it has to keep the
        // value it was read with.
        EXPECT_EQ(x->values(window, "_NET_WM_DESKTOP"),
                  placement == "desktop=all" ? mark : std::vector<std::uint32_t>{0u});
        driver->closeWindow(window);
        driver->closeWindow(front);
    }
}

// A panel of ours taking the focus activates no application: the user is still in the one behind it, and the
// window focused after the panel is told of, even in that same application. An ordinary window of ours (the
// settings) is an application's activation like any other.
TEST_F(X11WindowActionsTests, AnOwnPanelTakingTheFocusActivatesNoApplication) {
    const auto pid = driver->launchApplication("Behind");
    const auto behind = open(pid, "Behind");
    ASSERT_TRUE(confirmed(behind));
    std::vector<std::int32_t> activated;
    // Added once Behind has the focus, so the list is about the later changes: the panel, the way
    // back, and the settings window.
    const auto token = workspace().addObserver(WorkspaceNotice::didActivateApplication, [&](const auto& application) {
        activated.push_back(application ? application->processIdentifier : 0);
    });
    X11TestConnection mine(display());
    // Makes a window of this process, so its owner is the test itself. The type is the one thing
    // that differs between the panel and the settings window.
    const auto ownWindow = [&](const char* type) {
        const xcb_window_t window = xcb_generate_id(mine.connection());
        xcb_create_window(mine.connection(), XCB_COPY_FROM_PARENT, window, mine.root(), 50, 50, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t windowType = mine.atom(type);
        // The type has to be set before the window is mapped, since it is what tells a panel from
        // an ordinary window once the focus arrives.
        xcb_change_property(mine.connection(), XCB_PROP_MODE_REPLACE, window, mine.atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &windowType);
        xcb_map_window(mine.connection(), window);
        xcb_flush(mine.connection());
        EXPECT_TRUE(driver->managed(window));
        x->watch(window);
        return window;
    };
    // Focuses the window, then gives the loop 0.3 seconds for notices. The order matters: counting
    // before the focus is confirmed would miss a notice still to come.
    const auto settle = [&](std::uint32_t window) {
        EXPECT_TRUE(x11::X11WindowActions(driver->desktop()).activate(window, x11::X11ActivationSource::pager));
        EXPECT_TRUE(confirmed(window));
        // Notices come through the loop: a moment for one that should not come.
        driver->waitUntil([] { return false; }, 0.3);
    };

    const auto panel = ownWindow("_NET_WM_WINDOW_TYPE_UTILITY");
    settle(panel);
    EXPECT_EQ(activated, std::vector<std::int32_t>{}) << "the panel's focus";
    settle(behind);
    // Exactly one notice, and for the application that was active before the panel: the panel's
    // focus neither reports itself nor swallows this one.
    EXPECT_EQ(activated, std::vector<std::int32_t>{pid}) << "back from the panel";

    // Starts the settings window's check from an empty list, so the return to Behind is not
    // counted in it.
    activated.clear();
    const auto settings = ownWindow("_NET_WM_WINDOW_TYPE_NORMAL");
    settle(settings);
    EXPECT_EQ(activated, std::vector<std::int32_t>{getpid()}) << "the settings window";
    // Removed before the windows are destroyed, since their end may move the focus and call the
    // observer again.
    workspace().removeObserver(token);
    xcb_destroy_window(mine.connection(), panel);
    xcb_destroy_window(mine.connection(), settings);
    xcb_flush(mine.connection());
}
