/*
 * Checks how the program's own settings window is found and brought forward, first by the matching
 * rule alone, then on a simulated desktop, and last through the activation coordinator. The
 * desktop tests build a world with this program and an editor, activate an item, and compare the
 * result with the log of system calls. An empty result means the item belongs to another process,
 * whereas a result with a failure means it is ours but cannot be shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimulatedDesktop/SimulatedWorld.hpp"
#include "VindrelApp/WindowManagement/SwitchableOwnWindows.hpp"
#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"
#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"

using namespace vindrel;
using test_support::ScriptedWindowListRegistry;
using test_support::SimulatedDesktop;
using test_support::SimulatedWorld;

namespace {

constexpr std::int32_t ownPid = 7;
constexpr std::int32_t otherPid = 300;
const std::string settingsTitle = "Vindrel Settings";

// The fallback title is the settings title whatever title is passed. An empty title can thus still
// match, while "About Vindrel" shows that a title that is present wins over the fallback.
WindowItem ownItem(std::optional<std::int64_t> number, std::string title = settingsTitle, std::int32_t pid = ownPid) {
    WindowItem item;
    item.identity.bundleIdentifier = "app.vindrel.Vindrel";
    item.identity.processIdentifier = pid;
    item.identity.windowNumber = number;
    item.identity.fallbackTitle = settingsTitle;
    item.title = std::move(title);
    item.applicationName = "Vindrel";
    return item;
}

OwnWindowInfo ownWindow(std::uint32_t number, std::string title, bool visible, bool minimised = false) {
    return OwnWindowInfo{number, std::move(title), visible, minimised};
}

// rfind with position 0 can only match at the start of the line, which makes this a prefix test.
bool logHas(const std::vector<std::string>& log, const std::string& prefix) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

// This program as a running application on the simulated desktop, with its settings window open.
struct OwnDesktop {
    SimulatedWorld world;
    std::uint32_t settingsWindow = 0;

    // Builds the world in the state a test needs: the application hidden, its settings window
    // minimised, or neither.
    explicit OwnDesktop(bool hidden = false, bool minimised = false) {
        world.desktop().setOwnProcessIdentifier(ownPid);
        SimulatedDesktop::Process own;
        own.pid = ownPid;
        own.bundleIdentifier = "app.vindrel.Vindrel";
        own.hidden = hidden;
        world.desktop().launch(own);
        SimulatedDesktop::Process editor;
        editor.pid = otherPid;
        editor.bundleIdentifier = "org.example.editor";
        world.desktop().launch(editor);
        SimulatedDesktop::Window notes;
        notes.pid = otherPid;
        notes.title = "Notes";
        // Focus goes to the editor's window, so bringing the settings window forward is a change
        // the tests can observe.
        world.desktop().focus(world.desktop().openWindow(notes));
        SimulatedDesktop::Window settings;
        settings.pid = ownPid;
        settings.title = settingsTitle;
        settings.minimized = minimised;
        settingsWindow = world.desktop().openWindow(settings);
        // Drops whatever the setup logged, so the log holds only what the test causes; one test
        // expects it to be empty.
        world.desktop().clearLog();
    }

    std::shared_ptr<SwitchableOwnWindows> ownWindows() {
        // Each call makes a new object over the same simulated application.
        return std::make_shared<SwitchableOwnWindows>(world.interfaces().ownApplication, [] { return true; });
    }
};

}  // namespace

TEST(SwitchableOwnWindowsTests, TheSettingsWindowIsTheOnlySwitchableTitle) {
    EXPECT_EQ(SwitchableOwnWindows::settingsWindowTitle(), settingsTitle);
    EXPECT_EQ(SwitchableOwnWindows::titles(), std::set<std::string>{settingsTitle});
}

TEST(SwitchableOwnWindowsTests, MatchingFindsTheFirstShownWindowWithTheTitleAndNumber) {
    // The last two fields are expectations: the number of the window found, if there is one, and
    // how often the application was unhidden.
    struct Case {
        const char* name;
        WindowItem item;
        std::vector<OwnWindowInfo> windows;
        bool hidden;
        std::optional<std::uint32_t> match;
        int unhides;
    };
    // Three rows pair a hidden application with an item that cannot match and expect no unhide, so
    // process, title and number are settled before anything becomes visible. In the row without a
    // number, window 1 is neither visible nor minimised and is passed over, and minimised window 2
    // wins over visible window 3 because it comes first.
    const std::vector<Case> cases{
        {"another process", ownItem(std::nullopt, settingsTitle, otherPid), {ownWindow(1, settingsTitle, true)}, true,
         std::nullopt, 0},
        {"a title that is not switchable", ownItem(std::nullopt, "About Vindrel"), {ownWindow(1, "About Vindrel", true)},
         true, std::nullopt, 0},
        {"empty title, fallback title", ownItem(std::nullopt, ""), {ownWindow(1, settingsTitle, true)}, false, 1u, 0},
        {"no number: first shown or minimised", ownItem(std::nullopt),
         {ownWindow(1, settingsTitle, false), ownWindow(2, settingsTitle, false, true), ownWindow(3, settingsTitle, true)},
         false, 2u, 0},
        {"a number picks its window", ownItem(3), {ownWindow(1, settingsTitle, true), ownWindow(3, settingsTitle, true)},
         false, 3u, 0},
        {"same title, another number", ownItem(4), {ownWindow(3, settingsTitle, true)}, true, std::nullopt, 0},
        {"the only candidate is not shown", ownItem(std::nullopt), {ownWindow(1, settingsTitle, false)}, false,
         std::nullopt, 0},
        {"hidden: unhidden before visibility is read", ownItem(1), {ownWindow(1, settingsTitle, false)}, true, 1u, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int unhides = 0;
        // The callback stands for unhiding and returns a new list in which every window is
        // visible. In the last row the original list says window 1 is not visible, so a match is
        // possible only if the returned list is the one examined.
        const auto found = SwitchableOwnWindows::matchingWindow(c.item, c.windows, ownPid, c.hidden, [&] {
            ++unhides;
            auto shown = c.windows;
            for (auto& window : shown) window.isVisible = true;
            return shown;
        });
        EXPECT_EQ(found ? std::optional<std::uint32_t>(found->windowNumber) : std::nullopt, c.match);
        EXPECT_EQ(unhides, c.unhides);
    }
}

TEST(SwitchableOwnWindowsTests, AMinimisedSettingsWindowIsRestoredAndBroughtForward) {
    OwnDesktop desktop(/*hidden=*/false, /*minimised=*/true);
    // The item carries the real window number, so the exact window is targeted and not just its
    // title.
    const auto result = desktop.ownWindows()->activate(ownItem(desktop.settingsWindow));
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->success);
    EXPECT_TRUE(result->targetWindowFocused);
    // Own windows are brought forward through the application's own calls, hence the fallback flag
    // is set and the accessibility one is not.
    EXPECT_TRUE(result->usedApplicationFallback);
    EXPECT_FALSE(result->usedAccessibility);
    EXPECT_TRUE(result->accessibilityTrusted);
    EXPECT_TRUE(result->restoredMinimizedWindow);
    EXPECT_FALSE(result->failureReason.has_value());
    EXPECT_EQ(result->message, "Activated Vindrel Settings.");

    const auto log = desktop.world.log();
    EXPECT_TRUE(logHas(log, "deminiaturize window=" + std::to_string(desktop.settingsWindow)));
    EXPECT_TRUE(logHas(log, "activateIgnoringOtherApps"));
    EXPECT_TRUE(logHas(log, "makeKeyAndOrderFront window=" + std::to_string(desktop.settingsWindow)));
    // The application was not hidden, so restoring the window must not unhide it as well.
    EXPECT_FALSE(logHas(log, "unhideWithoutActivation"));
    EXPECT_EQ(desktop.world.desktop().frontmostProcess(), ownPid);
    EXPECT_FALSE(desktop.world.desktop().window(desktop.settingsWindow)->minimized);
}

TEST(SwitchableOwnWindowsTests, AHiddenApplicationIsUnhiddenOnlyForAWindowItCanShow) {
    {
        OwnDesktop desktop(/*hidden=*/true);
        const auto result = desktop.ownWindows()->activate(ownItem(desktop.settingsWindow));
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->success);
        // Only the application was hidden; the window itself was not minimised, so nothing counts
        // as restored.
        EXPECT_FALSE(result->restoredMinimizedWindow);
        EXPECT_TRUE(logHas(desktop.world.log(), "unhideWithoutActivation"));
    }
    {
        OwnDesktop desktop(/*hidden=*/true);
        // No open window has this number. The title still fits, but a number that is given must
        // match, so the target counts as closed and the application stays hidden.
        const auto result = desktop.ownWindows()->activate(ownItem(desktop.settingsWindow + 100));
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->success);
        EXPECT_EQ(result->failureReason, WindowActivationFailureReason::targetClosed);
        EXPECT_EQ(result->message, "The requested Vindrel window is no longer available.");
        EXPECT_TRUE(result->accessibilityTrusted);
        EXPECT_FALSE(logHas(desktop.world.log(), "unhideWithoutActivation"));
        EXPECT_FALSE(logHas(desktop.world.log(), "makeKeyAndOrderFront"));
    }
}

TEST(SwitchableOwnWindowsTests, AnotherProcessesWindowWithTheSettingsTitleIsNotOurs) {
    OwnDesktop desktop;
    // An empty result, not a failure, leaves the item for someone else to activate, and the empty
    // log shows that no system call was made on the way.
    EXPECT_FALSE(desktop.ownWindows()->activate(ownItem(std::nullopt, settingsTitle, otherPid)).has_value());
    EXPECT_TRUE(desktop.world.log().empty());
}

TEST(SwitchableOwnWindowsTests, TheCoordinatorBringsOwnWindowsForwardWithoutActivatingThroughTheRegistry) {
    struct Case {
        const char* name;
        bool sameNumber;
        WindowActivationResolution resolution;
        std::string message;
        std::vector<std::string> calls;
    };
    // Neither row lists "activate" or "verify", as the coordinator gets its answer from the
    // own-windows object. Success is recorded and finished, a closed target is finalized and
    // finished. The closed row also expects the coordinator's outcome to say "This window has
    // closed.", not the message the own-windows object gives.
    const std::vector<Case> cases{
        {"the settings window", true, WindowActivationResolution::exactWindow, "Activated Vindrel Settings.",
         {"begin", "record", "finish"}},
        {"a window number that changed", false, WindowActivationResolution::targetClosed, "This window has closed.",
         {"begin", "finalize", "finish"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OwnDesktop desktop;
        auto registry = std::make_shared<ScriptedWindowListRegistry>(desktop.world.clock());
        const WindowActivationCoordinator coordinator(
            registry, WindowActivationCoordinator::Operations::live(desktop.world.interfaces().workspace,
                                                                     desktop.world.clock(), desktop.ownWindows()));
        const WindowItem item = ownItem(c.sameNumber ? desktop.settingsWindow : desktop.settingsWindow + 100);
        // Declared before the task is spawned because the callback refers to it and must not
        // outlive it.
        std::vector<std::string> confirmed;
        auto handle = spawn(desktop.world.executor(),
                            coordinator.activate(registry->beginActivationRequest(item), {},
                                                 [&](const WindowItem& reached) { confirmed.push_back(reached.title); }));
        // The spawned task makes progress on the simulated executor, so time has to advance before
        // its value can be read.
        desktop.world.advance(1);
        ASSERT_TRUE(handle.value().has_value());
        const auto outcome = *handle.value();

        EXPECT_EQ(outcome.resolution, c.resolution);
        EXPECT_EQ(outcome.result.message, c.message);
        // One attempt in both rows: a target that has closed is not tried again.
        EXPECT_EQ(outcome.activationAttempts, 1);
        EXPECT_EQ(registry->calls, c.calls);
        // The callback runs once when the window is reached and not at all when it has closed.
        EXPECT_EQ(confirmed.size(), c.sameNumber ? 1u : 0u);
    }
}
