/*
 * Checks the text that RuntimeStatusFormatter makes from a runtime status report, from single
 * lines up to the tooltip and the full diagnostics. ReportBuilder holds the report's inputs under
 * readable names with empty defaults, so a test sets only what it needs and calls build again
 * after each change. Longer texts are split by linesOf and compared line by line, which also fixes
 * their order. A host description supplies the system name and the terms used for the window
 * server and for window access.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/RuntimeStatusFormatter.hpp"

using namespace vindrel;

namespace {

const HostPlatformDescription host{"Debian GNU/Linux", "Debian GNU/Linux 12 (bookworm)", "X11/EWMH"};

// The fallback title sits in the window's identity, apart from the title itself, so cases can set
// the two independently.
WindowItem focused(std::string application, std::string title, std::string fallback) {
    WindowItem item;
    item.applicationName = std::move(application);
    item.title = std::move(title);
    item.identity.fallbackTitle = std::move(fallback);
    return item;
}

// Field defaults stand for a service that has reported nothing yet. Optional fields left empty are
// what make lines disappear or read "unavailable".
struct ReportBuilder {
    WindowIndexSnapshot snapshot;
    std::int64_t recent = 0;
    std::optional<FrontmostApplicationInfo> application;
    std::optional<WindowItem> window;
    std::optional<std::uint64_t> generation;
    std::optional<bool> nativeIDs;
    std::optional<std::int64_t> symbols, subscriptions, profile;
    bool probed = false;
    std::optional<Date> inventoryAt, eventAt;

    RuntimeStatusReport build() const {
        // The constructor takes these by position, and several neighbours share a type, so a
        // swapped pair would compile and only show up as wrong numbers in the text.
        return RuntimeStatusReport(snapshot, recent, application, window, generation, nativeIDs, symbols,
                                   subscriptions, profile, probed, inventoryAt, eventAt);
    }
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        // For the last line end is npos, so the length is huge and substr cuts it at the end of
        // the text. A trailing newline therefore yields one extra empty line, and an empty text
        // yields a single empty line.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

}  // namespace

TEST(RuntimeStatusFormatterTests, SingleLines) {
    ReportBuilder builder;
    auto report = builder.build();
    EXPECT_EQ(RuntimeStatusFormatter::accessibilityLine(report), "Accessibility: not granted");
    EXPECT_EQ(RuntimeStatusFormatter::windowsLine(report), "Windows: 0 (0 titled, 0 untitled)");
    EXPECT_EQ(RuntimeStatusFormatter::displaysLine(report), "Displays: 0 (0 assigned, 0 unassigned)");
    EXPECT_EQ(RuntimeStatusFormatter::recentLine(report), "Recent: 0 remembered");
    EXPECT_EQ(RuntimeStatusFormatter::currentApplicationLine(report), "Current App: unavailable");
    EXPECT_EQ(RuntimeStatusFormatter::focusedWindowLine(report), "Focused: unavailable");
    EXPECT_EQ(RuntimeStatusFormatter::registryLine(report), std::nullopt);
    EXPECT_EQ(RuntimeStatusFormatter::windowEngineLine(report), "Window Engine: starting");

    builder.snapshot.accessibilityTrusted = true;
    builder.snapshot.windowEngineStatus = WindowEngineStatus::ready();
    builder.recent = 600;
    // The name holds only whitespace, so the line shows the generic "Current App" in its place.
    // That differs from having no application at all, which reads "unavailable" above.
    builder.application = FrontmostApplicationInfo{4, " \n"};
    builder.generation = 12;
    builder.nativeIDs = false;
    report = builder.build();
    EXPECT_EQ(RuntimeStatusFormatter::accessibilityLine(report), "Accessibility: granted");
    EXPECT_EQ(RuntimeStatusFormatter::recentLine(report), "Recent: 600 remembered");
    EXPECT_EQ(RuntimeStatusFormatter::currentApplicationLine(report), "Current App: Current App");
    EXPECT_EQ(RuntimeStatusFormatter::registryLine(report), "Registry: generation 12, native IDs unavailable");
    EXPECT_EQ(RuntimeStatusFormatter::windowEngineLine(report), "Window Engine: ready");
    builder.nativeIDs = true;
    builder.snapshot.windowEngineStatus = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::queryFailed);
    report = builder.build();
    EXPECT_EQ(RuntimeStatusFormatter::registryLine(report), "Registry: generation 12, native IDs available");
    EXPECT_EQ(RuntimeStatusFormatter::windowEngineLine(report), "Window Engine: unavailable (queryFailed)");
    // The native identity flag is still set here, which shows that the flag alone does not produce
    // a registry line.
    builder.generation.reset();
    EXPECT_EQ(RuntimeStatusFormatter::registryLine(builder.build()), std::nullopt);
}

TEST(RuntimeStatusFormatterTests, FocusedWindowLine) {
    struct Case {
        WindowItem window;
        std::string expected;
    };
    // The title is preferred and the fallback is used only when the title is empty. A title equal
    // to the application name is dropped instead of being replaced, so the fourth row shows
    // neither "Mail - Mail" nor "Other". Whitespace does not count as empty, so the last row keeps
    // its separator and blanks.
    const std::vector<Case> cases{
        {focused("Mail", "Inbox", "Old"), "Focused: Mail - Inbox"},
        {focused("Mail", "", "Drafts"), "Focused: Mail - Drafts"},
        {focused("Mail", "", ""), "Focused: Mail"},
        {focused("Mail", "Mail", "Other"), "Focused: Mail"},
        {focused("Mail", "  ", ""), "Focused: Mail -   "},  // shown as stored, blanks and all
    };
    for (const auto& c : cases) {
        ReportBuilder builder;
        builder.window = c.window;
        EXPECT_EQ(RuntimeStatusFormatter::focusedWindowLine(builder.build()), c.expected);
    }
}

TEST(RuntimeStatusFormatterTests, TooltipIsAlwaysSixLines) {
    ReportBuilder bare;
    EXPECT_EQ(RuntimeStatusFormatter::tooltip(bare.build()),
              "Accessibility: not granted\nWindows: 0 (0 titled, 0 untitled)\nDisplays: 0 (0 assigned, 0 unassigned)\n"
              "Recent: 0 remembered\nCurrent App: unavailable\nFocused: unavailable");
    ReportBuilder full;
    full.application = FrontmostApplicationInfo{4, "Mail"};
    full.window = focused("Mail", "Inbox", "");
    full.generation = 1;
    full.nativeIDs = true;
    // The registry inputs are filled in to show that they add nothing: the tooltip leaves out the
    // registry and window engine lines even when their values exist.
    EXPECT_EQ(linesOf(RuntimeStatusFormatter::tooltip(full.build())).size(), 6u);
}

TEST(RuntimeStatusFormatterTests, DiagnosticsTextWithAndWithoutOptionalLines) {
    ReportBuilder builder;
    builder.snapshot.generatedAt = Date{1700000000};
    builder.snapshot.windowEngineStatus = WindowEngineStatus::ready();
    builder.generation = 5;  // without the native-identity flag: no registry line
    builder.symbols = 40;    // without the subscription count: no count line
    // These lines are common to both reports below. The empty string is the blank separator line
    // after the host details, and it has to be there because linesOf keeps empty lines.
    const std::vector<std::string> head{
        "Vindrel Diagnostics",
        "Generated: 2023-11-14T22:13:20Z",
        "System: Debian GNU/Linux 12 (bookworm)",
        "Window backend: X11/EWMH",
        "",
        "Accessibility: not granted",
        "Windows: 0 (0 titled, 0 untitled)",
        "  Minimized: 0",
        "  Hidden apps: 0",
        "  Off-screen: 0",
        "Displays: 0 (0 assigned, 0 unassigned)",
        "Recent: 0 remembered",
        "Current App: unavailable",
        "Focused: unavailable",
    };
    auto expected = head;
    expected.push_back("Window Engine: ready");
    // Passing no paths leaves out the whole storage section, including its blank line and heading.
    EXPECT_EQ(linesOf(RuntimeStatusFormatter::diagnosticsText(builder.build(), std::nullopt, host)), expected);

    builder.nativeIDs = true;
    builder.subscriptions = 7;
    builder.profile = 14;
    builder.probed = true;
    // The fraction is cut off, not rounded: 1700000001.9 prints as second 21, while the event at
    // 1700000002 prints as second 22.
    builder.inventoryAt = Date{1700000001.9};
    builder.eventAt = Date{1700000002};
    const ApplicationPaths paths(std::filesystem::path("/home/ada/.local/share/vindrel"));
    expected = head;
    // Each added value brings its own line, and the registry line comes before the window engine
    // line although it was missing from the first report. All storage lines derive from the single
    // support folder given above.
    for (std::string line : {"Registry: generation 5, native IDs available", "Window Engine: ready",
                             "WindowServer: 40 symbols, 7 subscriptions",
                             "WindowServer events: Debian GNU/Linux 14 profile (runtime-probed)",
                             "WindowServer inventory: 2023-11-14T22:13:21Z", "WindowServer event: 2023-11-14T22:13:22Z",
                             "", "Storage", "Support folder: /home/ada/.local/share/vindrel",
                             "Settings file: /home/ada/.local/share/vindrel/config.json",
                             "Search memory file: /home/ada/.local/share/vindrel/search-memory.json",
                             "Window activity file: /home/ada/.local/share/vindrel/window-activity.json"})
        expected.push_back(line);
    const auto text = RuntimeStatusFormatter::diagnosticsText(builder.build(), paths, host);
    EXPECT_EQ(linesOf(text), expected);
    EXPECT_NE(text.back(), '\n');

    // Only the origin of the event profile changes, from "runtime-probed" to "built-in"; the
    // profile number stays 14.
    builder.probed = false;
    EXPECT_NE(RuntimeStatusFormatter::diagnosticsText(builder.build(), std::nullopt, host)
                  .find("WindowServer events: Debian GNU/Linux 14 profile (built-in)"),
              std::string::npos);
}

// The host names the component that serves windows and the access the registry needs.
TEST(RuntimeStatusFormatterTests, DiagnosticsAndTooltipStateTheHostsOwnTerms) {
    // Works on a copy, since the shared host keeps the default terms that the other tests expect.
    HostPlatformDescription x11 = host;
    x11.windowServerName = "X server";
    x11.windowAccess.statusName = "Window Manager";
    x11.windowAccess.availableState = "found";
    x11.windowAccess.unavailableState = "not found";
    ReportBuilder builder;
    builder.snapshot.windowEngineStatus = WindowEngineStatus::ready();
    builder.symbols = 17;
    builder.subscriptions = 3;
    builder.profile = 12;
    builder.eventAt = Date{1700000002};
    const auto lines = linesOf(RuntimeStatusFormatter::diagnosticsText(builder.build(), std::nullopt, x11));
    // Only the lines that carry the host's terms are looked up, wherever they stand. The 12 in the
    // events line is the profile set on the builder, not the system version. No inventory time is
    // set, so no such line is expected.
    for (const std::string line : {"Window Manager: not found", "X server: 17 symbols, 3 subscriptions",
                                   "X server events: Debian GNU/Linux 12 profile (built-in)",
                                   "X server event: 2023-11-14T22:13:22Z"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    // Searches every line for the default term, so a line that ignores the host's server name is
    // caught even if it is not listed above.
    for (const auto& line : lines) EXPECT_EQ(line.find("WindowServer"), std::string::npos) << line;
    // The tooltip takes the access terms as a separate argument. Left out, as in the six-line
    // test, the first line reads "Accessibility: not granted".
    EXPECT_EQ(linesOf(RuntimeStatusFormatter::tooltip(builder.build(), x11.windowAccess)).front(), "Window Manager: not found");
}
