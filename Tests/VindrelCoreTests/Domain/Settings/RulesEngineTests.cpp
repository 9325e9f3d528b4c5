/*
 * Tests how RulesEngine decides which windows stay visible. filter combines three rules: excluded
 * process ids with a list of allowed titles, ignored bundle identifiers, and ignored title
 * patterns; a window has to pass all of them, and the survivors keep their order. apply runs the
 * user's rules over a whole snapshot and replaces only its window list. The helpers build small
 * windows and settings, and most results are compared as lists of titles.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Domain/Settings/RulesEngine.hpp"

using namespace vindrel;

namespace {

// Fills only the fields these rules look at; the rest of the WindowItem keeps its default values.
// The strings are taken by value and moved into the item.
WindowItem window(std::string bundleIdentifier, std::int32_t pid, std::string title, std::string fallbackTitle = {}) {
    WindowItem item;
    item.identity.bundleIdentifier = std::move(bundleIdentifier);
    item.identity.processIdentifier = pid;
    item.identity.fallbackTitle = std::move(fallbackTitle);
    item.title = std::move(title);
    return item;
}

// Starts from default settings, so the two ignore lists are the only source of differences between
// cases.
AppSettings rules(std::vector<std::string> bundleIdentifiers, std::vector<std::string> patterns) {
    AppSettings settings;
    settings.ignoredBundleIdentifiers = std::move(bundleIdentifiers);
    settings.ignoredWindowTitlePatterns = std::move(patterns);
    return settings;
}

// A window without a title appears as its fallback title in parentheses, so "(Settings)" in an
// expected list can be told apart from a window really titled "Settings".
std::vector<std::string> titlesOf(const std::vector<WindowItem>& windows) {
    std::vector<std::string> titles;
    for (const auto& item : windows) titles.push_back(item.title.empty() ? "(" + item.identity.fallbackTitle + ")" : item.title);
    return titles;
}

const std::string flag = "\U0001F1EF\U0001F1F5";

}  // namespace

TEST(RulesEngineTests, ExcludedProcessesKeepOnlyExactlyAllowedTitles) {
    const std::vector<WindowItem> windows = {
        window("app.vindrel", 42, "Settings"),
        window("app.vindrel", 42, "settings"),       // differs in case: dropped
        window("app.vindrel", 42, "Settings "),      // not trimmed: dropped
        window("app.vindrel", 42, "", "Settings"),   // judged by its fallback title
        window("app.vindrel", 42, "Switcher"),
        window("com.example.mail", 7, "Settings"),   // another process: kept
    };
    // Of the five windows of process 42, the exact "Settings" and the untitled one with that
    // fallback remain; the third entry belongs to process 7, which the allowed titles do not
    // concern.
    EXPECT_EQ(titlesOf(RulesEngine::filter(windows, rules({}, {}), {42}, {"Settings"})),
              (std::vector<std::string>{"Settings", "(Settings)", "Settings"}));
    // No allowed titles: every window of the process goes; no excluded processes: all stay.
    EXPECT_EQ(RulesEngine::filter(windows, rules({}, {}), {42}, {}).size(), 1u);
    EXPECT_EQ(RulesEngine::filter(windows, rules({}, {}), {}, {"Settings"}), windows);
    // An allowed window still meets the user's rules.
    EXPECT_EQ(titlesOf(RulesEngine::filter(windows, rules({"app.vindrel"}, {}), {42}, {"Settings"})),
              (std::vector<std::string>{"Settings"}));
    // The pattern "sett" is found inside the folded "settings", also in the fallback title and in
    // the window of process 7, so nothing is left.
    EXPECT_EQ(titlesOf(RulesEngine::filter(windows, rules({}, {"sett"}), {42}, {"Settings"})), std::vector<std::string>{});
}

TEST(RulesEngineTests, IgnoredApplicationsCompareIdentifiersExactly) {
    // The first two identifiers differ only in the case of one letter, so a case-insensitive
    // comparison would drop both.
    const std::vector<WindowItem> windows = {window("com.example.app", 1, "Lower"), window("com.example.App", 2, "Upper"),
                                             window("", 3, "No identifier")};
    EXPECT_EQ(titlesOf(RulesEngine::filter(windows, rules({"com.example.App"}, {}))),
              (std::vector<std::string>{"Lower", "No identifier"}));
    // The trailing space is part of the rule, so it equals none of the identifiers and drops
    // nothing.
    EXPECT_EQ(titlesOf(RulesEngine::filter(windows, rules({"com.example.app "}, {}))),
              (std::vector<std::string>{"Lower", "Upper", "No identifier"}));
}

TEST(RulesEngineTests, TitlePatternsMatchFoldedTitles) {
    struct Case {
        std::vector<std::string> patterns;
        WindowItem item;
        bool dropped;
    };
    // Titles are folded like the patterns, so case, accents and full-width letters make no
    // difference. "flag ?" covers the whole of "Flag " plus one flag, because the flag's two code
    // points count as a single character. An empty title is replaced by the fallback before
    // matching, and if both are empty even "*" drops nothing.
    const std::vector<Case> cases = {
        {{"CAF\u00c9"}, window("a", 1, "Caf\u00e9 menu"), true},
        {{"\uff4e\uff4f\uff54\uff45\uff53"}, window("a", 1, "Meeting NOTES"), true},  // full-width "notes"
        {{"*terminal*"}, window("a", 1, "zsh \u2014 Terminal"), true},
        {{"term?nal"}, window("a", 1, "my terminal"), false},
        {{"?"}, window("a", 1, flag), true},
        {{"?"}, window("a", 1, "ab"), false},
        {{"flag ?"}, window("a", 1, "Flag " + flag), true},
        {{"*"}, window("a", 1, "   "), false},         // folds to nothing
        {{"*"}, window("a", 1, "", ""), false},
        {{"*"}, window("a", 1, "", "Remembered"), true},
        {{"private"}, window("a", 1, "", "My Private Tab"), true},  // the fallback title stands in
        {{" ", "\t\n"}, window("a", 1, "Anything"), false},
        {{"nothing", "report"}, window("a", 1, "Quarterly Report"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.title + " / " + c.item.identity.fallbackTitle);
        // With a single window in, an empty result means that window was dropped.
        EXPECT_EQ(RulesEngine::filter({c.item}, rules({}, c.patterns)).empty(), c.dropped);
    }
}

TEST(RulesEngineTests, ApplyFiltersOnlyTheWindowsOfASnapshot) {
    WindowIndexSnapshot snapshot;
    // The fields around the window list get values of their own, so the full comparison at the end
    // would reveal one that apply reset or lost.
    snapshot.generatedAt = Date(1'700'000'000);
    snapshot.accessibilityTrusted = true;
    snapshot.windowEngineStatus = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::queryFailed);
    snapshot.currentSpaceIDs = {3};
    ApplicationRecord ignoredApp;
    ignoredApp.bundleIdentifier = "com.example.hidden";
    ignoredApp.processIdentifier = 9;
    // The record of the ignored application has to stay in the snapshot: the rule hides its
    // windows, not the application entry.
    snapshot.applications = {ignoredApp};
    snapshot.windows = {window("com.example.a", 1, "One"), window("com.example.hidden", 9, "Two"),
                        window("com.example.a", 1, "Three"), window("com.example.b", 2, "Secret four")};

    // "Two" falls to the bundle identifier and "Secret four" to the pattern, while the remaining
    // windows keep their relative order.
    const auto filtered = RulesEngine::apply(snapshot, rules({"com.example.hidden"}, {"secret"}));
    EXPECT_EQ(titlesOf(filtered.windows), (std::vector<std::string>{"One", "Three"}));
    WindowIndexSnapshot expected = snapshot;
    expected.windows = {snapshot.windows[0], snapshot.windows[2]};
    EXPECT_EQ(filtered, expected);
}
