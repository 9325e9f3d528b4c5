/*
 * Exercises the decision about what an empty window list shows: symbol, title, detail and an
 * optional action. Cases are built with a short helper, bundled into one input value and unpacked
 * into the resolver's long argument list by a second helper, which also supplies a fixed host
 * description. The first test fixes which rule wins when several apply, the second the wording
 * when a query finds nothing, and the third the button titles and the accessibility flag.
 */
#include <gtest/gtest.h>

#include "VindrelCore/Presentation/WindowListEmptyStateResolver.hpp"

using namespace vindrel;
using Context = WindowListEmptyStateContext;
using Action = WindowListEmptyStateAction;

namespace {

// Fixed here so that expected texts do not depend on the machine running the tests. The last
// string shows up in the message for a starting engine, "connecting to the X11/EWMH window
// service"; the system names appear in none of the expected texts.
const HostPlatformDescription host{"Debian GNU/Linux", "Debian GNU/Linux 12 (bookworm)", "X11/EWMH"};

// Bundles the arguments of one decision so a table row can hold them as a single value. The helper
// below fills it by position, so reordering the members means changing that helper too.
struct Input {
    Context context = Context::search();
    std::string query;
    // A total of 0 selects the "no windows at all" rules, whatever the other counts say. A scoped
    // count of 0 with a positive total means that windows exist, but not in this context. The
    // count for other desktops then matters only for the recent and current application contexts.
    std::int64_t total = 5, scoped = 3, otherDesktops = 0;
    // A positive value on the current display leads to the hint about matches on other displays.
    // No value means that no such count is given, and the decision goes on without the hint.
    std::optional<std::int64_t> matching;
    bool trusted = true;
    WindowEngineStatus engine = WindowEngineStatus::ready();
};

// The three counts are neighbours of the same type, so swapping two of them would still compile
// and only show up as wrong results. Keeping the call in one place confines that risk.
WindowListEmptyStateContent resolve(const Input& in) {
    return WindowListEmptyStateResolver::content(in.context, in.query, in.total, in.scoped, in.otherDesktops,
                                                 in.matching, in.trusted, in.engine, host);
}

// The context, query and counts have no defaults, so each row has to state them. The rest defaults
// to the ordinary situation: no match count, trusted, engine ready.
Input with(Context context, std::string query, std::int64_t total, std::int64_t scoped, std::int64_t other,
           std::optional<std::int64_t> matching = std::nullopt, bool trusted = true,
           WindowEngineStatus engine = WindowEngineStatus::ready()) {
    // Aggregate initialization goes by position, so this list must keep the member order of the
    // struct.
    return {std::move(context), std::move(query), total, scoped, other, matching, trusted, std::move(engine)};
}

}  // namespace

// The rows follow the order of the decision. Engine state comes first, then a total of 0, where
// trust picks between asking for permission and asking for a window. After that come matches
// hidden on other displays, a non-blank query without results, and finally an empty scope, whose
// wording depends on the context.
TEST(WindowListEmptyStateResolverTests, PrecedenceOfTheContentRules) {
    const auto unavailable = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::queryFailed);
    const std::string noWindowsList = "Open an app window and refresh the list.";
    const std::string noWindowsSidebar = "Open an app window and refresh the sidebar.";
    const std::string recentDetail = "Recent windows will appear after activation.";
    // Starts with a space because it is appended directly to a finished sentence.
    const std::string desktopsTail = " To include them, choose All Desktops in Settings > Shortcuts.";
    struct Case {
        std::string name;
        Input input;
        WindowListEmptyStateContent expected;
    };
    // Rows for early rules carry input that would also satisfy later ones, which is what proves
    // the order. The first has no windows, no trust, 4 windows on other desktops and 2 matches,
    // yet reports only the starting engine. Singular and plural are separate rows because the verb
    // changes along with the noun: "1 matching window is" against "3 matching windows are". A
    // query of three spaces counts as no query, so that row gets the recent windows text although
    // 3 windows are in scope.
    const std::vector<Case> cases{
        {"starting beats everything",
         with(Context::recent(), "mail", 0, 0, 4, 2, false, WindowEngineStatus::starting()),
         {"arrow.trianglehead.2.clockwise.rotate.90", "Checking Window Access",
          "Vindrel is connecting to the X11/EWMH window service.", std::nullopt}},
        {"unavailable beats everything", with(Context::sidebar(), "", 0, 0, 0, std::nullopt, false, unavailable),
         {"exclamationmark.triangle", "Can't Read Windows",
          "Vindrel couldn't get the window list. Try again, or contact support if it keeps happening.",
          Action::retryWindowEngine}},
        {"no windows, untrusted", with(Context::search(), "x", 0, 0, 0, std::nullopt, false),
         {"lock.shield", "Enable Accessibility",
          "Allow Vindrel to read window titles and switch between app windows.", Action::openAccessibilitySettings}},
        {"no windows, trusted, list", with(Context::recent(), "x", 0, 0, 3),
         {"macwindow", "No Windows Found", noWindowsList, std::nullopt}},
        {"no windows, trusted, sidebar", with(Context::sidebar(), "", 0, 0, 0),
         {"macwindow", "No Windows Found", noWindowsSidebar, std::nullopt}},
        {"no windows, trusted, current display", with(Context::sidebarCurrentDisplay(), "", 0, 0, 0),
         {"macwindow", "No Windows Found", noWindowsSidebar, std::nullopt}},
        {"hidden matches, singular", with(Context::sidebarCurrentDisplay(), "mail", 4, 0, 0, 1),
         {"rectangle.on.rectangle", "Matches on Other Displays",
          "1 matching window is outside the current display. Show all displays to include them.",
          Action::showAllDisplays}},
        {"hidden matches, plural", with(Context::sidebarCurrentDisplay(), "mail", 4, 2, 0, 3),
         {"rectangle.on.rectangle", "Matches on Other Displays",
          "3 matching windows are outside the current display. Show all displays to include them.",
          Action::showAllDisplays}},
        {"blank query is empty", with(Context::search(), "   ", 4, 3, 0),
         {"clock.arrow.circlepath", "No Recent Windows", recentDetail, std::nullopt}},
        {"no match, search", with(Context::search(), " mail ", 4, 3, 0),
         {"magnifyingglass", "No Matching Windows", "No result for \"mail\".", Action::clearQuery}},
        {"no match, current display with windows in scope",
         with(Context::sidebarCurrentDisplay(), "mail", 4, 2, 0, 0),
         {"magnifyingglass", "No Matching Windows", "No result for \"mail\" on the current display.",
          Action::clearQuery}},
        {"no match, current display, nothing in scope", with(Context::sidebarCurrentDisplay(), "mail", 4, 0, 0),
         {"rectangle.on.rectangle", "No Current Display Windows",
          "This display has no available windows. Change the Sidebar display setting to see windows elsewhere.",
          Action::showAllDisplays}},
        {"search ignores other desktops", with(Context::search(), "", 4, 0, 5),
         {"macwindow", "No Windows Found", noWindowsList, std::nullopt}},
        {"sidebar empty scope", with(Context::sidebar(), "", 4, 0, 2),
         {"macwindow", "No Windows Found", noWindowsSidebar, std::nullopt}},
        {"recent, nothing elsewhere", with(Context::recent(), "", 4, 0, 0),
         {"clock.arrow.circlepath", "No Recent Windows", recentDetail, std::nullopt}},
        {"recent, one on other desktops", with(Context::recent(), "", 4, 0, 1),
         {"rectangle.split.3x1", "No Windows on This Desktop", "1 window is on other Desktops." + desktopsTail,
          std::nullopt}},
        {"recent, two on other desktops", with(Context::recent(), "", 4, 0, 2),
         {"rectangle.split.3x1", "No Windows on This Desktop", "2 windows are on other Desktops." + desktopsTail,
          std::nullopt}},
        {"current app unavailable", with(Context::currentApplicationUnavailable(), "", 4, 0, 3),
         {"macwindow", "Current App Unavailable", "Switch to another app and try again.", Action::showRecentWindows}},
        {"current app blank name", with(Context::currentApplication("  "), "", 4, 0, 0),
         {"macwindow", "No Current App Windows",
          "The current app has no available windows. Use Recent Windows to switch across apps.",
          Action::showRecentWindows}},
        {"current app, one elsewhere", with(Context::currentApplication(" Mail "), "", 4, 0, 1),
         {"rectangle.split.3x1", "No Windows on This Desktop", "Mail has 1 window on other Desktops." + desktopsTail,
          std::nullopt}},
        {"current app, two elsewhere", with(Context::currentApplication("Mail"), "", 4, 0, 2),
         {"rectangle.split.3x1", "No Windows on This Desktop", "Mail has 2 windows on other Desktops." + desktopsTail,
          std::nullopt}},
    };
    // The row name is streamed so that a failure points at the rule concerned, not only at two
    // differing values.
    for (const auto& c : cases) EXPECT_EQ(resolve(c.input), c.expected) << c.name;
}

// Each context adds its own ending to the sentence, and missing trust appends the suffix. The
// unavailable current application is the exception: it is untrusted here but gets no suffix. A
// blank application name is replaced by "The current app", with its capital letter even in
// mid-sentence.
TEST(WindowListEmptyStateResolverTests, NoMatchDetailPerContextAndTrust) {
    struct Case {
        Context context;
        bool trusted;
        std::string expected;
    };
    const std::string suffix = " Enable Accessibility to include window titles.";
    const std::vector<Case> cases{
        {Context::search(), true, "No result for \"mail\"."},
        {Context::sidebar(), false, "No result for \"mail\"." + suffix},
        {Context::sidebarCurrentDisplay(), false, "No result for \"mail\" on the current display." + suffix},
        {Context::recent(), false, "No result for \"mail\" in recent windows." + suffix},
        {Context::currentApplication(" Notes "), true, "No result for \"mail\" in Notes."},
        {Context::currentApplication(""), false, "No result for \"mail\" in The current app." + suffix},
        {Context::currentApplicationUnavailable(), false, "Current app is unavailable for \"mail\"."},
    };
    for (const auto& c : cases) {
        // The query goes in with a newline, spaces and a tab around it, so this function has to
        // trim by itself and cannot rely on its caller.
        EXPECT_EQ(WindowListEmptyStateResolver::noMatchDetail(c.context, "\n mail \t", c.trusted), c.expected);
        // The same detail comes out of the full decision for a list that has windows in scope.
        const auto content = resolve(with(c.context, " mail ", 4, 3, 0, std::nullopt, c.trusted));
        EXPECT_EQ(content.detail, c.expected);
        // Clearing the query is offered in each of these contexts, even for the unavailable
        // current application, which offers recent windows instead when the query is empty.
        EXPECT_EQ(content.action, Action::clearQuery);
    }
}

// The context changes the title only for clearing the query: search says "Clear Search", while
// recent and sidebar say "Clear Filter". The remaining actions are checked with one context each.
TEST(WindowListEmptyStateResolverTests, ActionTitlesAndAccessibilityFlag) {
    using R = std::optional<std::string>;
    EXPECT_EQ(WindowListEmptyStateResolver::actionTitle(Action::clearQuery, Context::search()), R("Clear Search"));
    EXPECT_EQ(WindowListEmptyStateResolver::actionTitle(Action::clearQuery, Context::recent()), R("Clear Filter"));
    EXPECT_EQ(WindowListEmptyStateResolver::actionTitle(Action::clearQuery, Context::sidebar()), R("Clear Filter"));
    EXPECT_EQ(WindowListEmptyStateResolver::actionTitle(Action::openAccessibilitySettings, Context::search()),
              R("Open Accessibility Settings"));
    EXPECT_EQ(WindowListEmptyStateResolver::actionTitle(Action::showAllDisplays, Context::sidebar()),
              R("Show All Displays"));
    EXPECT_EQ(WindowListEmptyStateResolver::actionTitle(Action::showRecentWindows, Context::search()),
              R("Show Recent Windows"));
    EXPECT_EQ(WindowListEmptyStateResolver::actionTitle(Action::retryWindowEngine, Context::search()), R("Try Again"));
    // Without an action there is no title either, so the result is an empty optional, not an empty
    // string.
    EXPECT_EQ(WindowListEmptyStateResolver::actionTitle(std::nullopt, Context::search()), std::nullopt);

    // With no windows and no trust, the content carries the action that opens the Accessibility
    // settings, which sets the flag.
    EXPECT_TRUE(resolve(with(Context::search(), "", 0, 0, 0, std::nullopt, false)).showsAccessibilityAction());
    // Missing trust alone is not enough: 3 windows exist here, so the query "q" leads to the
    // no-match content, whose action is clearing the query.
    EXPECT_FALSE(resolve(with(Context::search(), "q", 3, 3, 0, std::nullopt, false)).showsAccessibilityAction());
}
