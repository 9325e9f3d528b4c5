/*
 * Checks the steps that turn raw process and window records into the list to be shown: reducing
 * application records to one per process, deciding which applications count, keeping the windows
 * that match them, and narrowing the result to a scope. app and window build matching records,
 * where bundle, pid and launch date link a window to its application. Order matters in the
 * expected values, since these filters have to keep the order of their input.
 */
#include <gtest/gtest.h>

#include "Support/WindowItemTitles.hpp"

#include "VindrelCore/Domain/Windowing/WindowItemScope.hpp"
#include "VindrelCore/Domain/Windowing/WindowListProjection.hpp"

using namespace vindrel;
using test_support::titles;

namespace {

ApplicationRecord app(std::string bundle, std::int32_t pid, std::optional<double> launch, bool regular = true,
                      std::string name = "App") {
    std::optional<Date> launchDate;
    if (launch) launchDate = Date{*launch};
    return ApplicationRecord{std::move(bundle), pid, std::move(name), false, regular, launchDate};
}

WindowItem window(std::string bundle, std::int32_t pid, std::optional<double> launch = std::nullopt,
                  std::string title = "w") {
    WindowItem item;
    item.identity.bundleIdentifier = bundle;
    item.identity.processIdentifier = pid;
    // Without a launch date the window carries no process instance, so just bundle and pid are
    // left to match it by.
    if (launch) item.identity.processInstanceID = ProcessInstanceID(bundle, pid, Date{*launch});
    item.title = std::move(title);
    // Reads item.title and not the parameter, which was moved from on the line before.
    item.identity.fallbackTitle = item.title;
    return item;
}

}  // namespace

TEST(WindowListProjectionTests, CurrentApplicationsKeepOneRecordPerProcess) {
    using WindowListProjection::currentApplications;
    struct Case {
        const char* name;
        std::vector<ApplicationRecord> input;
        std::vector<ApplicationRecord> expected;
    };
    const auto older = app("com.example.A", 1, 10);
    const auto newer = app("com.example.A", 1, 20, true, "Newer");
    const auto regular = app("com.example.B", 2, 5);
    const auto accessory = app("com.example.B", 2, 5, false);
    const auto clash = app("com.example.C", 2, 5);
    const auto undated = app("com.example.D", 3, std::nullopt);
    const auto undatedTwin = app("com.example.D", 3, std::nullopt, true, "Twin");
    // Records compete when they share a pid. The later launch wins, and an absent date loses even
    // to -1e9. On equal dates a non-regular record is preferred, then the first one; but if the
    // bundles differ, as with B and C on pid 2, neither is kept, as nothing tells which one owns
    // the process.
    const std::vector<Case> cases{
        {"newest launch wins", {older, newer}, {newer}},
        {"same launch: the non-regular record", {regular, accessory}, {accessory}},
        {"same launch, other bundle: none for that pid", {regular, clash, older}, {older}},
        {"duplicate record once", {older, older}, {older}},
        {"absent dates are equal; all regular: the first", {undated, undatedTwin}, {undated}},
        {"absent date is older than any", {undated, app("com.example.D", 3, -1e9)}, {app("com.example.D", 3, -1e9)}},
        {"input order across processes", {undated, newer, regular}, {undated, newer, regular}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(currentApplications(c.input), c.expected) << c.name;
}

TEST(WindowListProjectionTests, IncludesOnlyRegularApplicationsButTheScriptingHelper) {
    using WindowListProjection::includesApplication;
    EXPECT_TRUE(includesApplication(app("com.example.A", 1, 1)));
    EXPECT_FALSE(includesApplication(app("com.example.A", 1, 1, false)));
    // These records are regular, so the bundle alone excludes them, whatever its letter case. The
    // longer name below still passes, which shows that the whole identifier is compared and not a
    // prefix.
    for (const char* bundle : {"com.apple.systemevents", "COM.APPLE.SYSTEMEVENTS", "com.Apple.SystemEvents"})
        EXPECT_FALSE(includesApplication(app(bundle, 1, 1))) << bundle;
    EXPECT_TRUE(includesApplication(app("com.apple.systemevents2", 1, 1)));
}

TEST(WindowListProjectionTests, PresentedWindowsFollowTheirCurrentApplication) {
    using WindowListProjection::presentedWindows;
    const std::vector<WindowItem> windows{
        window("com.example.A", 1, 10, "a-same-launch"),
        window("com.example.A", 1, 11, "a-other-launch"),
        window("com.example.A", 1, std::nullopt, "a-no-instance"),
        window("com.Apple.SystemEvents", 4, std::nullopt, "system-events"),
        window("com.example.Other", 1, 10, "bundle-mismatch"),
        window("com.example.B", 2, 5, "b-accessory"),
        window("com.example.C", 3, 5, "c-no-record"),
        window("com.example.D", 5, 5, "d-undated-record"),
    };
    const std::vector<ApplicationRecord> applications{app("com.example.A", 1, 10), app("com.example.B", 2, 5, false),
                                                      app("com.apple.systemevents", 4, 1),
                                                      app("com.example.D", 5, std::nullopt)};
    // A launch date rules a window out only if both sides have one and they differ: a-other-launch
    // has 11 against 10 and goes, while a-no-instance and d-undated-record lack a date on one side
    // and stay. The rest fall to a foreign bundle on pid 1, a non-regular application, a missing
    // record or the excluded helper.
    EXPECT_EQ(titles(presentedWindows(windows, applications)),
              (std::vector<std::string>{"a-same-launch", "a-no-instance", "d-undated-record"}));
    // An empty application list means that nothing is known about processes, so windows are not
    // matched against it; otherwise the whole list would vanish. The scripting helper is still
    // left out.
    EXPECT_EQ(titles(presentedWindows(windows, {})),
              (std::vector<std::string>{"a-same-launch", "a-other-launch", "a-no-instance", "bundle-mismatch", "b-accessory",
                                        "c-no-record", "d-undated-record"}));
    // A list given up gives the same windows, moved.
    std::vector<WindowItem> given = windows;
    // given is a separate copy, so moving from it leaves windows intact for the second call.
    EXPECT_EQ(presentedWindows(std::move(given), applications), presentedWindows(windows, applications));
}

TEST(WindowListProjectionTests, ScopesAdmitTheirWindowsInOrder) {
    using namespace window_item_scope;
    std::vector<WindowItem> windows{window("a", 1, std::nullopt, "p1-d5"), window("a", 1, std::nullopt, "p1-none"),
                                    window("b", 2, std::nullopt, "p2-d5"), window("b", 2, std::nullopt, "p2-d6")};
    // windows[1] keeps no display. It therefore belongs to no display scope, but is still found by
    // its process and by AllWindows.
    windows[0].display = DisplayInfo{5, WindowFrame{}, true};
    windows[2].display = DisplayInfo{5, WindowFrame{}, true};
    windows[3].display = DisplayInfo{6, WindowFrame{}, false};
    struct Case {
        WindowItemScope scope;
        std::vector<std::string> expected;
    };
    // Both parts of a combined scope must hold for the same window: process 1 and display 6 both
    // occur in the list, yet never together, so that case is empty.
    const std::vector<Case> cases{
        {ProcessIdentifier{1}, {"p1-d5", "p1-none"}},
        {Display{5}, {"p1-d5", "p2-d5"}},
        {ProcessIdentifierOnDisplay{2, 5}, {"p2-d5"}},
        {ProcessIdentifierOnDisplay{1, 6}, {}},
        {AllWindows{}, {"p1-d5", "p1-none", "p2-d5", "p2-d6"}},
        {Empty{}, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(titles(WindowItemScopeFilter::items(windows, cases[i].scope)), cases[i].expected) << "case " << i;
    EXPECT_EQ(WindowItemScope(ProcessIdentifierOnDisplay{1, 2}), WindowItemScope(ProcessIdentifierOnDisplay{1, 2}));
    // The same number in two kinds of scope must not compare equal.
    EXPECT_NE(WindowItemScope(ProcessIdentifier{1}), WindowItemScope(Display{1}));
}
