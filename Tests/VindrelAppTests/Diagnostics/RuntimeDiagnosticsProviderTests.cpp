/*
 * Builds a diagnostics report and its text from a fake registry, a settings repository in a
 * temporary folder and an empty feedback tally, and checks what gets counted, hidden and printed.
 * The fixture saves two ignore rules and fills the registry snapshot with five windows, three of
 * which must stay out of the report. Tests adjust the snapshot's focused node after the provider
 * exists, so the provider has to read the registry when a report is made.
 */
#include <gtest/gtest.h>

#include "Support/TemporaryDirectory.hpp"
#include "Support/WindowRegistryFixtures.hpp"
#include "VindrelApp/Diagnostics/RuntimeDiagnosticsProvider.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"

using namespace vindrel;
using namespace vindrel::test_support;

namespace {

// Answers with fixed values and logs the six window engine queries by name in reads. The snapshot
// and the activity count bypass the log, so they do not appear in the order check.
class FakeRegistry final : public RuntimeDiagnosticsRegistry {
public:
    WindowRegistrySnapshot snapshot;
    std::vector<std::string> reads;

    WindowRegistrySnapshot currentRegistrySnapshot() override { return snapshot; }
    std::int64_t activityEntryCount() override { return 7; }
    std::optional<std::int64_t> windowEngineResolvedSymbolCount() override { return note("symbols", std::int64_t{12}); }
    std::optional<std::int64_t> windowEngineSubscribedWindowCount() override { return note("subscriptions", std::int64_t{4}); }
    std::optional<std::int64_t> windowEngineEventProfileMajorVersion() override { return note("profile", std::optional<std::int64_t>()); }
    bool windowEngineUsesRuntimeEventProbe() override { return note("probe", false); }
    std::optional<Date> windowEngineLastSuccessfulInventoryAt() override { return note("inventory", std::optional<Date>()); }
    std::optional<Date> windowEngineLastEventAt() override { return note("event", std::optional<Date>()); }

private:
    template <class T>
    T note(const char* name, T value) {
        reads.emplace_back(name);
        return value;
    }
};

// One number serves as node ID and native window number, so a test can pick out a window by
// testNode(n) alone.
WindowRegistryWindow window(std::int32_t pid, const std::string& bundle, std::uint64_t node, const std::string& title) {
    WindowRegistryWindow result;
    result.nodeID = testNode(node);
    result.processInstanceID = testProcess(pid, bundle);
    result.nativeWindowNumber = static_cast<std::int64_t>(node);
    result.applicationName = bundle;
    result.title = title;
    result.isOnScreen = true;
    return result;
}

// Member order matters: the provider is built from the repository, the registry and a lambda over
// the tally, so these are declared before it and destroyed after it.
struct RuntimeDiagnosticsProviderTests : ::testing::Test {
    static constexpr std::int32_t ownPid = 500;
    TemporaryDirectory folder;
    AppSettingsRepository repository{SettingsStore(ApplicationPaths(folder / "support")), NotificationCenter::create()};
    std::shared_ptr<FakeRegistry> registry = std::make_shared<FakeRegistry>();
    WindowSwitchFeedbackTally tally;
    // Without the written return type the lambda would return a copy rather than the fixture's own
    // tally.
    RuntimeDiagnosticsProvider provider{repository, registry, ownPid,
                                        HostPlatformDescription{"Debian GNU/Linux", "Debian GNU/Linux 12 (bookworm)", "X11/EWMH"},
                                        [this]() -> const WindowSwitchFeedbackTally& { return tally; }};

    RuntimeDiagnosticsProviderTests() {
        AppSettings settings = repository.current();
        settings.ignoredBundleIdentifiers = {"org.example.ignored"};
        // The lower-case pattern has to hide the title "Secret plans", so matching ignores case.
        settings.ignoredWindowTitlePatterns = {"secret*"};
        repository.save(settings, false);
        registry->snapshot.generation = 9;
        registry->snapshot.nativeWindowIdentityAvailable = true;
        registry->snapshot.windowEngineStatus = WindowEngineStatus::ready();
        // Node 2 falls to the application rule, 3 to the title rule and 4 to the provider's own
        // process ID. That leaves 1 and 5, one with a title and one without.
        registry->snapshot.windows = {
            window(10, "org.example.editor", 1, "Notes"),
            window(11, "org.example.ignored", 2, "Hidden by the application rule"),
            window(10, "org.example.editor", 3, "Secret plans"),
            window(ownPid, "vindrel", 4, "Vindrel Settings"),
            window(12, "org.example.term", 5, ""),
        };
    }
};

}  // namespace

TEST_F(RuntimeDiagnosticsProviderTests, IgnoredApplicationsTitlesAndOwnWindowsAreNotCounted) {
    registry->snapshot.currentFocusedNodeID = testNode(1);
    const auto report = provider.report(FrontmostApplicationInfo{10, "Editor"});
    EXPECT_EQ(report.totalWindows, 2);
    EXPECT_EQ(report.windowsWithTitles, 1);
    EXPECT_EQ(report.windowsWithoutTitles, 1);
    EXPECT_EQ(report.recentWindowCount, 7);
    EXPECT_EQ(report.registryGeneration, 9U);
    EXPECT_EQ(report.nativeWindowIdentityAvailable, true);
    EXPECT_EQ(report.windowEngineResolvedSymbolCount, 12);
    ASSERT_TRUE(report.focusedWindow);
    EXPECT_EQ(report.focusedWindow->title, "Notes");
    // Whole-vector equality fixes the order of the engine queries and that one report makes each
    // of them once.
    EXPECT_EQ(registry->reads, (std::vector<std::string>{"symbols", "subscriptions", "profile", "probe", "inventory", "event"}));
}

TEST_F(RuntimeDiagnosticsProviderTests, AFocusedWindowHiddenByRulesIsUnavailable) {
    // Nodes 2 to 4 are in the snapshot but filtered out; 99 belongs to no window, so a stale focus
    // must give the same empty result.
    for (const std::uint64_t hidden : {2U, 3U, 4U, 99U}) {
        registry->snapshot.currentFocusedNodeID = testNode(hidden);
        EXPECT_FALSE(provider.report(std::nullopt).focusedWindow) << hidden;
    }
}

TEST_F(RuntimeDiagnosticsProviderTests, TheTextIsTheReportThenTheHotkeysThenTheFeedbackWithoutATrailingNewline) {
    const std::string text = provider.diagnosticsText(
        std::nullopt, GlobalHotkeyRuntimeStatus{"Recent Hotkey: registered", "Current App Hotkey: paused"});
    const std::string paths = (folder / "support").string();
    const std::string storage = "\nStorage\nSupport folder: " + paths + "\nSettings file: " + paths +
                                "/config.json\nSearch memory file: " + paths + "/search-memory.json\nWindow activity file: " +
                                paths + "/window-activity.json\n\nHotkeys\n";
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test that leaves the changing timestamp out.
    EXPECT_EQ(text.rfind("Vindrel Diagnostics\nGenerated: ", 0), 0U);
    EXPECT_NE(text.find("\nSystem: Debian GNU/Linux 12 (bookworm)\n"), std::string::npos);
    EXPECT_NE(text.find("\nCurrent App: unavailable\nFocused: unavailable\n"), std::string::npos);
    const auto storageAt = text.find(storage);
    ASSERT_NE(storageAt, std::string::npos) << text;
    std::string tail = "Recent Hotkey: registered\nCurrent App Hotkey: paused\n\nSwitching Feedback Since Launch";
    for (const auto& line : WindowSwitchFeedbackTally{}.lines()) tail += "\n" + line;
    EXPECT_EQ(text.substr(storageAt + storage.size()), tail);
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(tail.find("\nShown to user: 0"), std::string::npos) << "zero totals are still listed";
}
