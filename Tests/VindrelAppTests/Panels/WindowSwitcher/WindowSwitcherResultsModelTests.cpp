/*
 * Checks how the results model turns a window snapshot into the rows of the switcher. apply()
 * hands it the settings, the snapshot and the search memory, and updateResults() then builds the
 * list for a query, a mode, a scope and a current window. Blank queries and recent modes list by
 * recency, while a search with text is ranked by the engine. During a session the first update
 * with a ready snapshot freezes which windows are listed and in what order, until the session ends
 * or the engine stops being ready. The last tests compare reused search data with a fresh search.
 */
#include <gtest/gtest.h>

#include <map>

#include "Support/RandomSearchInputs.hpp"
#include "Support/SwitcherFixtures.hpp"
#include "Support/WindowRegistryFixtures.hpp"

#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelCore/Support/Clock.hpp"
#include "VindrelCore/Support/Text.hpp"

using namespace vindrel;
using test_support::readySnapshot;
using test_support::switcherWindow;

namespace {

using Scope = RecentPanelScope;
using Strings = std::vector<std::string>;

// The search memory is empty, so earlier choices cannot influence a ranking. The desktop scope
// travels in the settings, which means that changing it takes another apply().
SearchWindowDataInput input(WindowIndexSnapshot snapshot,
                            SwitcherDesktopScope desktopScope = SwitcherDesktopScope::currentDesktop) {
    AppSettings settings = AppSettings::defaults();
    settings.switcherDesktopScope = desktopScope;
    return {settings, std::move(snapshot), SearchMemory::empty()};
}

// Works on its own copy and changes the status alone. The windows stay in the snapshot, so an
// empty list can be blamed on the status.
WindowIndexSnapshot notReady(WindowIndexSnapshot snapshot) {
    snapshot.windowEngineStatus = WindowEngineStatus::starting();
    return snapshot;
}

Strings resultTitles(const WindowSwitcherResultsModel& model) {
    Strings result;
    for (const SearchResult& r : model.results()) result.push_back(r.item.title);
    return result;
}

Strings itemTitles(const std::vector<WindowItem>& items) {
    Strings result;
    for (const WindowItem& item : items) result.push_back(item.title);
    return result;
}

// A recent list over every window, as the recent-windows shortcut opens it.
void listRecent(WindowSwitcherResultsModel& model, const std::optional<WindowIdentity>& current = std::nullopt) {
    // The scope goes in twice: inside the mode, which the model reports back, and as the argument
    // that filters the windows.
    model.updateResults("", WindowSwitcherMode::recent(Scope::allWindows(std::nullopt)), Scope::allWindows(std::nullopt),
                        current, std::nullopt);
}

void search(WindowSwitcherResultsModel& model, std::string_view query) {
    // Passes no scope, so windows on other desktops can be found as well.
    model.updateResults(query, WindowSwitcherMode::search(), std::nullopt, std::nullopt, std::nullopt);
}

// Windows "Alpha" (most recent), "Beta", "Gamma".
std::vector<WindowItem> threeWindows() {
    // The order in the snapshot, Beta, Alpha, Gamma, differs on purpose from the recency order
    // given by the sequences 2, 3, 1, so a test can tell which of the two a list follows. Index 0
    // is Beta and index 2 is Gamma.
    return {switcherWindow(2, "Beta", 2), switcherWindow(1, "Alpha", 3), switcherWindow(3, "Gamma", 1)};
}

}  // namespace

TEST(WindowSwitcherResultsModelTests, StartsEmptyAndReadyAndANotReadyEngineListsNothing) {
    // A clock that moves only by hand lets the creation time be compared exactly.
    ManualClock clock;
    WindowSwitcherResultsModel model(clock);
    EXPECT_EQ(model.snapshot().generatedAt, clock.date());
    EXPECT_TRUE(model.snapshot().windowEngineStatus.isReady());
    EXPECT_FALSE(model.snapshot().accessibilityTrusted);
    EXPECT_EQ(model.resultsMode(), WindowSwitcherMode::search());

    // The snapshot holds three windows, yet lists, searches, items and the count for other
    // desktops all report nothing until the engine is ready.
    model.apply(input(notReady(readySnapshot(threeWindows()))));
    listRecent(model);
    EXPECT_TRUE(model.results().empty());
    search(model, "Alpha");
    EXPECT_TRUE(model.results().empty());
    EXPECT_TRUE(model.items(std::nullopt).empty());
    EXPECT_EQ(model.otherDesktopItemCount(Scope::allWindows(std::nullopt)), 0);
}

TEST(WindowSwitcherResultsModelTests, RecencyPathScoresCountDownWithoutHighlightsAndPutsTheCurrentWindowFirst) {
    WindowSwitcherResultsModel model;
    model.apply(input(readySnapshot(threeWindows())));
    // U+2003 is an em space, so blank covers Unicode white space and not just the ASCII kind.
    // These queries run in search mode and still take the recency path.
    for (const char* blank : {"", "   ", " \n\t", "\u2003"}) {
        search(model, blank);
        EXPECT_EQ(resultTitles(model), (Strings{"Alpha", "Beta", "Gamma"})) << blank;
    }
    ASSERT_EQ(model.results().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const SearchResult& result = model.results()[i];
        // With three windows the rows score 3, 2 and 1, so sorting by score gives the listed
        // order.
        EXPECT_EQ(result.score, 3.0 - static_cast<double>(i));
        EXPECT_EQ(result.matchedField, SearchMatchedField::applicationName);
        EXPECT_EQ(result.matchKind, SearchMatchKind::emptyQuery);
        EXPECT_EQ(result.matchedText, "App 100");
        EXPECT_EQ(result.highlights, std::nullopt);
    }
    // Gamma is the least recent of the three, so its place at the top can come only from being
    // named as the current window. The others keep their order behind it.
    listRecent(model, threeWindows()[2].identity);
    EXPECT_EQ(resultTitles(model), (Strings{"Gamma", "Alpha", "Beta"}));
    EXPECT_EQ(model.resultsMode(), WindowSwitcherMode::recent(Scope::allWindows(std::nullopt)));
}

TEST(WindowSwitcherResultsModelTests, AQueryIsRankedAsTypedOverEveryPresentedWindow) {
    std::vector<WindowItem> windows = threeWindows();
    // Moves Beta to another desktop while the desktop scope stays on the current one.
    windows[0].isOnCurrentSpace = false;
    WindowSwitcherResultsModel model;
    model.apply(input(readySnapshot(windows)));
    search(model, " alp ");
    // A fresh engine gets the query with its spaces, just as the model did, so the comparison also
    // covers how the model passes the text on.
    const auto expected = SearchEngine().search(" alp ", model.items(std::nullopt), SearchMemory::empty(),
                                                test_support::testDate(5000), std::nullopt, SearchPhoneticIndex());
    EXPECT_EQ(model.results(), expected);
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(expected.empty());
    // No scope in search mode: a window on another desktop is found too.
    search(model, "Beta");
    EXPECT_EQ(resultTitles(model), (Strings{"Beta"}));
    EXPECT_EQ(model.previousResults(), expected) << "the list replaced is handed over";
    // Ranking happens only in search mode.
    model.updateResults("Beta", WindowSwitcherMode::recent(Scope::allWindows(std::nullopt)), std::nullopt, std::nullopt,
                        std::nullopt);
    EXPECT_EQ(resultTitles(model), (Strings{"Alpha", "Beta", "Gamma"}));
}

TEST(WindowSwitcherResultsModelTests, AFrozenSessionKeepsItsWindowsAndOrder) {
    WindowSwitcherResultsModel model;
    // Starting the session freezes nothing yet; the windows arrive afterwards and the first update
    // takes them in.
    model.beginSession();
    model.apply(input(readySnapshot(threeWindows())));
    listRecent(model);
    ASSERT_TRUE(model.isOrderFrozen());
    EXPECT_EQ(resultTitles(model), (Strings{"Alpha", "Beta", "Gamma"}));

    // Gamma takes focus and Delta opens: the list does not move and Delta is neither listed nor found.
    std::vector<WindowItem> later = threeWindows();
    // Sequence 9 would put Gamma above Alpha, and Delta with 10 above both, if the order were not
    // frozen.
    later[2].focusSequence = 9;
    later.push_back(switcherWindow(4, "Delta", 10));
    model.apply(input(readySnapshot(later)));
    listRecent(model);
    EXPECT_EQ(resultTitles(model), (Strings{"Alpha", "Beta", "Gamma"}));
    search(model, "Delta");
    EXPECT_TRUE(model.results().empty());
    // The presented windows are limited to the frozen set too, but they stand in snapshot order,
    // not in the frozen order of the rows.
    EXPECT_EQ(itemTitles(model.presentedWindows()), (Strings{"Beta", "Alpha", "Gamma"}));

    // Beta closes: the gap closes. It comes back: it takes its frozen place again.
    std::vector<WindowItem> closed = later;
    // Index 0 is Beta. Delta and the newer Gamma stay in the snapshot, so the frozen rules are
    // still being tested.
    closed.erase(closed.begin());
    model.apply(input(readySnapshot(closed)));
    listRecent(model);
    EXPECT_EQ(resultTitles(model), (Strings{"Alpha", "Gamma"}));
    // The last row still scores 1.0 after the gap has closed, with no hole left where Beta was.
    EXPECT_EQ(model.results()[1].score, 1.0);
    model.apply(input(readySnapshot(later)));
    listRecent(model);
    EXPECT_EQ(resultTitles(model), (Strings{"Alpha", "Beta", "Gamma"}));

    // A snapshot that is not ready unfreezes; the next ready update freezes the windows of that moment.
    model.apply(input(notReady(readySnapshot(later))));
    EXPECT_FALSE(model.isOrderFrozen());
    model.apply(input(readySnapshot(later)));
    listRecent(model);
    // The new freeze follows the recency of this moment: Delta 10, Gamma 9, Alpha 3, Beta 2. Delta
    // is admitted at last because the old set was dropped.
    EXPECT_EQ(resultTitles(model), (Strings{"Delta", "Gamma", "Alpha", "Beta"}));

    model.endSession();
    EXPECT_FALSE(model.isOrderFrozen());
    EXPECT_FALSE(model.isSessionActive());
}

TEST(WindowSwitcherResultsModelTests, TheSessionsCurrentWindowHeadsTheFrozenOrder) {
    WindowSwitcherResultsModel model;
    model.beginSession();
    model.apply(input(readySnapshot(threeWindows())));
    // Beta is second by recency, so naming it in the update that freezes is what puts it first.
    listRecent(model, threeWindows()[0].identity);
    // Later updates name no current window; the frozen order still starts with Beta.
    listRecent(model);
    EXPECT_EQ(resultTitles(model), (Strings{"Beta", "Alpha", "Gamma"}));
}

TEST(WindowSwitcherResultsModelTests, AnEmptyFirstFreezeStaysEmptyUntilTheSessionEnds) {
    WindowSwitcherResultsModel model;
    model.beginSession();
    // The model's own first snapshot is ready and empty, so this freezes an empty set.
    listRecent(model);
    EXPECT_TRUE(model.isOrderFrozen());
    // These windows come after the freeze and therefore count as newcomers, which neither the list
    // nor a search may show.
    model.apply(input(readySnapshot(threeWindows())));
    listRecent(model);
    EXPECT_TRUE(model.results().empty());
    search(model, "Alpha");
    EXPECT_TRUE(model.results().empty());

    // Starting again without ending the session drops the empty freeze. The snapshot applied
    // earlier is still held, so the next update finds the three windows without another apply().
    model.beginSession();
    listRecent(model);
    EXPECT_EQ(resultTitles(model), (Strings{"Alpha", "Beta", "Gamma"}));
    model.endSession();
    listRecent(model);
    EXPECT_EQ(resultTitles(model), (Strings{"Alpha", "Beta", "Gamma"}));
}

TEST(WindowSwitcherResultsModelTests, WindowsWithOneKeyAreBothListedByRecencyButOnceWhenFrozen) {
    // Both windows have number 1 and the same process, so they share one key. The twin is older
    // but comes first in the snapshot, which shows below which of the two rules picks it.
    WindowItem first = switcherWindow(1, "First", 2);
    WindowItem twin = switcherWindow(1, "Twin", 1);
    WindowSwitcherResultsModel model;
    model.apply(input(readySnapshot({twin, first})));
    listRecent(model);
    // Without a session nothing is merged by key, and plain recency puts the newer one first.
    EXPECT_EQ(resultTitles(model), (Strings{"First", "Twin"}));

    model.beginSession();
    listRecent(model);
    // The first of the two in the scoped order stands for the key; it keeps the key's frozen place.
    EXPECT_EQ(resultTitles(model), (Strings{"Twin"}));
    // A single window alone would score 1.0. Both windows with the shared key still count towards
    // the score, although one row is listed.
    EXPECT_EQ(model.results()[0].score, 2.0);
}

TEST(WindowSwitcherResultsModelTests, ScopesFilterByProcessDisplayAndDesktop) {
    // pid 100: A on display 1, B on display 2 (other desktop), C without display; pid 200: D on display 1
    // (other desktop), E on display 2.
    std::vector<WindowItem> windows{switcherWindow(1, "A", 5, 100), switcherWindow(2, "B", 4, 100),
                                    switcherWindow(3, "C", 3, 100), switcherWindow(4, "D", 2, 200),
                                    switcherWindow(5, "E", 1, 200)};
    // The first value is the display number that a scope is compared with. C gets no display at
    // all.
    windows[0].display = DisplayInfo{1, {}, true};
    windows[1].display = DisplayInfo{2, {}, false};
    windows[3].display = DisplayInfo{1, {}, true};
    windows[4].display = DisplayInfo{2, {}, false};
    // B and D are the windows that the current-desktop setting hides.
    windows[1].isOnCurrentSpace = false;
    windows[3].isOnCurrentSpace = false;

    struct Case {
        const char* name;
        std::optional<Scope> scope;
        Strings currentDesktop;
        std::int64_t otherDesktops;
        Strings allDesktops;
    };
    // A window without a display drops out once a scope names one, so C is missing from both
    // display scopes. For "application on 2", process 100 has only B on display 2, and B is on the
    // other desktop: nothing is listed and one is counted. Without a scope the desktop setting has
    // no effect, so B and D are listed and the count is 0.
    const Case cases[] = {
        {"no scope", std::nullopt, {"A", "B", "C", "D", "E"}, 0, {"A", "B", "C", "D", "E"}},
        {"all windows", Scope::allWindows(std::nullopt), {"A", "C", "E"}, 2, {"A", "B", "C", "D", "E"}},
        {"all windows on 1", Scope::allWindows(1), {"A"}, 1, {"A", "D"}},
        {"all windows on 2", Scope::allWindows(2), {"E"}, 1, {"B", "E"}},
        {"application", Scope::frontmostApplication(100, "App", std::nullopt), {"A", "C"}, 1, {"A", "B", "C"}},
        {"application on 2", Scope::frontmostApplication(100, "App", 2), {}, 1, {"B"}},
        {"application on 9", Scope::frontmostApplication(200, "App", 9), {}, 0, {}},
        {"unavailable", Scope::currentApplicationUnavailable(1), {}, 0, {}},
    };
    WindowSwitcherResultsModel model;
    for (const auto& c : cases) {
        model.apply(input(readySnapshot(windows), SwitcherDesktopScope::currentDesktop));
        EXPECT_EQ(itemTitles(model.items(c.scope)), c.currentDesktop) << c.name;
        EXPECT_EQ(model.otherDesktopItemCount(c.scope), c.otherDesktops) << c.name;
        // A recent mode needs some scope, hence the substitute when the case has none. The rows
        // then still include B and D, which shows that the filter is the separate argument and not
        // the scope inside the mode.
        model.updateResults("", WindowSwitcherMode::recent(c.scope.value_or(Scope::allWindows(std::nullopt))), c.scope,
                            std::nullopt, std::nullopt);
        EXPECT_EQ(resultTitles(model), c.currentDesktop) << c.name;

        // With all desktops shown nothing is held back, so the count for other desktops must be 0
        // in every case.
        model.apply(input(readySnapshot(windows), SwitcherDesktopScope::allDesktops));
        EXPECT_EQ(itemTitles(model.items(c.scope)), c.allDesktops) << c.name;
        EXPECT_EQ(model.otherDesktopItemCount(c.scope), 0) << c.name;
    }
}

TEST(WindowSwitcherResultsModelTests, OnlyWindowsOfPresentedApplicationsAreListed) {
    WindowIndexSnapshot snapshot = readySnapshot(threeWindows());
    // All three windows belong to this one application, so it takes the whole list with it.
    snapshot.applications[0].isRegular = false;
    WindowSwitcherResultsModel model;
    model.apply(input(snapshot));
    listRecent(model);
    EXPECT_TRUE(model.results().empty());
}

TEST(SessionWindowKeyTests, TheLadderTakesTheMostSpecificNameAnIdentityOffers) {
    using Key = SessionWindowKey;
    const ProcessInstanceID process = test_support::testProcess(7, "org.example.mail");
    // Starts with every part filled in. The test then removes parts one after the other without
    // putting them back, so each expectation depends on the resets above it.
    WindowIdentity full;
    full.nodeID = test_support::testNode(1);
    full.processInstanceID = process;
    full.bundleIdentifier = "org.example.mail";
    full.processIdentifier = 7;
    full.windowNumber = 70;
    full.accessibilityElementToken = 700;
    full.fallbackTitle = "Inbox";

    WindowIdentity identity = full;
    EXPECT_EQ(Key::of(identity), (Key{Key::Node{test_support::testNode(1)}}));
    identity.nodeID.reset();
    // Second choice: the process instance together with the window number. The accessibility token
    // is still present and must not win yet.
    EXPECT_EQ(Key::of(identity), (Key{Key::Native{process, 70}}));
    identity.processInstanceID.reset();
    // The window number is still there, but without a process instance the token goes before it.
    // The number has its turn once the token is gone, and the title is the last resort.
    EXPECT_EQ(Key::of(identity), (Key{Key::Accessibility{"org.example.mail", 7, 700}}));
    identity.accessibilityElementToken.reset();
    EXPECT_EQ(Key::of(identity), (Key{Key::Numbered{"org.example.mail", 7, 70}}));
    identity.windowNumber.reset();
    EXPECT_EQ(Key::of(identity), (Key{Key::Titled{"org.example.mail", 7, "Inbox"}}));
    // A process instance without a window number does not make a native key.
    WindowIdentity instanceOnly = identity;
    // Guards against choosing the native key on the process instance alone, which would give all
    // windows of a process without numbers the same key.
    instanceOnly.processInstanceID = process;
    EXPECT_EQ(Key::of(instanceOnly), Key::of(identity));

    // Equal keys hash alike, canonically equivalent texts included; another case never equals.
    const Key composed{Key::Titled{"org.example.mail", 7, "Caf\u00e9"}};
    // The same word with the accent as a separate code point. If equality accepted this but the
    // hash worked on the raw bytes, a hashed container could miss a window that it holds.
    const Key decomposed{Key::Titled{"org.example.mail", 7, "Cafe\u0301"}};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<Key>{}(composed), std::hash<Key>{}(decomposed));
    EXPECT_NE((Key{Key::Numbered{"org.example.mail", 7, 70}}), (Key{Key::Accessibility{"org.example.mail", 7, 70}}));
    // Both keys carry the same values, so different hashes mean that the kind of key goes into the
    // hash as well.
    EXPECT_NE(std::hash<Key>{}(Key{Key::Numbered{"a", 7, 70}}), std::hash<Key>{}(Key{Key::Accessibility{"a", 7, 70}}));
}

// The corpus made between keystrokes is the one the next keystroke ranks, with or without a scope; an index with the
// aliases in use keeps it, one with others does not.
TEST(WindowSwitcherResultsModelTests, APreparedCorpusLeavesTheFirstKeystrokeOnlyMatching) {
    WindowSwitcherResultsModel model;
    for (const std::optional<Scope>& scope : {std::optional<Scope>(), std::optional<Scope>(Scope::allWindows(std::nullopt))}) {
        SCOPED_TRACE(scope ? "scoped" : "presented");
        model.apply(input(readySnapshot(threeWindows()), SwitcherDesktopScope::allDesktops));
        // The second pass reuses the model, which still holds the other index from the end of the
        // first. Setting the plain one again gives both passes the same start.
        model.setPhoneticIndex(SearchPhoneticIndex());
        model.prepareCorpus(scope);
        model.prepareCorpus(scope);
        // Read after the preparation, so any later increase is a build that a keystroke had to pay
        // for.
        const std::uint64_t prepared = model.corpusBuilds();
        model.updateResults("a", WindowSwitcherMode::search(), scope, std::nullopt, std::nullopt);
        // All three titles contain an "a", so the first keystroke goes through the whole prepared
        // corpus.
        EXPECT_EQ(model.results().size(), 3U);
        // False means that the aliases in use did not change. The check sits between two
        // keystrokes because the second must still find the same corpus.
        EXPECT_FALSE(model.setPhoneticIndex(SearchPhoneticIndex()));
        model.updateResults("al", WindowSwitcherMode::search(), scope, std::nullopt, std::nullopt);
        EXPECT_EQ(resultTitles(model), Strings{"Alpha"});
        EXPECT_EQ(model.corpusBuilds(), prepared);

        SearchPhoneticIndex han;
        han.update({"北京"});
        // This index brings other aliases, so the prepared texts are out of date and the call
        // reports a change.
        EXPECT_TRUE(model.setPhoneticIndex(han));
        model.updateResults("alp", WindowSwitcherMode::search(), scope, std::nullopt, std::nullopt);
        // Exactly one more build, made by the time the keystroke after the change has been ranked.
        EXPECT_EQ(model.corpusBuilds(), prepared + 1);
        EXPECT_FALSE(model.setPhoneticIndex(std::move(han)));
    }
}

// Keystrokes rank the windows prepared once per list; whatever arrives between them (a new snapshot, other
// windows, a new phonetic index, a scope) must show in the very next ranking as in a fresh search.
TEST(WindowSwitcherResultsModelTests, EachKeystrokeRanksAsAFreshSearchOfTheListAsItStands) {
    const Date now = test_support::testDate(5000);
    // One model serves all the seeds, so anything left over from an earlier list or index would
    // show up as a difference.
    WindowSwitcherResultsModel model;
    // The seed fixes the whole run and is part of the trace, so a failure can be repeated.
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        test_support::RandomSearchInputs random(seed);
        auto snapshotOf = [&](int count) {
            std::vector<WindowItem> windows;
            std::map<std::string, std::int32_t> processes;
            for (const WindowItem& drawn : random.windows(count, now)) {
                // Gives each application name one process number: the first name gets 100, the
                // next new one 101. For a known name try_emplace inserts nothing and returns the
                // number already stored, so windows of one application stay together.
                const auto pid = processes.try_emplace(drawn.applicationName, 100 + static_cast<std::int32_t>(processes.size()));
                // Window numbers start at 1 and are unique within a snapshot, so no two windows
                // share a key. Later windows also get the higher focus sequence.
                WindowItem window = switcherWindow(windows.size() + 1, drawn.title, windows.size(), pid.first->second);
                window.applicationName = drawn.applicationName;
                window.isOnCurrentSpace = drawn.isOnCurrentSpace;
                window.lastFocusedAt = drawn.lastFocusedAt;
                windows.push_back(std::move(window));
            }
            return readySnapshot(std::move(windows));
        };
        model.apply(input(snapshotOf(static_cast<int>(5 + seed % 20)), SwitcherDesktopScope::allDesktops));
        // The queries are derived from the first list. Later snapshots replace the windows
        // underneath them, so a query may well match nothing any more.
        const std::vector<WindowItem> drawnItems = model.items(std::nullopt);
        std::size_t step = 0;
        for (const std::string& query : random.typing(drawnItems, 24)) {
            SCOPED_TRACE(query);
            // The branch uses the value before the increment, and everything below sees the value
            // after it. At step 3 the new snapshot therefore has 3 + 4 % 17 = 7 windows.
            switch (step++ % 8) {
                case 3:
                    model.apply(input(snapshotOf(static_cast<int>(3 + step % 17)), SwitcherDesktopScope::allDesktops));
                    break;
                case 5: {
                    SearchPhoneticIndex index;
                    // Alternates between an index over the shown texts and an empty one: the first
                    // time `step` is 6, which leaves it empty, and the next time it is 14, which
                    // fills it.
                    if (step % 3) index.update(test_support::RandomSearchInputs::shownTexts(model.items(std::nullopt)));
                    model.setPhoneticIndex(std::move(index));
                    break;
                }
                case 6:
                    // Prepared between keystrokes, for the scope typed next or another.
                    model.prepareCorpus(step % 4 ? std::optional<Scope>(Scope::allWindows(std::nullopt)) : std::nullopt);
                    break;
                default:
                    break;
            }
            // Every fifth keystroke is scoped and the others are not, so the model has to notice a
            // change of scope between two rankings.
            const std::optional<Scope> scope =
                step % 5 == 0 ? std::optional<Scope>(Scope::allWindows(std::nullopt)) : std::nullopt;
            model.updateResults(query, WindowSwitcherMode::search(), scope, std::nullopt, std::nullopt);
            // A blank query is listed by recency and has no ranking to compare with. It has still
            // gone through the model, so it can disturb the state that the next keystroke finds.
            if (text::isBlank(query)) continue;
            // Takes items and index from the model as they are now, but ranks them with a new
            // engine that has kept nothing. A difference therefore points to data the model failed
            // to renew.
            const auto fresh = SearchEngine().search(query, model.items(scope), SearchMemory::empty(), now, std::nullopt,
                                                     model.phoneticIndex());
            ASSERT_EQ(model.results(), fresh);
        }
    }
}
