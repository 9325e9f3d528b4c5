#include <gtest/gtest.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "VindrelApp/Panels/Sidebar/SidebarFrameLayout.hpp"
#include "VindrelApp/SystemIntegration/Sidebar/SidebarEdgeRevealCoordinator.hpp"
#include "VindrelApp/SystemIntegration/Windowing/CurrentDisplayContext.hpp"
#include "VindrelCore/Presentation/FloatingPanelPlacement.hpp"
#include "VindrelCore/Support/EventLoopExecutor.hpp"
#include "VindrelPlatform/X11/X11Desktop.hpp"
#include "VindrelPlatform/X11/X11PointerEventSource.hpp"
#include "VindrelPlatform/X11/X11Screens.hpp"
#include "X11/X11TestClient.hpp"
#include "X11/X11TestDeadline.hpp"
#include "X11/X11TestEnvironment.hpp"
#include "X11/X11TestPointer.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// RandR SetMonitor for a 960x1080 monitor at (x, 0), written out by hand: the generated request function
// mis-sizes the monitor's output list. Returns the X error code, 0 on success.
int setMonitor(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t name, bool primary, std::int16_t x,
               const std::vector<xcb_randr_output_t>& outputs) {
    std::vector<std::uint8_t> request(8 + sizeof(xcb_randr_monitor_info_t) + 4 * outputs.size());
    const xcb_randr_monitor_info_t info{name, primary ? std::uint8_t{1} : std::uint8_t{0}, 0,
                                        static_cast<std::uint16_t>(outputs.size()), x, 0, 960, 1080, 250, 280};
    std::memcpy(&request[4], &root, 4);
    std::memcpy(&request[8], &info, sizeof info);
    if (!outputs.empty()) std::memcpy(&request[8 + sizeof info], outputs.data(), 4 * outputs.size());
    iovec parts[3];
    parts[2].iov_base = request.data();
    parts[2].iov_len = request.size();
    xcb_protocol_request_t protocol{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    const xcb_void_cookie_t cookie{xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &protocol)};
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    const int code = error ? error->error_code : 0;
    std::free(error);
    return code;
}

// The X11 screens and pointer under the real watch and lookups, driven through XTest.
class X11EdgeRevealAndDisplayTests : public X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        if (IsSkipped()) return;
        start(display());
    }
    void TearDown() override { pointerSource.reset(); }

    void start(const std::string& name) {
        pointer = std::make_unique<X11TestPointer>(name);
        desktop = x11::X11Desktop::create(name, loop);
        screens = std::make_shared<x11::X11Screens>(desktop);
        pointerSource = x11::X11PointerEventSource::create(name, loop);
    }

    bool eventually(const std::function<bool()>& condition, double seconds = 5) {
        const Deadline deadline(seconds);
        while (!condition()) {
            if (deadline.expired()) return false;
            loop.runUntil(condition, 0.002);
        }
        return true;
    }

    EventLoopExecutor loop;
    std::unique_ptr<X11TestPointer> pointer;
    std::shared_ptr<x11::X11Desktop> desktop;
    std::shared_ptr<x11::X11Screens> screens;
    std::shared_ptr<x11::X11PointerEventSource> pointerSource;
};

TEST_F(X11EdgeRevealAndDisplayTests, ThePointerInTheLastColumnRevealsOncePerContact) {
    pointer->moveTo(900, 500);
    int reveals = 0;
    bool atEdge = false;
    auto coordinator = SidebarEdgeRevealCoordinator::create({&loop, screens, pointerSource, nullptr});
    coordinator->configure(AppSettings{}, nullptr, [&](bool isAtEdge, ScreenPoint) { atEdge = isAtEdge; }, nullptr,
                           [&] { ++reveals; });
    ASSERT_TRUE(coordinator->monitor()->hasEventTap());
    const auto frames = coordinator->monitor()->displayFrames();
    ASSERT_EQ(frames.size(), 1u);
    const auto lastColumn = static_cast<std::int16_t>(frames[0].width - 1);

    pointer->moveTo(lastColumn, 500);
    EXPECT_TRUE(eventually([&] { return reveals == 1; }));
    pointer->moveTo(lastColumn, 520);
    // Each tick reads where the pointer is then: let one see it away from the edge.
    pointer->moveTo(900, 520);
    EXPECT_TRUE(eventually([&] { return !atEdge; }));
    EXPECT_EQ(reveals, 1);
    pointer->moveTo(lastColumn, 540);
    EXPECT_TRUE(eventually([&] { return reveals == 2; }));
}

TEST_F(X11EdgeRevealAndDisplayTests, AClickOnAnotherProgramIsAMouseDownAndOnOurOwnWindowNot) {
    X11TestClient client(display());
    const auto window = client.open("target", "title=Target geometry=300x200+200+200");
    std::vector<MouseButton> presses;
    const auto token = pointerSource->addGlobalMouseDownMonitor([&](MouseButton button, TimeInterval time) {
        presses.push_back(button);
        EXPECT_NEAR(time, SystemClock::shared().now(), 2);
    });
    ASSERT_NE(token, 0u);

    // An override-redirect window of this process, away from the client's.
    xcb_connection_t* own = pointer->connection();
    const xcb_window_t ownWindow = xcb_generate_id(own);
    const std::uint32_t values[] = {1};
    xcb_create_window(own, XCB_COPY_FROM_PARENT, ownWindow, pointer->root(), 1000, 600, 200, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(own, ownWindow);

    const auto [ownX, ownY] = pointer->centreOf(ownWindow);
    pointer->moveTo(ownX, ownY);
    pointer->click();
    EXPECT_TRUE(eventually([&] { return pointerSource->ownWindowPressCount() == 1; }));
    // Then a right click on the client: it arrives after the first, so the first was dropped if only it counts.
    const auto [x, y] = pointer->centreOf(window);
    pointer->moveTo(x, y);
    pointer->click(3);
    EXPECT_TRUE(eventually([&] { return !presses.empty(); }));
    EXPECT_EQ(presses, std::vector<MouseButton>{MouseButton::right});
    // The wheel is no click.
    pointer->click(4);
    pointer->click(1);
    EXPECT_TRUE(eventually([&] { return presses.size() == 2; }));
    EXPECT_EQ(presses.back(), MouseButton::left);
    pointerSource->removeMonitor(token);
    xcb_destroy_window(own, ownWindow);
}

// Two RandR monitors side by side on a private 1920x1080 screen: "VINDREL-LEFT" (primary, with the screen's
// output) and "VINDREL-RIGHT", 960x1080 each; the screen keeps its size when one is deleted.
class X11MonitorTests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!privateDisplay.state().isAvailable())
            GTEST_SKIP() << X11TestDisplay::skipMessage(privateDisplay.state().unavailableReason);
        name = privateDisplay.state().display;
        pointer = std::make_unique<X11TestPointer>(name);
        c = pointer->connection();
        auto* version = xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr);
        ASSERT_NE(version, nullptr);
        const bool hasMonitors = version->major_version > 1 || version->minor_version >= 5;
        std::free(version);
        if (!hasMonitors) GTEST_SKIP() << "the X server has no RandR 1.5 monitors";
        auto* resources = xcb_randr_get_screen_resources_reply(c, xcb_randr_get_screen_resources(c, pointer->root()), nullptr);
        ASSERT_NE(resources, nullptr);
        ASSERT_GT(xcb_randr_get_screen_resources_outputs_length(resources), 0);
        output = xcb_randr_get_screen_resources_outputs(resources)[0];
        std::free(resources);
        ASSERT_EQ(setMonitor(c, pointer->root(), atom("VINDREL-LEFT"), true, 0, {output}), 0);
        addRight();
        desktop = x11::X11Desktop::create(name, loop);
        screens = std::make_shared<x11::X11Screens>(desktop);
    }

    xcb_atom_t atom(const char* text) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(text)), text), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    }
    void addRight() { ASSERT_EQ(setMonitor(c, pointer->root(), atom("VINDREL-RIGHT"), false, 960, {}), 0); }
    void deleteRight() {
        xcb_generic_error_t* error = xcb_request_check(c, xcb_randr_delete_monitor_checked(c, pointer->root(), atom("VINDREL-RIGHT")));
        EXPECT_EQ(error, nullptr);
        std::free(error);
    }
    bool eventually(const std::function<bool()>& condition) {
        const Deadline deadline(5);
        while (!condition()) {
            if (deadline.expired()) return false;
            loop.runUntil(condition, 0.002);
        }
        return true;
    }

    X11TestEnvironment::PrivateDisplay privateDisplay{false};
    std::string name;
    std::unique_ptr<X11TestPointer> pointer;
    xcb_connection_t* c = nullptr;
    xcb_randr_output_t output = 0;
    EventLoopExecutor loop;
    std::shared_ptr<x11::X11Desktop> desktop;
    std::shared_ptr<x11::X11Screens> screens;
    const std::uint32_t leftID = x11::displayIdentifier("VINDREL-LEFT");
    const std::uint32_t rightID = x11::displayIdentifier("VINDREL-RIGHT");
    const WindowFrame leftFrame{0, 0, 960, 1080};
};

TEST_F(X11MonitorTests, EachOfTwoRandrMonitorsAnswersItsOwnIdentifier) {
    const auto all = screens->screens();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (ScreenInfo{leftID, leftFrame, leftFrame, true}));
    EXPECT_EQ(all[1], (ScreenInfo{rightID, {960, 0, 960, 1080}, {960, 0, 960, 1080}, false}));

    pointer->moveTo(100, 1079);
    EXPECT_EQ(screens->pointerLocation(), (ScreenPoint{100, 1}));
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(*screens), leftID);
    pointer->moveTo(959, 0);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(*screens), leftID);
    pointer->moveTo(960, 0);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(*screens), rightID);
    EXPECT_EQ(CurrentDisplayContext::screen(*screens, rightID)->frame, (WindowFrame{960, 0, 960, 1080}));
}

// The server tells no one of a monitor a client deletes. With the pointer where it was, a panel falls back to
// the main monitor at once, and lies wholly on it: the search panel's size, on a screen the width of one monitor.
TEST_F(X11MonitorTests, APanelOpenedWhereADeletedMonitorWasLiesWhollyOnTheMainOne) {
    ASSERT_EQ(screens->screens().size(), 2u);
    deleteRight();
    pointer->moveTo(1500, 500);

    const auto all = screens->screens();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].frame, leftFrame);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(*screens), leftID);
    EXPECT_FALSE(CurrentDisplayContext::screen(*screens, rightID).has_value());
    // A hold names the display under the pointer; a search names none and takes the pointer's or the main screen.
    const auto held = CurrentDisplayContext::screen(*screens, CurrentDisplayContext::mouseDisplayID(*screens));
    const auto searched = SidebarFrameLayout::screen(all, std::nullopt, screens->pointerLocation());
    for (const auto& screen : {held, searched}) {
        ASSERT_TRUE(screen.has_value());
        const WindowFrame panel = FloatingPanelPlacement::centeredFrame(screen->visibleFrame, 481, 911, 360, 44, 24);
        EXPECT_GE(panel.x, leftFrame.x);
        EXPECT_LE(panel.x + panel.width, leftFrame.x + leftFrame.width);
        EXPECT_GE(panel.y, leftFrame.y);
        EXPECT_LE(panel.y + panel.height, leftFrame.y + leftFrame.height);
    }
}

// Which display holds the pointer is asked on every change of the window list (the sidebar's rows follow it, shown
// or not) and on every hotkey: while the raw readers saw the pointer stay put, it is answered from the monitors
// the desktop holds and the last reading, and the server hears nothing. A placement still reads the monitors
// afresh, and a fresh read is what the lookups see from then on.
TEST_F(X11MonitorTests, TheDisplayUnderAnIdlePointerIsFoundWithoutAskingTheServer) {
    auto pointerSource = x11::X11PointerEventSource::create(name, loop);
    auto tap = pointerSource->createTap([](TimeInterval, std::uint32_t) {});
    ASSERT_NE(tap, nullptr);
    x11::X11Screens watched(desktop, pointerSource->activity());
    const std::vector<DisplayInfo> displays{DisplayInfo{leftID, leftFrame, true},
                                            DisplayInfo{rightID, {960, 0, 960, 1080}, false}};
    pointer->moveTo(1500, 500);
    EXPECT_TRUE(eventually([&] { return watched.pointerLocation() == ScreenPoint{1500, 580}; }));
    // The first lookup reads the work area, once.
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(watched), rightID);
    auto& requests = desktop->connection();
    const auto before = requests.requestsSent();
    for (int lookup = 0; lookup < 50; ++lookup) {
        EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(watched, displays), rightID);
        EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(watched), rightID);
    }
    EXPECT_EQ(requests.requestsSent() - before, 0u);

    // Deleted without a notice: the lookup follows once a placement has read the monitors.
    deleteRight();
    EXPECT_EQ(watched.screens().size(), 1u);
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(watched), leftID);
    pointer->moveTo(100, 500);
    EXPECT_TRUE(eventually([&] { return watched.pointerLocation() == ScreenPoint{100, 580}; }));
    EXPECT_EQ(CurrentDisplayContext::mouseDisplayID(watched, displays), leftID);
}

// The right edge of the left monitor is inner while the right one adjoins it, outer once that is deleted, and
// inner again once it is back: the reveal follows, with no notice from the server and nothing else asking.
TEST_F(X11MonitorTests, EdgeRevealFollowsAMonitorDeletedAndAddedBack) {
    auto pointerSource = x11::X11PointerEventSource::create(name, loop);
    int reveals = 0;
    std::optional<std::pair<bool, ScreenPoint>> seen;
    auto coordinator = SidebarEdgeRevealCoordinator::create({&loop, screens, pointerSource, nullptr});
    coordinator->configure(AppSettings{}, nullptr, [&](bool isAtEdge, ScreenPoint at) { seen = {isAtEdge, at}; }, nullptr,
                           [&] { ++reveals; });
    const auto frames = [&] { return coordinator->monitor()->displayFrames().size(); };
    ASSERT_EQ(frames(), 2u);

    pointer->moveTo(959, 500);
    EXPECT_TRUE(eventually([&] { return seen && seen->second == ScreenPoint{959, 580}; }));
    EXPECT_FALSE(seen->first) << "an inner edge";
    deleteRight();
    EXPECT_TRUE(eventually([&] { return frames() == 1u; }));
    pointer->moveTo(959, 520);
    EXPECT_TRUE(eventually([&] { return reveals == 1; }));

    addRight();
    EXPECT_TRUE(eventually([&] { return frames() == 2u; }));
    pointer->moveTo(959, 540);
    EXPECT_TRUE(eventually([&] { return seen && seen->second == ScreenPoint{959, 540}; }));
    EXPECT_FALSE(seen->first) << "inner again";
    pointer->moveTo(1919, 540);
    EXPECT_TRUE(eventually([&] { return reveals == 2; }));
}

// The screen-edge poll asks every quarter second: while the raw readers saw the pointer neither move nor click,
// the last reading answers and the server hears nothing; a move or a press is read at the next poll after the
// reader heard of it, and without a reader every poll asks.
TEST(X11ScreensPollTests, AnIdlePointerIsPolledWithoutAskingTheServer) {
    X11TestEnvironment::PrivateDisplay privateDisplay(false);
    if (!privateDisplay.state().isAvailable()) GTEST_SKIP() << X11TestDisplay::skipMessage(privateDisplay.state().unavailableReason);
    const std::string name = privateDisplay.state().display;
    X11TestPointer pointer(name);
    pointer.moveTo(300, 400);
    EventLoopExecutor loop;
    auto desktop = x11::X11Desktop::create(name, loop);
    auto source = x11::X11PointerEventSource::create(name, loop);
    x11::X11Screens screens(desktop, source->activity());
    auto& requests = desktop->connection();
    const auto asked = [&](int polls) {
        const auto before = requests.requestsSent();
        for (int poll = 0; poll < polls; ++poll) (void)screens.polledPointer();
        return requests.requestsSent() - before;
    };
    const auto eventually = [&](const std::function<bool()>& condition) {
        const Deadline deadline(5);
        while (!condition()) {
            if (deadline.expired()) return false;
            loop.runUntil(condition, 0.002);
        }
        return true;
    };

    // The first reading also reads the screens, once.
    (void)screens.polledPointer();
    EXPECT_EQ(asked(3), 3u) << "nothing listens to the pointer yet";
    auto tap = source->createTap([](TimeInterval, std::uint32_t) {});
    ASSERT_NE(tap, nullptr);
    const PointerState idle = screens.polledPointer();
    EXPECT_EQ(idle, (PointerState{{300, 680}, false}));
    EXPECT_EQ(asked(40), 0u);
    EXPECT_EQ(screens.polledPointer(), idle);

    pointer.moveTo(500, 600);
    EXPECT_TRUE(eventually([&] { return screens.polledPointer().location == ScreenPoint{500, 480}; }));
    pointer.press();
    EXPECT_TRUE(eventually([&] { return screens.polledPointer().isAnyButtonPressed; }));
    pointer.release();
    EXPECT_TRUE(eventually([&] { return !screens.polledPointer().isAnyButtonPressed; }));
    EXPECT_EQ(asked(10), 0u);

    tap->invalidate();
    tap.reset();
    EXPECT_EQ(asked(2), 2u) << "with its reader gone, nothing vouches for the pointer";
}

}  // namespace
