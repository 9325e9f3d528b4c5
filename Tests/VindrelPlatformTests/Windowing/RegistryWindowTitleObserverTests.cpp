/*
 * Checks an observer that registers Accessibility notifications per process for a map of nodes to
 * elements, and reports retitled and destroyed windows under the bound node. Each reconcile passes
 * the complete map: a pid with changed or invalidated bindings is registered again, and a pid left
 * out is torn down. Registration runs on a separate queue and is completed on the main executor,
 * so the tests settle the world before checking. The owner count belongs to the class and shows
 * whether entries outlive their registrations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelPlatform/Windowing/RegistryWindowTitleObserver.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

using Observer = RegistryWindowTitleObserver;
using Bindings = Observer::Bindings;

// Turns a small number into an identifier, so equal numbers name the same node and expected values
// can be written inline.
WindowNodeID node(std::uint64_t value) { return WindowNodeID{Uuid::fromInteger(value)}; }

struct TitleObserverTests : ::testing::Test {
    static constexpr std::int32_t editor = 10;
    static constexpr std::int32_t viewer = 20;

    SimulatedWorld world;
    SimulatedDesktop& desktop = world.desktop();
    std::vector<WindowNodeID> changed;
    std::vector<std::pair<WindowNodeID, RegistryAXElementRef>> destroyed;
    // Declared below the world and both result lists, which its callbacks write to, so it is
    // destroyed before them.
    std::shared_ptr<Observer> observer = Observer::make(
        world.executor(), world.interfaces().accessibility, world.axExecutor("Vindrel.AXTitleSubscriptions"),
        [this](const WindowNodeID& id) { changed.push_back(id); },
        [this](const WindowNodeID& id, const RegistryAXElementRef& element) { destroyed.emplace_back(id, element); });

    TitleObserverTests() {
        for (std::int32_t pid : {editor, viewer}) {
            SimulatedDesktop::Process process;
            process.pid = pid;
            process.bundleIdentifier = "org.example.App" + std::to_string(pid);
            desktop.launch(process);
        }
    }

    RegistryAXElementRef open(std::int32_t pid, std::uint32_t number) {
        SimulatedDesktop::Window window;
        window.pid = pid;
        window.number = number;
        desktop.openWindow(window);
        // The wrapper is built from the same pid and number as the window. Notifications for that
        // window can therefore be matched to the binding.
        return RegistryAXElement::make(AXElement{pid, number});
    }
    void reconcile(const std::map<std::int32_t, Bindings>& bindings) {
        observer->reconcile(bindings);
        world.settle();
    }
    std::size_t logged(const std::string& prefix) const {
        const auto log = world.log();
        return static_cast<std::size_t>(
            std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(prefix); }));
    }
    // Sorts a copy, because the tests do not rely on the order in which one registration reports
    // its nodes.
    std::vector<WindowNodeID> sortedChanges() const {
        auto sorted = changed;
        std::sort(sorted.begin(), sorted.end(),
                  [](const WindowNodeID& a, const WindowNodeID& b) { return a.rawValue < b.rawValue; });
        return sorted;
    }
};

}  // namespace

TEST_F(TitleObserverTests, RegistrationReportsEveryKeptNodeOnceAndTheSameBindingsStartNothing) {
    const auto first = open(editor, 100);
    const auto second = open(editor, 101);
    reconcile({{editor, {{node(1), first}, {node(2), second}}}});
    EXPECT_TRUE(observer->isRegistered(editor));
    EXPECT_EQ(sortedChanges(), (std::vector<WindowNodeID>{node(1), node(2)}));
    EXPECT_EQ(Observer::ownerCount(), 1u);

    // Other wrappers of the same elements are the same bindings.
    changed.clear();
    desktop.clearLog();
    // Bindings are compared by the element inside the wrapper. Were wrappers compared by identity,
    // each refresh that makes new ones would register the process again.
    reconcile({{editor, {{node(1), RegistryAXElement::make(first->value())}, {node(2), second}}}});
    EXPECT_FALSE(observer->isRegistering(editor));
    EXPECT_EQ(logged("createObserver"), 0u);
    EXPECT_TRUE(changed.empty());
}

TEST_F(TitleObserverTests, AnInvalidatedOrMovedBindingRegistersThePidAgain) {
    const auto first = open(editor, 100);
    const auto second = open(editor, 101);
    reconcile({{editor, {{node(1), first}}}});

    // The map passed next is the same as before, down to the wrapper. Only its invalidated state
    // makes the observer register again.
    first->invalidate();
    desktop.clearLog();
    reconcile({{editor, {{node(1), first}}}});
    EXPECT_EQ(logged("createObserver"), 1u);
    // The earlier observer is released as the new one takes over, so the number of live observers
    // stays at one.
    EXPECT_EQ(logged("releaseObserver"), 1u);

    desktop.clearLog();
    // The node stays the same and its element changes, which also counts as a different binding.
    reconcile({{editor, {{node(1), second}}}});
    EXPECT_EQ(logged("createObserver"), 1u);
    EXPECT_EQ(logged("releaseObserver"), 1u);
    EXPECT_EQ(*observer->desired(editor), (Bindings{{node(1), second}}));
    EXPECT_EQ(Observer::ownerCount(), 1u);
}

TEST_F(TitleObserverTests, APidLeftOutIsTornDownWithItsOwnerEntry) {
    const auto editorWindow = open(editor, 100);
    const auto viewerWindow = open(viewer, 200);
    reconcile({{editor, {{node(1), editorWindow}}}, {viewer, {{node(2), viewerWindow}}}});
    EXPECT_EQ(Observer::ownerCount(), 2u);

    desktop.clearLog();
    reconcile({{viewer, {{node(2), viewerWindow}}}});
    // Exactly one removal and one release: viewer is listed with unchanged bindings, and its
    // observer is left alone.
    EXPECT_EQ(logged("removeObserverFromRunLoop"), 1u);
    EXPECT_EQ(logged("releaseObserver"), 1u);
    EXPECT_EQ(Observer::ownerCount(), 1u);
    // Null means that the pid is not known at all, unlike a pid with empty bindings, which stays
    // registered.
    EXPECT_EQ(observer->desired(editor), nullptr);
    changed.clear();
    desktop.retitle(100, "Gone from view");
    world.settle();
    EXPECT_TRUE(changed.empty());

    // Viewer is still registered at this point. Destruction alone has to clear its owner entry,
    // without a call to stop.
    observer.reset();
    EXPECT_EQ(Observer::ownerCount(), 0u);
}

TEST_F(TitleObserverTests, EmptyBindingsMakeAnObserverWithoutCallbacks) {
    reconcile({{editor, {}}});
    EXPECT_TRUE(observer->isRegistered(editor));
    EXPECT_EQ(logged("createObserver"), 1u);
    // An empty map still creates an observer for the pid, but there is no element to add a
    // notification for, so the later retitle reaches nobody.
    EXPECT_EQ(logged("addObserverNotification"), 0u);
    open(editor, 100);
    desktop.retitle(100, "Nobody listens");
    world.settle();
    EXPECT_TRUE(changed.empty());
}

TEST_F(TitleObserverTests, CallbacksReportTheBoundNodeAndTheBoundWrapper) {
    const auto first = open(editor, 100);
    const auto second = open(editor, 101);
    reconcile({{editor, {{node(1), first}, {node(2), second}}}});
    // Registration has reported both nodes already. Clearing them leaves only what the retitle
    // causes.
    changed.clear();

    desktop.retitle(101, "Draft 2");
    world.settle();
    EXPECT_EQ(changed, std::vector<WindowNodeID>{node(2)});

    desktop.closeWindow(100);
    world.settle();
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].first, node(1));
    // The callback hands back the wrapper that was bound, so a receiver that compares objects can
    // recognise its own binding.
    EXPECT_EQ(destroyed[0].second, first);
}

TEST_F(TitleObserverTests, AnElementRefusingBothNotificationsIsLeftOutAndRegisteredAgainNextTime) {
    const auto first = open(editor, 100);
    const auto second = open(editor, 101);
    SimulatedFault refusal;
    refusal.call = "addObserverNotification";
    refusal.element = 101;
    refusal.error = AXErrorCode::cannotComplete;
    // Two refusals use up both notifications of element 101. The fault is then spent and the next
    // registration of that element succeeds.
    refusal.times = 2;
    desktop.addFault(refusal);
    const Bindings wanted{{node(1), first}, {node(2), second}};
    reconcile({{editor, wanted}});
    // The refused node is taken out of the desired bindings. The same wanted map therefore differs
    // from them next time, and that difference triggers the retry.
    EXPECT_EQ(*observer->desired(editor), (Bindings{{node(1), first}}));
    EXPECT_EQ(changed, std::vector<WindowNodeID>{node(1)});

    changed.clear();
    reconcile({{editor, wanted}});
    EXPECT_EQ(*observer->desired(editor), wanted);
    // The retry registers the whole process again, so node 1 is reported a second time along with
    // node 2.
    EXPECT_EQ(sortedChanges(), (std::vector<WindowNodeID>{node(1), node(2)}));
}

TEST_F(TitleObserverTests, AFailedOrSupersededRegistrationLeavesNothingBehind) {
    const auto first = open(editor, 100);
    SimulatedFault refusal;
    refusal.call = "createObserver";
    refusal.error = AXErrorCode::failure;
    refusal.times = 1;
    desktop.addFault(refusal);
    reconcile({{editor, {{node(1), first}}}});
    // The failed pid is forgotten entirely, so passing the same bindings again below starts a new
    // attempt.
    EXPECT_EQ(observer->desired(editor), nullptr);
    EXPECT_FALSE(observer->isRegistered(editor));

    // Superseded after its observer was made: the late registration is dropped on arrival.
    observer->reconcile({{editor, {{node(1), first}}}});
    // Hands the registration to the Accessibility queue, which then creates the observer. Stop
    // follows before the main executor has taken the result, and settling delivers it too late.
    world.executor().runUntilIdle();
    world.axExecutor("Vindrel.AXTitleSubscriptions").runReady();
    observer->stop();
    world.settle();
    EXPECT_FALSE(observer->isRegistered(editor));
    EXPECT_EQ(logged("addObserverToRunLoop"), 0u);
    // One release for two attempts: the first never got an observer, and the second has to give
    // back the one it made although it was never attached to the run loop.
    EXPECT_EQ(logged("releaseObserver"), 1u);
    EXPECT_EQ(Observer::ownerCount(), 0u);
    EXPECT_TRUE(changed.empty());
}
