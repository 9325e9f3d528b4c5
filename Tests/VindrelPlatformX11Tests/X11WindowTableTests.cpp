#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "VindrelPlatform/Windowing/WindowServerEvent.hpp"
#include "X11/X11DelayingRelay.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11DesktopDriver.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

std::string describeFacts(const x11::X11ClientWindow& window) {
    const auto& f = window.facts;
    std::ostringstream out;
    out << std::hex << "0x" << f.window << std::dec << " pid=" << window.processIdentifier << " exists=" << f.exists
        << " title=" << f.title.value_or("-") << " desktop=" << (f.desktop ? std::to_string(*f.desktop) : "-")
        << " frame=" << f.clientFrame.x << "," << f.clientFrame.y << "," << f.clientFrame.width << "x" << f.clientFrame.height
        << " extents=" << f.frameExtents[0] << "," << f.frameExtents[1] << "," << f.frameExtents[2] << "," << f.frameExtents[3]
        << " class=" << f.wmClassInstance.value_or("-") << "," << f.wmClassClass.value_or("-")
        << " delete=" << f.takesDeleteProtocol << " transient=" << f.transientFor << " types=";
    for (const auto type : f.types) out << type << ";";
    out << " states=";
    for (const auto state : f.states) out << state << ";";
    return out.str();
}

// What the desktop's live table answers against what a connection of its own reads from the server now; empty
// when they agree, else the first difference.
std::string differenceFromFreshRead(x11::X11Desktop& desktop, const std::string& display) {
    x11::X11Connection fresh(display);
    const auto clients = fresh.clientList();
    const auto stacking = fresh.stackingList();
    const auto active = fresh.activeWindow();
    const auto focused = fresh.focusedClient(clients);
    const auto current = fresh.currentDesktop();
    const auto count = fresh.numberOfDesktops();
    const auto monitors = fresh.monitors();
    const auto facts = fresh.windowFacts(clients, true);
    const auto pids = fresh.processIdentifiers(clients);
    const auto state = desktop.state();
    if (!state.fromTable) return "the state was not answered from the table";
    if (state.clients != clients) return "client list";
    if (state.stacking != stacking) return "stacking order";
    if (state.active != active) return "active window";
    if (state.focused != focused) return "focused client";
    if (state.currentDesktop != current || state.desktopCount != count) return "desktops";
    if (state.monitors != monitors) return "monitors";
    const auto described = desktop.describe(clients, true, state);
    if (described.size() != facts.size()) return "described count";
    for (std::size_t index = 0; index < facts.size(); ++index) {
        const auto pid = pids.find(facts[index].window);
        const x11::X11ClientWindow read{facts[index], pid == pids.end() ? 0 : pid->second};
        if (describeFacts(described[index]) != describeFacts(read)) {
            return "table " + describeFacts(described[index]) + "\nfresh " + describeFacts(read);
        }
    }
    return "";
}

class X11WindowTableTests : public X11DisplayTest {
protected:
    void SetUp() override {
        X11DisplayTest::SetUp();
        if (IsSkipped()) return;
        driver = std::make_unique<X11DesktopDriver>();
    }
    void TearDown() override { driver.reset(); }

    // Gives the window the focus and waits until the manager names it active.
    bool focusAndWait(xcb_window_t window) {
        if (!driver->managed(window)) return false;
        driver->command(window, "focus");
        X11TestConnection x(driver->display());
        return x.waitUntil([&] {
            const auto active = x.values(x.root(), "_NET_ACTIVE_WINDOW");
            return !active.empty() && active[0] == window;
        });
    }

    std::unique_ptr<X11DesktopDriver> driver;
};

}  // namespace

using X11ConnectionReadTests = X11DisplayTest;

// Three parts and a little, with a window gone between them, titles only an old client sets and modal windows
// whose parent is read in a second round: read in parts, every window answers as it does read at once, in order.
TEST_F(X11ConnectionReadTests, AReadInPartsAnswersWhatAReadAtOnceDoes) {
    X11TestConnection x(display());
    auto* c = x.connection();
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    const xcb_atom_t protocols = x.atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = x.atom("WM_DELETE_WINDOW");
    std::vector<xcb_window_t> windows;
    for (int index = 0; index < 400; ++index) {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), index % 90, index % 70, 100 + index, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string title = "Window " + std::to_string(index);
        if (index % 7 == 0) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                static_cast<std::uint32_t>(title.size()), title.data());
        } else {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_NAME"), utf8, 8,
                                static_cast<std::uint32_t>(title.size()), title.data());
        }
        const std::string klass = "app" + std::to_string(index % 5) + std::string(1, '\0') + "App" + std::to_string(index % 5);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(klass.size() + 1), klass.c_str());
        const std::uint32_t desktop = static_cast<std::uint32_t>(index % 4);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &desktop);
        if (index % 3 == 0) xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        if (index % 11 == 0 && !windows.empty()) {
            const xcb_atom_t modal = x.atom("_NET_WM_STATE_MODAL");
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &modal);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                                &windows.back());
        }
        windows.push_back(window);
    }
    xcb_destroy_window(c, windows[200]);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    x11::X11Connection inParts(display());
    x11::X11Connection atOnce(display());
    const auto parted = inParts.windowFactsInParts(windows, true);
    const auto whole = atOnce.windowFacts(windows, true);
    ASSERT_EQ(parted.size(), windows.size());
    ASSERT_EQ(whole.size(), windows.size());
    for (std::size_t index = 0; index < windows.size(); ++index) {
        ASSERT_EQ(describeFacts({parted[index], 0}), describeFacts({whole[index], 0})) << "window " << index;
    }
    EXPECT_FALSE(parted[200].exists);
    EXPECT_EQ(parted[399].title, "Window 399");
    EXPECT_EQ(parted[7].title, "Window 7");
    EXPECT_EQ(parted[11].transientFor, windows[10]);
    for (const xcb_window_t window : windows) xcb_destroy_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Across a network every round trip costs the latency: a read in parts keeps the next part in flight while it
// reads one, so a thousand windows in eight parts cost about what one batch of them costs, not a round trip more
// per part. Both reads go through the same delaying relay, in the same run.
TEST_F(X11ConnectionReadTests, AReadInPartsOverADistantDisplayCostsNoRoundTripPerPart) {
    X11TestConnection x(display());
    auto* c = x.connection();
    std::vector<xcb_window_t> windows;
    const xcb_atom_t netName = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    for (int index = 0; index < 1000; ++index) {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const std::string title = "Far " + std::to_string(index);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netName, utf8, 8, static_cast<std::uint32_t>(title.size()),
                            title.data());
        windows.push_back(window);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    constexpr auto oneWay = std::chrono::milliseconds(10);
    X11DelayingRelay relay(display(), oneWay);
    ASSERT_FALSE(relay.display().empty()) << "no loopback port for the relay";
    x11::X11Connection inParts(relay.display());
    x11::X11Connection atOnce(relay.display());
    ASSERT_TRUE(inParts.isConnected() && atOnce.isConnected());
    const auto timed = [](const std::function<std::vector<x11::X11WindowFacts>()>& read) {
        const auto start = std::chrono::steady_clock::now();
        const auto facts = read();
        EXPECT_EQ(facts.size(), 1000u);
        EXPECT_EQ(facts.back().title, std::optional<std::string>("Far 999"));
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    };
    const auto whole = timed([&] { return atOnce.windowFacts(windows, true); });
    const auto parted = timed([&] { return inParts.windowFactsInParts(windows, true); });
    // Eight parts read one after another would cost seven round trips more than one batch.
    EXPECT_LT(parted, whole + 3 * (2 * oneWay)) << "in parts " << parted.count() << " ms, at once " << whole.count() << " ms";
    for (const xcb_window_t window : windows) xcb_destroy_window(c, window);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Windows of two applications opened, retitled, moved, minimised, restored, sent to other desktops, focused,
// typed and closed in a random order: the table the events keep matches a full read of the server.
TEST_F(X11WindowTableTests, TheLiveTableMatchesAFreshFullReadAfterRandomChurn) {
    X11TestConnection x(driver->display());
    const std::int32_t pids[] = {driver->launchApplication("Editor"), driver->launchApplication("Viewer")};
    std::vector<std::uint32_t> open;
    std::mt19937 random(60);
    const auto pick = [&] { return open[random() % open.size()]; };
    for (int step = 0; step < 40; ++step) {
        const unsigned action = open.size() < 3 ? 0 : random() % 8;
        const std::string n = std::to_string(step);
        switch (action) {
            case 0:
                open.push_back(driver->openWindow(pids[random() % 2], "Window " + n,
                                                  "class=app" + n + ",App desktop=" + std::to_string(random() % 3)));
                break;
            case 1:
                driver->retitle(pick(), "Retitled " + n);
                break;
            case 2:
                driver->command(pick(), "move", "geometry=" + std::to_string(200 + step) + "x150+" + std::to_string(step * 7) + "+40");
                break;
            case 3:
                driver->command(pick(), "minimise");
                break;
            case 4:
                driver->command(pick(), "map");
                break;
            case 5:
                x.sendRootMessage(pick(), "_NET_WM_DESKTOP", {static_cast<std::uint32_t>(random() % 3), 2});
                break;
            case 6:
                x.sendRootMessage(pick(), "_NET_ACTIVE_WINDOW", {2, 0});
                break;
            default: {
                const auto window = pick();
                driver->closeWindow(window);
                std::erase(open, window);
                break;
            }
        }
    }
    std::string difference;
    // Settled once the table and the server agree; a table that lags keeps them apart until the deadline.
    EXPECT_TRUE(driver->waitUntil([&] { return (difference = differenceFromFreshRead(*driver->desktop(), driver->display())).empty(); }, 10))
        << difference;
    // An activation may have taken the manager to another desktop: the next test starts on the first.
    x.sendRootMessage(x.root(), "_NET_CURRENT_DESKTOP", {0});
    EXPECT_TRUE(x.waitUntil([&] { return x.values(x.root(), "_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{0}; }));
}

// Once the desktop is quiet, reads cost no request at all; a change makes the next read catch up first.
TEST_F(X11WindowTableTests, AQuietDesktopIsReadWithoutRequests) {
    const auto pid = driver->launchApplication("Editor");
    const auto window = driver->openWindow(pid, "Quiet");
    ASSERT_TRUE(driver->managed(window));
    auto desktop = driver->desktop();
    auto interfaces = driver->interfaces();
    ASSERT_TRUE(driver->waitUntil([&] { return interfaces.workspace->runningApplication(pid).has_value(); }));
    // Other tests share the display, so a read may have to catch up with their changes; once nothing moves,
    // none costs a request.
    EXPECT_TRUE(driver->waitUntil([&] {
        const auto before = desktop->requestsSent();
        interfaces.workspace->frontmostApplication();
        interfaces.windowList->copyWindowInfo(WindowListInterface::optionOnScreenOnly, 0);
        interfaces.workspace->runningApplications();
        interfaces.workspace->runningApplication(pid);
        interfaces.displays->activeDisplayList();
        interfaces.accessibility->copyAttributeValue(AXElement::application(pid), "AXFocusedWindow");
        return desktop->requestsSent() == before;
    }));

    driver->retitle(window, "Changed");
    ASSERT_TRUE(driver->waitUntil([&] {
        auto ax = interfaces.accessibility;
        const auto read = ax->copyAttributeValue(AXElement{pid, window}, "AXTitle");
        return read.value && std::get<std::string>(*read.value) == "Changed";
    }));
}

// The event thread answers its own questions from the table it keeps: neither the first read (which tells the
// exit watch of every application) nor a new application's first windows read the desktop again on the
// request connection, whatever the number of windows.
TEST_F(X11WindowTableTests, StartAndANewApplicationCostNoRequestsOnTheRequestConnection) {
    const auto settled = [](x11::X11Desktop& desktop) {
        desktop.state();
        return desktop.connection().requestsSent();
    };
    auto first = x11::X11Desktop::create(driver->display(), driver->loop());
    ASSERT_TRUE(first->isConnected());
    const auto startCost = settled(*first);

    const auto pid = driver->launchApplication("Crowd");
    std::vector<std::uint32_t> opened;
    for (int number = 0; number < 20; ++number) opened.push_back(driver->openWindow(pid, "Crowd " + std::to_string(number)));
    X11TestConnection x(driver->display());
    ASSERT_TRUE(x.waitUntil([&] {
        const auto clients = first->state().clients;
        return std::all_of(opened.begin(), opened.end(), [&](std::uint32_t window) {
            return std::find(clients.begin(), clients.end(), window) != clients.end();
        });
    }));
    EXPECT_EQ(first->connection().requestsSent(), startCost);

    // Started with the twenty windows there: the same cost as without them.
    auto second = x11::X11Desktop::create(driver->display(), driver->loop());
    EXPECT_EQ(settled(*second), startCost);
    EXPECT_TRUE(second->applicationRecord(pid).has_value());
    for (const auto window : opened) driver->closeWindow(window);
}

// Made before the launch, the switcher's watch asks only for the active window's process: a few requests on the
// request connection, whatever the number of windows, answered without waiting for the event thread.
TEST_F(X11WindowTableTests, TheActiveProcessIsAskedForThatWindowAlone) {
    const auto pid = driver->launchApplication("Front");
    const auto window = driver->openWindow(pid, "Front");
    for (int number = 0; number < 20; ++number) driver->openWindow(pid, "Behind " + std::to_string(number));
    ASSERT_TRUE(focusAndWait(window));

    auto desktop = x11::X11Desktop::create(driver->display(), driver->loop());
    ASSERT_TRUE(desktop->isConnected());
    const auto before = desktop->connection().requestsSent();
    EXPECT_EQ(desktop->activeProcessIdentifierNow(), pid);
    EXPECT_LE(desktop->connection().requestsSent() - before, 4u);
}

// The front application is the one the manager last announced, as the event thread heard it: asked while that
// thread still works through a change (our own panel going away as a window is chosen, say), the answer does not
// wait for it to catch up with the server, a round trip on the switch's path.
TEST_F(X11WindowTableTests, TheFrontApplicationIsAnsweredWithoutWaitingForChangesInFlight) {
    const auto pid = driver->launchApplication("Front");
    ASSERT_TRUE(focusAndWait(driver->openWindow(pid, "Front")));
    X11TestConnection x(driver->display());
    auto desktop = x11::X11Desktop::create(driver->display(), driver->loop());
    ASSERT_TRUE(desktop->isConnected());
    ASSERT_TRUE(x.waitUntil([&] {
        const auto front = desktop->frontmostApplication();
        return front && front->processIdentifier == pid;
    }));

    // The event thread is told of a change it must read from the server, which another client then holds: a
    // question that waited for that thread would wait until the server is let go.
    const auto desktopNumber = x.values(x.root(), "_NET_CURRENT_DESKTOP");
    ASSERT_FALSE(desktopNumber.empty());
    xcb_change_property(x.connection(), XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_CURRENT_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, desktopNumber.data());
    xcb_grab_server(x.connection());
    std::free(xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr));
    auto answer = std::async(std::launch::async, [&] { return desktop->frontmostApplication(); });
    const bool answeredWhileHeld = answer.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    xcb_ungrab_server(x.connection());
    std::free(xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr));
    EXPECT_TRUE(answeredWhileHeld);
    const auto front = answer.get();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->processIdentifier, pid);
}

// The windows the table holds are listened to already and their state is current there: subscribing them reads
// none of them again, where a start's first subscription used to read the whole desktop once more. A window the
// table does not hold yet is still watched at once.
TEST_F(X11WindowTableTests, SubscribingWindowsTheTableHoldsReadsNoneOfThemAgain) {
    const auto pid = driver->launchApplication("Many");
    std::set<std::uint32_t> windows;
    for (int number = 0; number < 30; ++number) windows.insert(driver->openWindow(pid, "Window " + std::to_string(number)));
    for (const auto window : windows) ASSERT_TRUE(driver->managed(window));

    auto desktop = x11::X11Desktop::create(driver->display(), driver->loop());
    ASSERT_TRUE(desktop->isConnected());
    X11TestConnection x(driver->display());
    ASSERT_TRUE(x.waitUntil([&] {
        const auto clients = desktop->state().clients;
        return std::all_of(windows.begin(), windows.end(), [&](std::uint32_t window) {
            return std::find(clients.begin(), clients.end(), window) != clients.end();
        });
    }));
    // Counted on the request connection, where the subscription reads: the event thread may still be taking in
    // the manager's last changes to the new windows on its own connection meanwhile.
    const auto before = desktop->connection().requestsSent();
    desktop->setSubscribedWindows(windows);
    EXPECT_EQ(desktop->connection().requestsSent() - before, 0u);

    // A window made on another connection and subscribed before the manager lists it: read and listened to now.
    xcb_connection_t* c = x.connection();
    const xcb_window_t unlisted = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, unlisted, x.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    auto withUnlisted = windows;
    withUnlisted.insert(unlisted);
    const auto beforeUnlisted = desktop->connection().requestsSent();
    desktop->setSubscribedWindows(withUnlisted);
    EXPECT_GT(desktop->connection().requestsSent() - beforeUnlisted, 0u);
}

namespace {

// What the desktop's event thread delivered, shared with its sink, which may outlive the test's locals. A sink
// can be told to hold the event thread inside one kind of notification until the test lets it go.
struct HeardNotifications {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> heard;
    std::optional<std::uint32_t> holdAt;
    bool holding = false;

    static std::shared_ptr<HeardNotifications> listen(x11::X11Desktop& desktop, const std::vector<std::uint32_t>& kinds) {
        auto shared = std::make_shared<HeardNotifications>();
        for (const auto kind : kinds) desktop.registerNotification(kind);
        desktop.setNotificationSink([shared](std::uint32_t notification, const void* data, std::ptrdiff_t length, std::uint32_t) {
            std::uint32_t window = 0;
            if (data != nullptr && length >= 4) std::memcpy(&window, static_cast<const char*>(data) + length - 4, 4);
            std::unique_lock lock(shared->mutex);
            shared->heard.emplace_back(notification, window);
            if (shared->holdAt == notification) {
                shared->holdAt.reset();
                shared->holding = true;
                shared->changed.notify_all();
                shared->changed.wait_for(lock, std::chrono::seconds(20), [&] { return !shared->holding; });
            }
            shared->changed.notify_all();
        });
        return shared;
    }
    bool saw(std::uint32_t notification, std::uint32_t window) { return times(notification, window) != 0; }
    std::size_t times(std::uint32_t notification, std::uint32_t window) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count(heard.begin(), heard.end(), std::make_pair(notification, window)));
    }
    bool waitUntilHeld() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return holding; });
    }
    void release() {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
};

constexpr std::uint32_t windowDestroyed = WindowServerEvent::notificationNumber(WindowServerEvent::Kind::windowDestroyed);
constexpr std::uint32_t windowMoved = WindowServerEvent::notificationNumber(WindowServerEvent::Kind::windowMoved);
constexpr std::uint32_t windowAddedToSpace = WindowServerEvent::notificationNumber(WindowServerEvent::Kind::windowAddedToSpace);
constexpr std::uint32_t windowCreated = WindowServerEvent::notificationNumber(WindowServerEvent::Kind::windowCreated);
constexpr std::uint32_t windowOrderedIn = WindowServerEvent::notificationNumber(WindowServerEvent::Kind::windowOrderedIn);
constexpr std::uint32_t windowOrderedOut = WindowServerEvent::notificationNumber(WindowServerEvent::Kind::windowOrderedOut);
constexpr std::uint32_t activeSpaceChanged = WindowServerEvent::notificationNumber(WindowServerEvent::Kind::activeSpaceChanged);

}  // namespace

// A tray application hides its window (the manager stops listing it) and shows it again: the same window all
// along, hidden in between. No destruction, no new window, and its process, alive throughout, launched nothing.
TEST_F(X11WindowTableTests, AWithdrawnWindowListedAgainIsTheSameWindowAndNoLaunch) {
    auto desktop = driver->desktop();
    std::set<std::int32_t> launched;
    const auto token = desktop->addWorkspaceObserver(WorkspaceNotice::didLaunchApplication,
                                                     [&](const std::optional<RunningApplicationInfo>& application) {
                                                         if (application) launched.insert(application->processIdentifier);
                                                     });
    auto first = HeardNotifications::listen(*desktop, {windowCreated});
    const auto pid = driver->launchApplication("Chat");
    const auto window = driver->openWindow(pid, "Chat");
    ASSERT_TRUE(driver->managed(window));
    const auto listed = [&] {
        const auto clients = desktop->state().clients;
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    };
    // Its first listing, creation and launch are waited for (the list is answered before they are told, which on
    // a loaded machine can be a while): what follows is about its second listing alone.
    ASSERT_TRUE(driver->waitUntil([&] { return listed() && first->saw(windowCreated, window) && launched.count(pid) != 0; }));
    launched.clear();
    auto heard = HeardNotifications::listen(*desktop, {windowDestroyed, windowCreated, windowOrderedIn, windowOrderedOut});
    desktop->setSubscribedWindows({window});
    X11TestConnection x(driver->display());

    driver->command(window, "withdraw");
    ASSERT_TRUE(driver->waitUntil([&] { return !listed() && heard->saw(windowOrderedOut, window); }));
    auto load = driver->interfaces().windowServerLoader->load();
    const auto rows = load.interface->queryWindows(load.interface->mainConnectionID(), {window});
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->front().attributes & 0x2, 0u) << "a withdrawn window is not on screen";

    driver->command(window, "map");
    ASSERT_TRUE(driver->managed(window));
    ASSERT_TRUE(driver->waitUntil([&] { return heard->saw(windowOrderedIn, window); }));
    // Launches are posted in order: once a later application's is heard, an earlier one would have been too.
    const auto later = driver->launchApplication("Later");
    ASSERT_TRUE(driver->managed(driver->openWindow(later, "Later")));
    ASSERT_TRUE(driver->waitUntil([&] { return launched.count(later) != 0; }));
    EXPECT_EQ(launched.count(pid), 0u);
    EXPECT_FALSE(heard->saw(windowDestroyed, window));
    EXPECT_FALSE(heard->saw(windowCreated, window));
    EXPECT_TRUE(driver->interfaces().workspace->runningApplication(pid).has_value());

    // Its destruction is still heard once it comes.
    driver->closeWindow(window);
    EXPECT_TRUE(driver->waitUntil([&] { return heard->saw(windowDestroyed, window); }));
    desktop->removeObserver(token);
}

// A window listed by the manager but gone before the event thread reads it is neither created nor watched.
TEST_F(X11WindowTableTests, AWindowGoneBeforeItIsReadIsNotCreated) {
    auto desktop = driver->desktop();
    ASSERT_TRUE(desktop->isConnected());
    desktop->state();
    auto heard = HeardNotifications::listen(*desktop, {windowCreated});
    X11TestConnection x(driver->display());
    auto* c = x.connection();
    const xcb_window_t gone = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, gone, x.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_destroy_window(c, gone);
    // As a manager's list reads for a moment when a window vanishes while it is taken in.
    const auto clients = x.clientList();
    auto withGone = clients;
    withGone.push_back(gone);
    const xcb_atom_t list = x.atom("_NET_CLIENT_LIST");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), list, XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(withGone.size()), withGone.data());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), list, XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(clients.size()), clients.data());
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // The second change is handled after the first: once the table states it, the first was handled.
    ASSERT_TRUE(driver->waitUntil([&] { return desktop->state().clients == x.clientList(); }));
    EXPECT_FALSE(heard->saw(windowCreated, gone));
}

// While the event thread is busy (here held inside a notification it delivers), readers on other threads answer
// from the table as it stands instead of waiting for it; a subscription, which waits for that thread to take its
// selection, gives up at the deadline and is still heard once the thread goes on.
TEST_F(X11WindowTableTests, ReadersDoNotWaitForABusyEventThread) {
    const auto pid = driver->launchApplication("Busy");
    const auto window = driver->openWindow(pid, "Busy");
    ASSERT_TRUE(driver->managed(window));
    auto desktop = driver->desktop();
    auto heard = HeardNotifications::listen(*desktop, {activeSpaceChanged, windowMoved});
    X11TestConnection x(driver->display());
    auto* c = x.connection();
    {
        std::lock_guard lock(heard->mutex);
        heard->holdAt = activeSpaceChanged;
    }
    const auto current = x.values(x.root(), "_NET_CURRENT_DESKTOP");
    ASSERT_FALSE(current.empty());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x.root(), x.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        current.data());
    xcb_flush(c);
    ASSERT_TRUE(heard->waitUntilHeld());
    // What arrives meanwhile waits for the event thread.
    driver->retitle(window, "Renamed while busy");

    auto reads = std::async(std::launch::async, [&] {
        const auto state = desktop->state();
        const auto described = desktop->describe({window}, true);
        return std::make_pair(state, described);
    });
    const bool answered = reads.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // A window made meanwhile and subscribed: the event thread cannot take the selection now.
    const xcb_window_t late = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, late, x.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    desktop->setCatchUpDeadline(std::chrono::milliseconds(100));
    desktop->setSubscribedWindows({window, late});
    heard->release();
    EXPECT_TRUE(answered);
    const auto [state, described] = reads.get();
    EXPECT_TRUE(state.fromTable);
    EXPECT_NE(std::find(state.clients.begin(), state.clients.end(), window), state.clients.end());
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described.front().facts.title, std::optional<std::string>("Busy")) << "the table as it stood";

    const std::uint32_t moveTo[] = {40, 50};
    xcb_configure_window(c, late, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, moveTo);
    xcb_flush(c);
    EXPECT_TRUE(driver->waitUntil([&] { return heard->saw(windowMoved, late); }));
    EXPECT_TRUE(driver->waitUntil([&] {
        const auto now = desktop->describe({window}, true);
        return !now.empty() && now.front().facts.title == std::optional<std::string>("Renamed while busy");
    }));
    xcb_destroy_window(c, late);
    xcb_flush(c);
}

// A reparenting manager may move a frame without the synthetic ConfigureNotify that tells its client: the frame's
// own move moves the client, whether it was framed before the desktop started (its frame found among the root's
// children) or after (its frame remembered from the reparent). Here the test frames the windows itself.
TEST_F(X11WindowTableTests, AFrameMovedWithoutASyntheticNoticeMovesItsClient) {
    X11TestConnection x(driver->display());
    auto* c = x.connection();
    const auto make = [&](xcb_window_t parent, std::int16_t left, std::int16_t top) {
        const xcb_window_t window = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, left, top, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        return window;
    };
    const xcb_window_t earlyFrame = make(x.root(), 100, 100);
    const xcb_window_t early = make(x.root(), 0, 0);
    xcb_reparent_window(c, early, earlyFrame, 4, 20);
    const xcb_window_t lateFrame = make(x.root(), 400, 100);
    const xcb_window_t late = make(x.root(), 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    auto desktop = x11::X11Desktop::create(driver->display(), driver->loop());
    ASSERT_TRUE(desktop->isConnected());
    auto heard = HeardNotifications::listen(*desktop, {windowMoved});
    desktop->setSubscribedWindows({early, late});
    xcb_reparent_window(c, late, lateFrame, 4, 20);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));

    for (const auto& [frame, client, left] : {std::tuple{earlyFrame, early, 160}, std::tuple{lateFrame, late, 460}}) {
        const std::uint32_t to[] = {static_cast<std::uint32_t>(left), 300};
        xcb_configure_window(c, frame, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, to);
        xcb_flush(c);
        EXPECT_TRUE(driver->waitUntil([&] { return heard->saw(windowMoved, client); })) << "client " << client;
        const auto described = desktop->describe({client}, false);
        ASSERT_EQ(described.size(), 1u);
        EXPECT_EQ(described.front().facts.clientFrame.x, left + 4);
        EXPECT_EQ(described.front().facts.clientFrame.y, 320);
    }
    for (const xcb_window_t frame : {earlyFrame, lateFrame}) xcb_destroy_window(c, frame);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// A watched window's property change costs the request for that property and nothing more, whether the manager
// lists the window (the table reads the one fact again) or not (a window subscribed before it is managed, or
// never: only that fact is read, not all of the window's). The desktop property is one request.
TEST_F(X11WindowTableTests, APropertyChangeOfAWatchedWindowCostsOneRequest) {
    const auto pid = driver->launchApplication("Watched");
    const auto managed = driver->openWindow(pid, "Managed");
    ASSERT_TRUE(driver->managed(managed));
    X11TestConnection x(driver->display());
    auto* c = x.connection();
    const xcb_window_t unlisted = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, unlisted, x.root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    auto desktop = driver->desktop();
    auto heard = HeardNotifications::listen(*desktop, {windowAddedToSpace});
    desktop->setSubscribedWindows({managed, unlisted});
    std::uint32_t next = 1;
    for (const xcb_window_t window : {managed, unlisted}) {
        // Other programs share the display and the event thread may be reading their changes: a change made while
        // nothing else moves costs exactly one request.
        std::uint64_t cost = 0;
        EXPECT_TRUE(driver->waitUntil([&] {
            const auto heardBefore = heard->times(windowAddedToSpace, window);
            const auto before = desktop->requestsSent();
            const std::uint32_t value = next++ % 3 + 1;
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1, &value);
            xcb_flush(c);
            if (!x.waitUntil([&] { return heard->times(windowAddedToSpace, window) > heardBefore; }, 2)) return false;
            cost = desktop->requestsSent() - before;
            return cost == 1;
        }, 10)) << "window " << window << " cost " << cost;
    }
    xcb_destroy_window(c, unlisted);
    xcb_flush(c);
}

// A subscription from another thread whose catch-up comes too late sends its selections on the event connection,
// and every write there reads what the socket holds into that connection's queue. The event thread, woken for it,
// handles what was read there: the table follows the last of a burst of changes without another X event. Many
// windows at once make the writes many, so that they overlap the moment the event thread goes back to sleep.
TEST_F(X11WindowTableTests, ALateSubscriptionFromAnotherThreadLeavesNoEventUnhandled) {
    const auto pid = driver->launchApplication("Stream");
    const auto window = driver->openWindow(pid, "Stream");
    ASSERT_TRUE(driver->managed(window));
    auto desktop = driver->desktop();
    // Every subscription below finds the event thread late.
    desktop->setCatchUpDeadline(std::chrono::milliseconds(0));
    X11TestConnection x(driver->display());
    auto* c = x.connection();
    const xcb_atom_t name = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    const auto titleOf = [&] {
        const auto described = desktop->describe({window}, false);
        return described.empty() ? std::optional<std::string>() : described.front().facts.title;
    };
    X11TestConnection other(driver->display());
    std::set<std::uint32_t> subscribed{window};
    for (int round = 0; round < 12; ++round) {
        for (int count = 0; count < 1500; ++count) {
            const xcb_window_t fresh = xcb_generate_id(other.connection());
            xcb_create_window(other.connection(), XCB_COPY_FROM_PARENT, fresh, other.root(), 0, 0, 10, 10, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            subscribed.insert(fresh);
        }
        std::free(xcb_get_input_focus_reply(other.connection(), xcb_get_input_focus(other.connection()), nullptr));
        std::string last;
        for (int change = 0; change < 50; ++change) {
            last = "round " + std::to_string(round) + " change " + std::to_string(change);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, name, utf8, 8, static_cast<std::uint32_t>(last.size()),
                                last.data());
        }
        xcb_flush(c);
        desktop->setSubscribedWindows(subscribed);
        ASSERT_TRUE(x.waitUntil([&] { return titleOf() == std::optional<std::string>(last); }, 2))
            << "round " << round << ": the table says " << titleOf().value_or("nothing") << ", not " << last;
    }
}
