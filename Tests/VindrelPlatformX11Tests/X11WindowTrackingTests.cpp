/*
 * Runs applications and windows on a real X11 desktop and checks what the window server, workspace
 * and accessibility interfaces report about them. Most tests share one path: the driver launches a
 * client process, opens windows from a small text specification, managed() confirms the window
 * manager has them, and row() or a WindowServerClient reads the result. That confirmation comes
 * before the reads because a row is dereferenced without a check in many places. The notification
 * tests also collect events that arrive on another thread, so their state is locked or handed over
 * to the loop.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "VindrelPlatform/Windowing/WindowServerCallbackBridge.hpp"
#include "VindrelPlatform/Windowing/WindowServerClient.hpp"
#include "VindrelPlatform/Windowing/WindowServerEventCompatibilityProbe.hpp"
#include "VindrelPlatform/X11/X11ProcessInfo.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "X11/X11TestConnection.hpp"
#include "X11DesktopDriver.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// Asks the window manager, as a pager would, through a client message to the root.
void sendToRoot(X11TestConnection& x, std::uint32_t window, const std::string& type, std::uint32_t first,
                std::uint32_t second = 0) {
    // The two values become the first data words of the message, and their meaning depends on the
    // type. For _NET_ACTIVE_WINDOW they are the source indication and a timestamp, for
    // _NET_WM_DESKTOP the zero-based desktop and then the source indication. Source 2 marks a
    // pager, so the 2 sits in a different place in each call.
    x.sendRootMessage(window, type, {first, second});
}

class X11WindowTrackingTests : public X11DesktopDriverTest {
protected:

    // Built on the driver's own loader and its loop's clock, so the client looks at the same
    // desktop that row() and the driver's commands use.
    WindowServerClient makeClient() {
        return WindowServerClient(*driver->interfaces().windowServerLoader, {}, driver->loop().clock());
    }
    // Asks anew for one window on each call, so two calls can differ if the desktop changed
    // between them. A failed query and an answer without rows both come back as nullopt; a caller
    // that must tell them apart has to query for itself.
    std::optional<WindowServerQueryRow> row(std::uint32_t window) {
        auto load = driver->interfaces().windowServerLoader->load();
        auto rows = load.interface->queryWindows(load.interface->mainConnectionID(), {window});
        if (!rows || rows->empty()) return std::nullopt;
        return rows->front();
    }
    bool managed(std::uint32_t window) { return driver->managed(window); }

};

}  // namespace

TEST_F(X11WindowTrackingTests, QueryRecordsFollowWhatTheManagerStates) {
    const auto pid = driver->launchApplication("Records");
    const auto normal = driver->openWindow(pid, "Normal", "geometry=400x300+100+120");
    const auto sticky = driver->openWindow(pid, "Sticky", "desktop=all");
    const auto elsewhere = driver->openWindow(pid, "Elsewhere", "desktop=2");
    const auto minimised = driver->openWindow(pid, "Minimised", "iconic=1");
    // w1 refers to the first window this client opened: the parent expected below is the one
    // titled Normal.
    const auto dialog = driver->openWindow(pid, "Save", "type=dialog transient-for=w1 modal=1");
    const auto dock = driver->openWindow(pid, "Dock", "type=dock");
    const auto hidden = driver->openWindow(pid, "Tool", "skip-taskbar=1");
    // The dock is left out on purpose: its row is optional in the last check of this test.
    for (const auto window : {normal, sticky, elsewhere, minimised, dialog, hidden}) ASSERT_TRUE(managed(window)) << window;

    const auto normalRow = row(normal);
    ASSERT_TRUE(normalRow);
    EXPECT_EQ(normalRow->processIdentifier, pid);
    EXPECT_EQ(normalRow->level, 0);
    // Bit 0x2 of the attributes follows whether the window is in view: set here and for the sticky
    // window, clear for the one on another desktop and for the minimised one.
    EXPECT_EQ(normalRow->attributes & 0x2, 0x2u);
    // Bit 60 of the tags marks a minimised window. The constant has to be 64 bits wide, since
    // shifting a plain int that far is undefined.
    EXPECT_EQ(normalRow->tags & (1ULL << 60), 0u);
    // The bounds are the frame the user sees: the client plus the manager's decorations.
    X11TestConnection x(display());
    const auto extents = x.values(normal, "_NET_FRAME_EXTENTS");
    // The extents come in the order left, right, top, bottom, so the first two widen the frame and
    // the last two heighten it. With 1, 1, 20 and 4, a 400x300 client would have a 402x324 frame.
    // The size is asserted first because the indexing below relies on it.
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_EQ(normalRow->bounds.width, 400 + extents[0] + extents[1]);
    EXPECT_EQ(normalRow->bounds.height, 300 + extents[2] + extents[3]);

    EXPECT_EQ(row(sticky)->attributes & 0x2, 0x2u);
    EXPECT_EQ(row(elsewhere)->attributes & 0x2, 0u);
    EXPECT_NE(row(minimised)->tags & (1ULL << 60), 0u);
    EXPECT_EQ(row(minimised)->attributes & 0x2, 0u);
    EXPECT_EQ(row(dialog)->parentWindowID, normal);
    EXPECT_EQ(row(dialog)->level, 0);
    // This is 0x2 in the tags, set for a window that asked to skip the taskbar. It is unrelated to
    // 0x2 in the attributes.
    EXPECT_NE(row(hidden)->tags & 0x2, 0u);
    // A missing row for the dock is accepted, but a row that exists must not put the dock on level
    // 0, where ordinary windows and dialogs are.
    if (const auto dockRow = row(dock)) {
        EXPECT_NE(dockRow->level, 0);
    }
}

TEST_F(X11WindowTrackingTests, TitlesAreDecodedSafelyWhateverClientsSet) {
    const auto pid = driver->launchApplication("Titles");
    auto& client = driver->client(pid);
    const auto legacy = client.open("legacy", "legacy-title=Caf%E9");
    const auto missing = client.open("missing", "");
    // The literal is split because a hex escape takes as many hex digits as follow it: joined,
    // \xFE would swallow the e of "end".
    const auto invalid = driver->openWindow(pid, "ok\xFF\xFE" "end");
    const auto huge = driver->openWindow(pid, std::string(1'000'000, 'x'));
    for (const auto window : {legacy, missing, invalid, huge}) ASSERT_TRUE(managed(window));
    // %E9 is é in Latin-1, and must come out as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(row(legacy)->title, std::optional<std::string>("Caf\xC3\xA9"));
    // No title at all must stay distinct from an empty string.
    EXPECT_EQ(row(missing)->title, std::nullopt);
    // Each undecodable byte turns into a replacement character of its own, EF BF BD, so the two
    // bad bytes give six and the text around them survives.
    EXPECT_EQ(row(invalid)->title, std::optional<std::string>("ok\xEF\xBF\xBD\xEF\xBF\xBD" "end"));
    const auto hugeTitle = row(huge)->title;
    ASSERT_TRUE(hugeTitle);
    // A million bytes are cut to 4096. The title is pure ASCII, so this check doesn't tell a limit
    // in bytes from one in characters.
    EXPECT_EQ(hugeTitle->size(), 4096u);
}

TEST_F(X11WindowTrackingTests, ProcessesComeFromTheServerNotFromWhatClientsClaim) {
    const auto pid = driver->launchApplication("a) b (c");
    // The client claims process 1 through its window properties; the row must still carry the
    // process that really owns the connection.
    const auto forged = driver->openWindow(pid, "Forged", "pid=1 class=notes,Notes");
    ASSERT_TRUE(managed(forged));
    EXPECT_EQ(row(forged)->processIdentifier, pid);

    auto application = driver->interfaces().workspace->runningApplication(pid);
    ASSERT_TRUE(application);
    // The second half of the class, "Notes", serves as both identifier and display name; the first
    // half, "notes", is not used for either.
    EXPECT_EQ(application->bundleIdentifier, std::optional<std::string>("Notes"));
    EXPECT_EQ(application->localizedName, std::optional<std::string>("Notes"));
    // Read again through another connection, the launch date is the same to the bit, and it is /proc's.
    X11DesktopDriver other;
    const auto again = other.interfaces().workspace->runningApplication(pid);
    ASSERT_TRUE(again && again->launchDate && application->launchDate);
    EXPECT_EQ(again->launchDate->secondsSince1970, application->launchDate->secondsSince1970);
    const auto facts = x11::readProcessFacts(pid);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->commandName, "a) b (c");
    EXPECT_EQ(facts->launchDate, application->launchDate);

    // Without a class the names fall back to what the system says of the process.
    const auto pid2 = driver->launchApplication("plainname");
    const auto unnamed = driver->openWindow(pid2, "Unnamed");
    ASSERT_TRUE(managed(unnamed));
    const auto plain = driver->interfaces().workspace->runningApplication(pid2);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->localizedName, std::optional<std::string>("plainname"));
    // The two fallbacks differ: the name given at launch becomes the display name, but not the
    // identifier.
    EXPECT_EQ(plain->bundleIdentifier, std::optional<std::string>("vindrel-x11-test-client"));
}

TEST_F(X11WindowTrackingTests, ApplicationsAreNamedByTheirDesktopEntries) {
    TemporaryDirectory data;
    std::filesystem::create_directories(data / "applications");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the locator below can read it.
    std::ofstream(data / "applications/gimp.desktop")
        << "[Desktop Entry]\nType=Application\nName=GNU Image Manipulation Program\nName[de]=GIMP-Bildbearbeitung\n"
           "StartupWMClass=gimp-2.10\n";
    // The locale names a country while the entry only has Name[de], so the lookup must fall back
    // from de_DE to de.
    driver->desktop()->setDesktopEntries(std::make_shared<DesktopEntryIconLocator>(
        std::vector<std::filesystem::path>{data.path()}, "de_DE.UTF-8"));

    const auto gimp = driver->launchApplication("gimp");
    const auto other = driver->launchApplication("other");
    ASSERT_TRUE(managed(driver->openWindow(gimp, "Untitled", "class=gimp-2.10,Gimp-2.10")));
    ASSERT_TRUE(managed(driver->openWindow(other, "Other", "class=other,Other")));
    const auto named = driver->interfaces().workspace->runningApplication(gimp);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->localizedName, std::optional<std::string>("GIMP-Bildbearbeitung"));
    EXPECT_EQ(named->bundleIdentifier, std::optional<std::string>("Gimp-2.10")) << "the identity stays the class";
    const auto unnamed = driver->interfaces().workspace->runningApplication(other);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->localizedName, std::optional<std::string>("Other")) << "no entry: the class, as before";
    // Taking the entries away must show at once: the name read next is the class again, so an
    // earlier answer may not linger.
    driver->desktop()->setDesktopEntries(nullptr);
    EXPECT_EQ(driver->interfaces().workspace->runningApplication(gimp)->localizedName,
              std::optional<std::string>("Gimp-2.10"));
}

TEST(X11ProcessInfoTests, StatLinesAreReadAfterTheLastParenthesis) {
    const std::string stat =
        "4242 (a) b (c) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 123456 1000 10 18446744073709551615";
    // Stopping at the first closing parenthesis would give "a"; the name runs from the first
    // opening one to the last closing one.
    EXPECT_EQ(x11::commandNameFromStat(stat), std::optional<std::string>("a) b (c"));
    // The start time is the 22nd field, counted in ticks since boot: 123456 at 100 ticks a second
    // is 1234.56 s, added to the boot time of 1'700'000'000.
    EXPECT_EQ(x11::launchDateFromStat(stat, 1'700'000'000, 100), Date{1'700'000'000 + 1234.56});
    // A line that ends before the start time gives no date rather than a wrong one, as does one
    // without a parenthesis.
    EXPECT_EQ(x11::launchDateFromStat("4242 (x) S 1", 1, 100), std::nullopt);
    EXPECT_EQ(x11::launchDateFromStat("no parenthesis", 1, 100), std::nullopt);
}

TEST_F(X11WindowTrackingTests, ClientActionsArriveAsWindowServerNotifications) {
    auto client = makeClient();
    struct Heard {
        std::mutex mutex;
        std::vector<WindowServerEvent> events;
    };
    // Shared with the handler, which the event thread may still call after this test's locals are gone.
    auto heard = std::make_shared<Heard>();
    auto& mutex = heard->mutex;
    auto& events = heard->events;
    client.start([heard](const WindowServerEvent& event) {
        std::lock_guard lock(heard->mutex);
        heard->events.push_back(event);
    });
    // Searches everything heard since the start and removes nothing, so an event that came once
    // keeps matching. The checks that silent never moved therefore cover the whole run up to that
    // point.
    const auto seen = [&](WindowServerEvent::Kind kind, std::uint32_t window) {
        std::lock_guard lock(mutex);
        return std::any_of(events.begin(), events.end(),
                           [&](const WindowServerEvent& e) { return e.kind == kind && e.windowID == window; });
    };
    using K = WindowServerEvent::Kind;
    const auto pid = driver->launchApplication("Events");
    const auto watched = driver->openWindow(pid, "Watched", "geometry=300x200+50+50");
    const auto silent = driver->openWindow(pid, "Silent", "geometry=300x200+400+50");
    // Both creations are awaited before subscribe() is called, so they must arrive without a
    // subscription.
    ASSERT_TRUE(driver->waitUntil([&] { return seen(K::windowCreated, watched) && seen(K::windowCreated, silent); }));
    ASSERT_TRUE(managed(watched) && managed(silent));
    client.subscribe({watched});

    // Position and size both change, so this one command has to produce a move and a resize. The
    // silent window gets the same treatment as a control: it is not subscribed.
    driver->command(watched, "move", "geometry=320x220+80+90");
    driver->command(silent, "move", "geometry=320x220+420+90");
    EXPECT_TRUE(driver->waitUntil([&] { return seen(K::windowMoved, watched) && seen(K::windowResized, watched); }));
    driver->command(watched, "minimise");
    EXPECT_TRUE(driver->waitUntil([&] { return seen(K::windowOrderedOut, watched); }));
    X11TestConnection pager(display());
    // Restored the way a taskbar does it: activation deiconifies, and the window takes focus.
    sendToRoot(pager, watched, "_NET_ACTIVE_WINDOW", 2, XCB_CURRENT_TIME);
    EXPECT_TRUE(driver->waitUntil([&] { return seen(K::windowOrderedIn, watched) && seen(K::windowFocused, watched); }));
    // Moved to another desktop: out of one, into the other, in the window server's numbering from 1.
    sendToRoot(pager, watched, "_NET_WM_DESKTOP", 2, 2);
    const auto moved = [&](WindowServerEvent::Kind kind, std::uint64_t space) {
        std::lock_guard lock(mutex);
        return std::any_of(events.begin(), events.end(), [&](const WindowServerEvent& e) {
            return e.kind == kind && e.windowID == watched && e.spaceID == std::optional<std::uint64_t>(space);
        });
    };
    // Desktops count from 0 in the message and spaces from 1 in the events: leaving desktop 0 is
    // space 1, and arriving on desktop 2 is space 3.
    EXPECT_TRUE(driver->waitUntil([&] { return moved(K::windowRemovedFromSpace, 1) && moved(K::windowAddedToSpace, 3); }));
    EXPECT_FALSE(seen(K::windowMoved, silent));
    EXPECT_FALSE(seen(K::windowResized, silent));

    // Desktop changes and focus come for every window.
    X11TestConnection x(display());
    x.sendRootMessage(x.root(), "_NET_CURRENT_DESKTOP", {1});
    // A desktop change belongs to no window, so its event carries window 0.
    EXPECT_TRUE(driver->waitUntil([&] { return seen(K::activeSpaceChanged, 0); }));
    x.sendRootMessage(x.root(), "_NET_CURRENT_DESKTOP", {0});
    ASSERT_TRUE(x.waitUntil([&] { return x.values(x.root(), "_NET_CURRENT_DESKTOP") == std::vector<std::uint32_t>{0}; }));

    // A crash: the windows go, as destroyed notifications and destroyed elements.
    auto& ax = *driver->interfaces().accessibility;
    std::vector<std::string> axSeen;
    // The callback holds axSeen by reference, so the observer has to be released before this test
    // returns.
    auto observer = ax.createObserver(pid, [&](AXObserverID, const AXElement& element, const std::string& name) {
        if (element.identifier == silent) axSeen.push_back(name);
    });
    ASSERT_EQ(ax.addObserverNotification(*observer.observer, AXElement{pid, silent}, "AXUIElementDestroyed"),
              AXErrorCode::success);
    ax.addObserverToRunLoop(*observer.observer);
    driver->client(pid).crash();
    // The silent window was never subscribed, yet its destruction must be reported, both as an
    // event and to the accessibility observer.
    EXPECT_TRUE(driver->waitUntil([&] { return seen(K::windowDestroyed, silent) && !axSeen.empty(); }));
    EXPECT_EQ(axSeen.front(), "AXUIElementDestroyed");
    {
        std::lock_guard lock(mutex);
        for (const auto& event : events) {
            EXPECT_GT(event.arrivedAtUptime, 0);
        }
    }
    ax.releaseObserver(*observer.observer);
    client.subscribe({});
}

TEST_F(X11WindowTrackingTests, AnInventoryLeavesOutWhatIsGoneAndElementsOfGoneWindowsAreInvalid) {
    const auto pid = driver->launchApplication("Inventory");
    const auto kept = driver->openWindow(pid, "Kept");
    const auto gone = driver->openWindow(pid, "Gone");
    ASSERT_TRUE(managed(kept) && managed(gone));
    auto client = makeClient();
    auto inventory = client.inventory();
    const auto has = [](const WindowServerInventory& list, std::uint32_t window) {
        return std::any_of(list.windows.begin(), list.windows.end(),
                           [&](const WindowServerRawWindow& raw) { return raw.windowID == window; });
    };
    EXPECT_TRUE(has(inventory, kept));
    EXPECT_TRUE(has(inventory, gone));
    EXPECT_EQ(inventory.spaces.size(), 4u);
    EXPECT_EQ(inventory.currentSpaceIDs, std::set<std::uint64_t>{1});
    driver->closeWindow(gone);
    // Answered from the table as it stands: gone once the desktop has heard of it.
    EXPECT_TRUE(driver->waitUntil([&] { return client.query({gone}).empty(); }));
    // The element is just a process and a window number, so it can outlive its window; reading it
    // then must give an explicit error, not an empty title.
    EXPECT_EQ(driver->interfaces().accessibility->copyAttributeValue(AXElement{pid, gone}, "AXTitle").error,
              AXErrorCode::invalidUIElement);
}

TEST(X11WithoutWindowManagerTests, NoManagerMeansNoConnectionAndNoTrust) {
    // Held in an optional so that construction can fail inside the try while the display stays
    // alive for the rest of the test.
    std::optional<X11TestEnvironment::PrivateDisplay> bare;
    try {
        bare.emplace(false);
    } catch (const std::exception& error) {
        GTEST_SKIP() << X11TestDisplay::skipMessage(error.what());
    }
    // The display can also be built and still report itself unavailable; that too skips the test
    // instead of failing it.
    if (!bare->state().isAvailable()) GTEST_SKIP() << X11TestDisplay::skipMessage(bare->state().unavailableReason);
    EventLoopExecutor loop;
    auto interfaces = x11::makeX11SystemInterfaces(bare->state().display, loop);
    EXPECT_FALSE(interfaces.accessibility->isProcessTrusted());
    WindowServerClient client(*interfaces.windowServerLoader, {});
    // Creating the client succeeds without a manager; the failure surfaces when the inventory is
    // asked for.
    try {
        client.inventory();
        ADD_FAILURE() << "an inventory without a window manager must fail";
    } catch (const WindowServerClientError& error) {
        EXPECT_EQ(error, WindowServerClientError::connectionFailed());
    }
    // No display at all is the same answer, never a crash.
    auto nowhere = x11::makeX11SystemInterfaces(":9999", loop);
    EXPECT_FALSE(nowhere.accessibility->isProcessTrusted());
    // The symbols resolve even where no display answers, so a full count says nothing about a
    // working connection.
    EXPECT_EQ(WindowServerClient(*nowhere.windowServerLoader, {}).resolvedSymbolCount(), 17);
}

TEST_F(X11WindowTrackingTests, TheCompatibilityProbeSeesItsEventsAndLeavesFocusAlone) {
    const auto pid = driver->launchApplication("Focused");
    const auto focused = driver->openWindow(pid, "Has focus");
    ASSERT_TRUE(managed(focused));
    X11TestConnection x(display());
    // Without waiting for the focus to land here first, the comparison at the end would not show
    // that the probe left it alone.
    ASSERT_TRUE(x.waitUntil([&] { return x.values(x.root(), "_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{focused}; }));

    auto client = makeClient();
    auto probe = WindowServerEventCompatibilityProbe::create(*driver->interfaces().probePanels, driver->loop());
    // Events hop to the main thread, as the registry's handler does. The loop outlives the desktop's event
    // thread and the probe is shared, so a late event finds both.
    client.start([loop = &driver->loop(), probe](const WindowServerEvent& event) {
        loop->post([probe, event] { probe->consume(event); });
    });
    // The outer optional says whether the probe has finished, the inner one holds its failure. An
    // inner nullopt is therefore success, while an outer one means no answer yet.
    std::optional<std::optional<WindowServerEventCompatibilityProbe::Failure>> result;
    probe->start(client, 2, [&](const auto& outcome) { result = outcome; });
    ASSERT_TRUE(driver->waitUntil([&] { return result.has_value(); }, 5));
    EXPECT_EQ(*result, std::nullopt) << (*result ? (*result)->detail : "");
    EXPECT_EQ(x.values(x.root(), "_NET_ACTIVE_WINDOW"), std::vector<std::uint32_t>{focused});
}

TEST_F(X11WindowTrackingTests, AVanishedWindowDoesNotHideTheProcessesOfTheOthers) {
    const auto pid = driver->launchApplication("Owner");
    const auto window = driver->openWindow(pid, "Present");
    ASSERT_TRUE(managed(window));
    x11::X11Connection connection(display());
    // Any connection may ask, as the icon source and the pointer's own-window check do on theirs.
    X11TestConnection other(display());
    using Ask = std::function<std::map<xcb_window_t, std::int32_t>(const std::vector<xcb_window_t>&)>;
    // The same checks run against the member function and the static overload that takes a foreign
    // connection; the common function type lets both lambdas sit in one list.
    for (const auto& [name, ask] : {std::pair<std::string, Ask>{"the desktop's connection",
                                                                [&](const auto& windows) {
                                                                    return connection.processIdentifiers(windows);
                                                                }},
                                    std::pair<std::string, Ask>{"another connection", [&](const auto& windows) {
                                                                    return x11::X11Connection::processIdentifiers(
                                                                        other.connection(), windows);
                                                                }}}) {
        SCOPED_TRACE(name);
        // 0x3ffffff names no window: the server refuses it, which must not cost the other answers.
        const auto pids = ask({0x3ffffff, window});
        EXPECT_EQ(pids.at(window), pid);
        // A refused window still has an entry, with process 0. Callers can look up each window
        // they asked for, but must treat 0 as unknown.
        EXPECT_EQ(pids.at(0x3ffffff), 0);
        EXPECT_EQ(ask({window}).at(window), pid);
        EXPECT_EQ(ask({0x3ffffff}).at(0x3ffffff), 0);
        EXPECT_TRUE(ask({}).empty());
    }
    // A refused request is an ordinary protocol error in XCB; this function reports only errors
    // that have shut the connection down.
    EXPECT_FALSE(xcb_connection_has_error(other.connection())) << "refusals leave the connection working";
}
