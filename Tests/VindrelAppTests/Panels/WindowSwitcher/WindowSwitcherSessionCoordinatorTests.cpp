/*
 * Tests the coordinator that puts together what the window switcher shows: windows from a
 * registry, settings and search memory. The fixture shares its scripted registry, fake workspace,
 * executor and worker with the coordinator, so a test changes them directly and then reads the
 * returned input or the recorded snapshots. begin() and makeCurrentInput() hand back their input
 * at once, while a preload travels through the worker and the executor and needs settle() before
 * its result can be checked. An open session is state held on both sides, so tests compare the
 * coordinator's isActive() with the registry's own count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "Support/SwitcherFixtures.hpp"
#include "Support/FileInspection.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSessionCoordinator.hpp"
#include "VindrelApp/WindowManagement/SwitchableOwnWindows.hpp"
#include "VindrelCore/Persistence/SearchMemoryStore.hpp"
#include "VindrelPlatformTests/Support/FakeWorkspace.hpp"

namespace vindrel {
namespace {

using test_support::readySnapshot;
using test_support::switcherWindow;

// The process id the coordinator is told is its own. Fixture windows made without a process id
// belong to process 100 instead, as the test of the current window relies on.
constexpr std::int32_t ownPid = 900;

std::vector<std::string> titles(const SearchWindowDataInput& input) {
    std::vector<std::string> result;
    for (const WindowItem& window : input.snapshot.windows) result.push_back(window.title);
    return result;
}

struct SessionCoordinatorTests : ::testing::Test {
    SessionCoordinatorTests() {
        registry->snapshot = readySnapshot({switcherWindow(1, "Live", 1)});
        // The title callback reads the member at each call, so a test can change keyWindowTitle
        // long after the coordinator was made.
        coordinator = WindowSwitcherSessionCoordinator::make(
            ApplicationPaths(folder.path()), registry,
            {executor, workspace, [this] { return keyWindowTitle; }, ownPid, worker});
        coordinator->observeSnapshots([this](const WindowIndexSnapshot& snapshot) { observed.push_back(snapshot); });
    }

    void settle() {
        // The worker's result has to reach the executor, and that may queue more work in turn, so
        // both are run alternately. Five rounds are a fixed bound: a longer chain of hand-overs
        // would be left unfinished and need a higher number.
        for (int round = 0; round < 5; ++round) {
            worker->runPending();
            executor->runUntilIdle();
        }
    }

    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    // Must stay below executor: members are initialised in the order of declaration, and this one
    // already uses the executor's clock.
    std::shared_ptr<test_support::ScriptedWindowListRegistry> registry =
        std::make_shared<test_support::ScriptedWindowListRegistry>(executor->clock());
    std::shared_ptr<test_support::FakeWorkspace> workspace = std::make_shared<test_support::FakeWorkspace>();
    std::shared_ptr<SerialWorker> worker = std::make_shared<SerialWorker>("test.preload", SerialWorker::Mode::manual);
    test_support::TemporaryDirectory folder;
    std::optional<std::string> keyWindowTitle;
    std::shared_ptr<WindowSwitcherSessionCoordinator> coordinator;
    std::vector<WindowIndexSnapshot> observed;
};

TEST_F(SessionCoordinatorTests, OpensAFrozenSessionOnlyWithAReadyEngine) {
    // The session list and the live list carry different titles, so the title alone tells which of
    // them begin() used.
    registry->sessionSnapshot = readySnapshot({switcherWindow(2, "Frozen", 2)});
    const auto frozen = coordinator->begin(AppSettings::defaults(), SearchMemory::empty());
    EXPECT_EQ(titles(frozen), std::vector<std::string>{"Frozen"});
    EXPECT_TRUE(coordinator->isActive());
    EXPECT_EQ(registry->sessionsBegun, 1);

    // While the engine starts, the live list is used and no session opens.
    coordinator->setActive(false);
    // Just the engine status changes; the live list still holds its window, which is what begin()
    // has to fall back to.
    registry->snapshot.windowEngineStatus = WindowEngineStatus::starting();
    const auto live = coordinator->begin(AppSettings::defaults(), SearchMemory::empty());
    EXPECT_EQ(titles(live), std::vector<std::string>{"Live"});
    EXPECT_FALSE(coordinator->isActive());
    EXPECT_EQ(registry->sessionsBegun, 1);
}

TEST_F(SessionCoordinatorTests, AStoppedEngineEndsTheOpenSessionWithTheRegistryToo) {
    coordinator->begin(AppSettings::defaults(), SearchMemory::empty());
    ASSERT_EQ(registry->openSessions, 1);

    // An empty list from a ready engine is no reason to end the session; the status decides, not
    // the number of windows.
    registry->publish(readySnapshot({}));
    EXPECT_TRUE(coordinator->isActive());
    WindowIndexSnapshot stopped = readySnapshot({});
    stopped.windowEngineStatus = WindowEngineStatus::starting();
    registry->publish(stopped);

    EXPECT_FALSE(coordinator->isActive());
    // Otherwise the registry's session count would stay raised and keep its focused window frozen.
    EXPECT_EQ(registry->openSessions, 0);
    // Both snapshots reached the observer, including the one that ended the session.
    EXPECT_EQ(observed.size(), 2U);
    // Without a session nothing more is ended.
    registry->publish(stopped);
    EXPECT_EQ(registry->count("endSession"), 1U);
}

TEST_F(SessionCoordinatorTests, APreloadReadsTheSearchMemoryAndOnlyTheLastOneApplies) {
    WindowItem remembered = switcherWindow(1, "Live", 1);
    // Written through a separate store on the same folder, so the coordinator can find the entry
    // only by reading the file.
    SearchMemoryStore(ApplicationPaths(folder.path())).record("li", remembered, Date(100));
    std::vector<SearchWindowDataInput> applied;
    AppSettings first = AppSettings::defaults();
    // Makes the two preloads tell apart: the settings that arrive show which request was applied.
    first.switcherHotkeyDescription = "Option-Tab";
    coordinator->schedulePreload(first, [] { return true; }, [&](const SearchWindowDataInput& input) { applied.push_back(input); });
    // Scheduled before anything has been pumped, so the first request is still waiting when this
    // one replaces it.
    coordinator->schedulePreload(AppSettings::defaults(), [] { return true; },
                                 [&](const SearchWindowDataInput& input) { applied.push_back(input); });
    settle();

    ASSERT_EQ(applied.size(), 1U);
    EXPECT_EQ(applied[0].settings, AppSettings::defaults());
    EXPECT_EQ(titles(applied[0]), std::vector<std::string>{"Live"});
    EXPECT_EQ(applied[0].searchMemory.entries.size(), 1U);
    EXPECT_FALSE(coordinator->isPreloading());
}

TEST_F(SessionCoordinatorTests, APreloadIsDroppedWhenASessionOpenedOrItMayNotApply) {
    int applied = 0;
    coordinator->schedulePreload(AppSettings::defaults(), [] { return true; }, [&](const SearchWindowDataInput&) { ++applied; });
    // The order matters: the session opens after the preload was scheduled and before settle()
    // could deliver it.
    coordinator->begin(AppSettings::defaults(), SearchMemory::empty());
    settle();
    EXPECT_EQ(applied, 0);

    // The session is closed first. Otherwise the open session could be what drops the second
    // preload, and the refusing predicate would go untested.
    coordinator->setActive(false);
    coordinator->schedulePreload(AppSettings::defaults(), [] { return false; }, [&](const SearchWindowDataInput&) { ++applied; });
    settle();
    EXPECT_EQ(applied, 0);
}

TEST_F(SessionCoordinatorTests, AnUnreadableSearchMemoryStillDeliversTheWindows) {
    std::filesystem::create_directories(ApplicationPaths(folder.path()).searchMemoryFile().parent_path());
    test_support::writeText(ApplicationPaths(folder.path()).searchMemoryFile(), "{not json");
    std::optional<SearchWindowDataInput> applied;
    coordinator->schedulePreload(AppSettings::defaults(), [] { return true; },
                                 [&](const SearchWindowDataInput& input) { applied = input; });
    settle();
    // Asserted before it is dereferenced below; a preload that gave up on the bad file would leave
    // this empty.
    ASSERT_TRUE(applied);
    EXPECT_EQ(titles(*applied), std::vector<std::string>{"Live"});
    EXPECT_TRUE(applied->searchMemory.entries.empty());
}

TEST_F(SessionCoordinatorTests, TheCurrentWindowIsTheFocusedOneOfTheFrontmostApplicationElseTheMostRecent) {
    const std::string settingsTitle = SwitchableOwnWindows::settingsWindowTitle();
    WindowItem olderSettings = switcherWindow(10, settingsTitle, 1, ownPid);
    WindowItem recentOwn = switcherWindow(11, "", 9, ownPid);
    // Both own windows now go by the settings title, but this one has it just as a fallback, with
    // its real title empty. That lets the test separate a match by title from a choice by recency.
    recentOwn.identity.fallbackTitle = settingsTitle;
    const SearchWindowDataInput input{
        AppSettings::defaults(),
        readySnapshot({switcherWindow(1, "A older", 1), switcherWindow(2, "A newer", 5), switcherWindow(3, "B", 9, 200),
                       olderSettings, recentOwn}),
        SearchMemory::empty()};
    // Turns the answer into text. Parentheses mark a window known by its fallback title, "none"
    // means no identity came back, and "?" an identity that is not in the input.
    const auto currentTitle = [&] {
        const auto identity = coordinator->currentWindowIdentity(input);
        if (!identity) return std::string("none");
        for (const WindowItem& window : input.snapshot.windows)
            if (window.identity == *identity) return window.title.empty() ? "(" + window.identity.fallbackTitle + ")" : window.title;
        return std::string("?");
    };

    EXPECT_EQ(currentTitle(), "none");
    workspace->frontmost = test_support::FakeWorkspace::application(100);
    // Of the two windows of process 100, the one with recency 5 beats the one with 1. "B" has 9
    // but belongs to process 200, so it does not count.
    EXPECT_EQ(currentTitle(), "A newer");
    registry->focusedWindow = switcherWindow(1, "A older", 1).identity;
    EXPECT_EQ(currentTitle(), "A older");
    // Focus in another process than the frontmost one says nothing about it.
    registry->focusedWindow = switcherWindow(3, "B", 9, 200).identity;
    EXPECT_EQ(currentTitle(), "A newer");

    registry->focusedWindow.reset();
    workspace->frontmost = test_support::FakeWorkspace::application(ownPid);
    // With no key window title, recency decides again: 9 beats 1, so the untitled own window is
    // chosen.
    EXPECT_EQ(currentTitle(), "(" + settingsTitle + ")");
    keyWindowTitle = settingsTitle;
    // The key window's title now outranks recency: the window with recency 1 really bears that
    // title, the one with 9 does not.
    EXPECT_EQ(currentTitle(), settingsTitle);
    workspace->frontmost = test_support::FakeWorkspace::application(300);
    // Process 300 has no window in the input. The key window title is still set but has no say
    // when another application is in front.
    EXPECT_EQ(currentTitle(), "none");
}

TEST_F(SessionCoordinatorTests, InputsLeaveOutTheOwnWindowsButTheSettingsWindow) {
    registry->snapshot = readySnapshot({switcherWindow(1, "Other", 1), switcherWindow(2, "Own", 2, ownPid),
                                        switcherWindow(3, SwitchableOwnWindows::settingsWindowTitle(), 3, ownPid)});
    const auto input = coordinator->makeCurrentInput(AppSettings::defaults(), SearchMemory::empty());
    // The settings window stays although its process id is the coordinator's own; the other own
    // window is dropped, and the order of the rest is kept.
    EXPECT_EQ(titles(input), (std::vector<std::string>{"Other", SwitchableOwnWindows::settingsWindowTitle()}));
    EXPECT_FALSE(coordinator->isActive());
}

}  // namespace
}  // namespace vindrel
