/*
 * Exercises a monitor that, once started, reports when a click or a change of front application
 * supersedes what was begun by a press, and then stops watching. Some tests play the observers by
 * hand through MonitorHarness, which lets them pick exact times, the process in front and
 * deliveries that come after removal. Others run the system observers against a simulated desktop,
 * whose events reach the monitor only once the executor has run.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "SimulatedDesktop/SimulatedDesktop.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentHoldPreparationInputMonitor.hpp"

using namespace vindrel;
using vindrel::test_support::SimulatedDesktop;

namespace {

using Monitor = RecentHoldPreparationInputMonitor;
// The process ids must differ from each other and from 5 and 7, which the cases use for other
// applications; otherwise a case would hit a different rule than the one it names.
constexpr std::int32_t ownProcess = 99;
constexpr std::int32_t initiallyInFront = 1;
constexpr TimeInterval pressedAt = 50;

// A monitor over observers the test plays: it reports input and sees every install and removal.
struct MonitorHarness {
    // The closures capture this, so a harness must stay where it was built and not be copied or
    // moved.
    MonitorHarness() {
        monitor = Monitor::make([this] { return frontmost; }, ownProcess, [this](Monitor::InputHandler handler) {
            events.push_back("install");
            handlers.push_back(std::make_shared<Monitor::InputHandler>(std::move(handler)));
            // Removal is only logged. The handler stays in the list, which is what lets a test
            // call it after the monitor has removed its observers.
            return [this] { events.push_back("remove"); };
        });
    }
    void start(bool observesApplicationChanges = true) {
        monitor->start(pressedAt, observesApplicationChanges, [this] { ++superseded; });
    }
    // Reports through the newest observers, even after they were removed (a late delivery).
    void report(const Monitor::Input& input) { (*handlers.back())(input); }

    std::optional<std::int32_t> frontmost = initiallyInFront;
    std::vector<std::shared_ptr<Monitor::InputHandler>> handlers;
    std::vector<std::string> events;
    int superseded = 0;
    // Declared last so that it is released first, while the events and handlers that its closures
    // write to still exist.
    std::shared_ptr<Monitor> monitor;
};

// The simulated desktop with an editor (process 5) and one window of it, not yet in front.
struct EditorDesktop {
    EditorDesktop() {
        SimulatedDesktop::Process process;
        process.pid = 5;
        process.bundleIdentifier = "org.example.editor";
        SimulatedDesktop::Window notes;
        notes.pid = desktop->launch(process);
        notes.title = "Notes";
        window = desktop->openWindow(notes);
    }

    // Declaration order matters here: the desktop is built from the executor and the interfaces
    // from the desktop, all before the constructor body launches the editor.
    ManualExecutor executor;
    std::shared_ptr<SimulatedDesktop> desktop = std::make_shared<SimulatedDesktop>(executor);
    std::uint32_t window = 0;
    SystemInterfaces interfaces = desktop->interfaces();
};

}  // namespace

TEST(RecentHoldPreparationInputMonitorTests, OnlyInputAfterThePressThatReallyChangesTheFrontCounts) {
    struct Case {
        const char* name;
        bool observesApplicationChanges;
        // The application in front when the activation is handled.
        std::optional<std::int32_t> frontmostThen;
        Monitor::Input input;
        bool supersedes;
    };
    // The time limit is inclusive: a click at 50 counts, one at 49.999 does not. An activation
    // counts only if application changes are observed and the activated process is also in front
    // when it is handled, is not ours and was not in front at the start.
    const Case cases[] = {
        {"a click at the press", true, initiallyInFront, Monitor::PointerDown{pressedAt}, true},
        {"a click a millisecond before", true, initiallyInFront, Monitor::PointerDown{pressedAt - 0.001}, false},
        {"a click with application changes ignored", false, initiallyInFront, Monitor::PointerDown{pressedAt + 1}, true},
        {"another application in front", true, 5, Monitor::ApplicationActivated{5}, true},
        {"our own application", true, ownProcess, Monitor::ApplicationActivated{ownProcess}, false},
        {"the application in front at the start", true, initiallyInFront,
         Monitor::ApplicationActivated{initiallyInFront}, false},
        {"an activation that did not reach the front", true, initiallyInFront, Monitor::ApplicationActivated{5}, false},
        {"nothing in front", true, std::nullopt, Monitor::ApplicationActivated{5}, false},
        {"application changes ignored", false, 5, Monitor::ApplicationActivated{5}, false},
    };
    for (const auto& c : cases) {
        MonitorHarness h;
        h.start(c.observesApplicationChanges);
        // Changed after the start, so the monitor has process 1 as its starting point and meets
        // the new value only when the input arrives.
        h.frontmost = c.frontmostThen;
        h.report(c.input);
        EXPECT_EQ(h.superseded, c.supersedes ? 1 : 0) << c.name;
        EXPECT_EQ(h.monitor->isWatching(), !c.supersedes) << c.name;
        // Superseding ends the watch: a second click finds nothing.
        h.report(Monitor::PointerDown{pressedAt + 2});
        // The click at 52 supersedes the watches that were still running and adds nothing to those
        // that had ended, so both kinds finish at exactly 1.
        EXPECT_EQ(h.superseded, 1) << c.name;
    }
}

TEST(RecentHoldPreparationInputMonitorTests, EachStartReplacesTheWatchAndStopSilencesLateDeliveries) {
    MonitorHarness h;
    h.start();
    h.start();
    EXPECT_EQ(h.events, (std::vector<std::string>{"install", "remove", "install"}))
        << "the first watch's observers go before the second's come";
    (*h.handlers.front())(Monitor::PointerDown{pressedAt + 1});
    // The click at 51 is late enough to count and a watch is running, so only the handler's
    // belonging to the first start keeps the count at 0.
    EXPECT_EQ(h.superseded, 0) << "the replaced watch reports nothing";
    h.monitor->stop();
    EXPECT_EQ(h.events.back(), "remove");
    h.report(Monitor::PointerDown{pressedAt + 1});
    EXPECT_EQ(h.superseded, 0);
    EXPECT_FALSE(h.monitor->isWatching());
}

TEST(RecentHoldPreparationInputMonitorTests, TheSystemsObserversReportClicksElsewhereOursAndActivations) {
    EditorDesktop world;
    auto& executor = world.executor;
    auto& desktop = world.desktop;
    const std::uint32_t window = world.window;
    const auto& interfaces = world.interfaces;
    // Holds the handler installed for clicks in our own windows, so the test can play such a click
    // directly.
    std::function<void(TimeInterval)> ownClick;
    int localWatches = 0;
    const auto observe = Monitor::observeSystemInput(
        interfaces.pointerMonitor, interfaces.workspace, [&](std::function<void(TimeInterval)> handler) {
            ownClick = std::move(handler);
            ++localWatches;
            return Monitor::StopObserving([&] { --localWatches; });
        });
    std::vector<std::string> seen;
    auto stop = observe([&](const Monitor::Input& input) {
        if (const auto* click = std::get_if<Monitor::PointerDown>(&input)) {
            seen.push_back("click@" + std::to_string(static_cast<int>(click->at)));
        } else {
            seen.push_back("activated " + std::to_string(std::get<Monitor::ApplicationActivated>(input).processIdentifier));
        }
    });
    desktop->mouseDown(MouseButton::left, 7);
    desktop->mouseDown(MouseButton::right, 8, true);
    ownClick(9);
    desktop->focus(window);
    executor.runUntilIdle();
    // Our own click at 9 comes first because it is passed straight to the handler, while the
    // desktop's events wait for the executor. The press at 8 is not reported at all.
    EXPECT_EQ(seen, (std::vector<std::string>{"click@9", "click@7", "activated 5"}));
    stop();
    EXPECT_EQ(localWatches, 0);
    desktop->mouseDown(MouseButton::left, 10);
    // The executor must run here too, or the click at 10 could be missing merely because it was
    // still waiting.
    executor.runUntilIdle();
    EXPECT_EQ(seen.size(), 3u) << "nothing after the observers were removed";
}

TEST(RecentHoldPreparationInputMonitorTests, AnotherApplicationComingToTheFrontOfTheDesktopSupersedes) {
    EditorDesktop world;
    auto& executor = world.executor;
    auto& desktop = world.desktop;
    const std::uint32_t window = world.window;
    const auto& interfaces = world.interfaces;
    // No watch for clicks in our own windows is passed, since this test plays only an activation.
    auto monitor = Monitor::make(Monitor::frontmostProcess(interfaces.workspace), ownProcess,
                                 Monitor::observeSystemInput(interfaces.pointerMonitor, interfaces.workspace, nullptr));
    int superseded = 0;
    monitor->start(pressedAt, true, [&] { ++superseded; });
    desktop->focus(window);
    executor.runUntilIdle();
    EXPECT_EQ(superseded, 1);
    EXPECT_FALSE(monitor->isWatching());
}

// A watch that starts with our own window in front (a panel closing): the window manager refocuses the application
// behind it, which is no choice of the user's; any other application still supersedes.
TEST(RecentHoldPreparationInputMonitorTests, TheFocusOurClosingWindowHandsBackDoesNotSupersede) {
    // Static, so that the lambda without captures below can use it.
    static constexpr std::int32_t behind = 7;
    struct Case {
        const char* name;
        std::int32_t frontAtStart;
        std::int32_t activated;
        bool supersedes;
    };
    // The exemption needs both conditions: our process in front at the start and the activated one
    // being the one behind. With process 1 in front at the start, activating 7 supersedes.
    const Case cases[] = {
        {"the application behind our window", ownProcess, behind, false},
        {"another application", ownProcess, 5, true},
        {"the one behind, with another in front at the start", initiallyInFront, behind, true},
    };
    for (const auto& c : cases) {
        MonitorHarness h;
        // Replaces the harness's monitor before it is started, adding a fourth function that names
        // the process behind our windows.
        h.monitor = Monitor::make(
            [&h] { return h.frontmost; }, ownProcess,
            [&h](Monitor::InputHandler handler) {
                h.handlers.push_back(std::make_shared<Monitor::InputHandler>(std::move(handler)));
                return [] {};
            },
            [] { return std::optional<std::int32_t>(behind); });
        h.frontmost = c.frontAtStart;
        h.start();
        h.frontmost = c.activated;
        h.report(Monitor::ApplicationActivated{c.activated});
        EXPECT_EQ(h.superseded, c.supersedes ? 1 : 0) << c.name;
    }

    // The live watch learns what stands behind our windows from the workspace.
    EditorDesktop world;
    auto& desktop = world.desktop;
    SimulatedDesktop::Process own;
    own.pid = ownProcess;
    own.bundleIdentifier = "app.vindrel.Vindrel";
    SimulatedDesktop::Process viewer;
    viewer.pid = 6;
    viewer.bundleIdentifier = "org.example.viewer";
    SimulatedDesktop::Window panel;
    panel.pid = desktop->launch(own);
    SimulatedDesktop::Window photo;
    photo.pid = desktop->launch(viewer);
    const std::uint32_t panelWindow = desktop->openWindow(panel);
    const std::uint32_t photoWindow = desktop->openWindow(photo);
    // The editor is focused before the panel so that it, and not the viewer, stands behind our
    // window.
    desktop->focus(world.window);
    world.executor.runUntilIdle();
    auto monitor = Monitor::live(world.interfaces.workspace, world.interfaces.pointerMonitor, ownProcess,
                                 [](std::uint32_t) { return pressedAt; });
    desktop->focus(panelWindow);
    world.executor.runUntilIdle();
    int superseded = 0;
    // Started only after the panel's focus has been delivered, because the exemption depends on
    // our process being in front at this moment.
    monitor->start(pressedAt, true, [&] { ++superseded; });
    desktop->focus(world.window);
    world.executor.runUntilIdle();
    EXPECT_EQ(superseded, 0) << "the editor behind our panel took the focus back";
    desktop->focus(photoWindow);
    world.executor.runUntilIdle();
    // The same watch is still running after the exempted focus change, so the viewer, which was
    // not behind the panel, ends it.
    EXPECT_EQ(superseded, 1);
}
