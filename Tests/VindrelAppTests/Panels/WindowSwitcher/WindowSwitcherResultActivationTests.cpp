/*
 * Runs the selection coordinator from a chosen row through to an opened window or a finished
 * window action. A test builds a fixture, puts the selection into the recording table, scripts
 * what the registry or the alerts will answer, and calls the coordinator. The work it starts is
 * queued, so the harness has to be settled before the registry's records, the completions or the
 * alerts are read. Checks placed before settling look at the state in between, such as a closed
 * panel with the request still pending.
 */
#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QVariant>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherSelectionCoordinator.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/SystemBeep.hpp"
#include "VindrelAppTests/Panels/WindowSwitcher/SwitcherActivationHarness.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using test_support::closedResult;
using test_support::focusedResult;
using test_support::RecordingSelectionTable;
using test_support::switcherWindow;
using test_support::SwitcherActivationHarness;
using Scope = RecentPanelScope;

namespace {

// Gives back scripted answers in order, one for each call, and keeps the requests whether or not
// an answer was left. With the queue used up it reports nullopt, so a test that expects no
// question needs no setup.
class ScriptedAlerts final : public AlertPresenter {
public:
    std::optional<int> present(const AlertRequest& request) override {
        requests.push_back(request);
        // Has to come before front(), which is undefined on an empty deque.
        if (answers.empty()) return std::nullopt;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<AlertRequest> requests;
    std::deque<std::optional<int>> answers;
};

class CountingBeep final : public SystemBeep {
public:
    void beep() override { ++count; }
    int count = 0;
};

// The fixture's default, because fallback candidates come from a hold; the same list in plain
// recent mode offers none.
WindowSwitcherMode holdMode() { return WindowSwitcherMode::recentHold(Scope::allWindows(1)); }

// A switcher listing "W0" ... "W<count-1>" (window numbers 1 ... count) in that order, its selection coordinator
// wired to the harness's handler and registry. Panel closes and list refreshes are logged in `events`.
struct Fixture {
    explicit Fixture(int count, WindowSwitcherMode mode = holdMode()) {
        // The falling focus sequences 100, 99, 98 and so on make the recency order equal the index
        // order, so row i shows "W<i>". This holds up to 101 windows; after that 100 - i turns
        // negative and the cast to unsigned would make the window the most recent one.
        std::vector<WindowItem> windows;
        for (int i = 0; i < count; ++i)
            windows.push_back(switcherWindow(static_cast<std::uint64_t>(i + 1), "W" + std::to_string(i),
                                             static_cast<std::uint64_t>(100 - i)));
        h.model->apply({AppSettings::defaults(), test_support::readySnapshot(windows), SearchMemory::empty()});
        // The rows are filled by recency even when `mode` is a search, so they keep the order W0,
        // W1, ... without any ranking. The coordinator takes its mode from `state`, which is set
        // separately below.
        h.model->updateResults("", WindowSwitcherMode::recent(Scope::allWindows(std::nullopt)), std::nullopt,
                               std::nullopt, std::nullopt);
        state->mode = std::move(mode);
        coordinator = std::make_unique<WindowSwitcherSelectionCoordinator>(
            h.model, WindowSwitcherSelectionCoordinator::Collaborators{h.registry, h.handler, h.executor, alerts, beep});
        coordinator->setState(state);
        coordinator->setHost(&table);
        // Reads `typed` at the time of the call, so a test can set it after construction. This and
        // the two callbacks below capture `this`, so a fixture must stay where it was built.
        coordinator->query = [this] { return typed; };
        coordinator->closePanel = [this] {
            // Writing the number of requests begun so far into the event turns an order of calls
            // into a plain string comparison: "close after 0 requests" proves that the panel
            // closed first.
            events.push_back("close after " + std::to_string(h.registry->count("begin")) + " requests");
        };
        coordinator->refresh = [this] { events.push_back("refresh"); };
        // One successful activation is enough for a direct choice. Tests that need a failure or a
        // second attempt replace the whole queue.
        h.registry->activations = {focusedResult()};
    }
    // The row is not checked, so it must lie within the listed results.
    std::optional<WindowIdentity> identity(int row) const { return h.model->results()[static_cast<std::size_t>(row)].item.identity; }
    std::vector<std::string> titles(const std::vector<WindowItem>& items) const {
        std::vector<std::string> result;
        for (const auto& item : items) result.push_back(item.title);
        return result;
    }

    SwitcherActivationHarness h;
    std::shared_ptr<WindowSwitcherState> state = std::make_shared<WindowSwitcherState>();
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::shared_ptr<CountingBeep> beep = std::make_shared<CountingBeep>();
    // Declared before the coordinator, which is handed its address, so that it is destroyed after
    // it.
    RecordingSelectionTable table;
    std::unique_ptr<WindowSwitcherSelectionCoordinator> coordinator;
    std::string typed;
    std::vector<std::string> events;
};

}  // namespace

TEST(WindowSwitcherResultActivationTests, NumberedShortcutsActivateTheirRowOrBeep) {
    struct Case {
        int results;
        std::int64_t index;
        // nullopt means that the shortcut reaches no row and is answered with a beep.
        std::optional<std::int64_t> row;
    };
    // Index 3 is one past the end of three rows. Index 8, the ninth row, still works in a list of
    // twenty, but index 9 beeps although a tenth row exists, so the limit does not come from the
    // length of the list alone.
    const Case cases[] = {{3, 0, 0}, {3, 3, std::nullopt}, {20, 8, 8}, {20, 9, std::nullopt}, {0, 0, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.results) + " results, index " + std::to_string(c.index));
        Fixture f(c.results, WindowSwitcherMode::search());
        f.coordinator->activateNumberedResult(c.index);
        f.h.settle();
        EXPECT_EQ(f.beep->count, c.row ? 0 : 1);
        if (c.row) {
            // The shortcut also moves the table's selection, so the highlighted row and the opened
            // window agree.
            EXPECT_EQ(f.table.selected, *c.row);
            EXPECT_EQ(f.h.registry->finishedTitles, std::vector<std::string>{"W" + std::to_string(*c.row)});
        } else {
            // A refused shortcut opens no request and leaves the panel open, as no close event is
            // logged.
            EXPECT_EQ(f.h.registry->count("begin"), 0u);
            EXPECT_TRUE(f.events.empty());
        }
    }
}

TEST(WindowSwitcherResultActivationTests, ReturnActivatesTheSelectedRowElseTheFirst) {
    struct Case {
        int results;
        std::int64_t selected;
        std::optional<std::string> activated;
    };
    // Row -1 stands for no selection and row 7 lies beyond the three rows; both fall back to row
    // 0. An empty list has no row to fall back to.
    const Case cases[] = {{3, 1, "W1"}, {3, -1, "W0"}, {3, 7, "W0"}, {0, -1, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.results) + " results, row " + std::to_string(c.selected));
        Fixture f(c.results, WindowSwitcherMode::search());
        f.table.selected = c.selected;
        std::vector<std::optional<CoordinatedWindowActivation>> completions;
        // The released-hold test below passes true here; false makes this a direct choice.
        f.coordinator->activateSelection(false, [&](auto outcome) { completions.push_back(outcome); });
        if (c.activated) {
            // The panel closes before the request opens, and the request is pending before the task starts.
            EXPECT_EQ(f.events, std::vector<std::string>{"close after 0 requests"});
            EXPECT_TRUE(f.h.handler->isActivationPending());
        }
        // The checks above must stay before this call. Settling runs the request to its end, after
        // which nothing is pending any more.
        f.h.settle();
        // The completion runs exactly once even for an empty list, where it carries nullopt, so a
        // caller can wait for it in both cases.
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].has_value(), c.activated.has_value());
        EXPECT_FALSE(f.h.handler->isActivationPending());
        if (c.activated) {
            EXPECT_EQ(f.h.registry->finishedTitles, std::vector<std::string>{*c.activated});
        } else {
            EXPECT_EQ(f.h.registry->count("begin"), 0u);
        }
    }
}

TEST(WindowSwitcherResultActivationTests, FallbackCandidatesRunInTheDirectionOfTravelWithoutTheAnchor) {
    Fixture f(5);
    f.coordinator->beginSession(f.identity(0));
    f.table.selected = 0;
    f.coordinator->moveSelection(1);
    f.coordinator->moveSelection(1);
    ASSERT_EQ(f.table.selected, 2);
    // The walk starts next to row 2 and goes forward: W3, W4, then round to W0, which is left out
    // as the session's anchor, and last W1. Row 2 itself is not a candidate.
    EXPECT_EQ(f.titles(f.coordinator->holdFallbackCandidates(2)), (std::vector<std::string>{"W3", "W4", "W1"}));
    f.coordinator->moveSelection(-1);
    // The step back moved the selection to row 1, yet the question is still about row 2; only the
    // direction has changed. Going backward gives W1, then the skipped W0, then W4 and W3.
    EXPECT_EQ(f.titles(f.coordinator->holdFallbackCandidates(2)), (std::vector<std::string>{"W1", "W4", "W3"}));
    // Five rows end at row 4, so row 5 has no neighbours and gives an empty list rather than a
    // wrapped one.
    EXPECT_TRUE(f.coordinator->holdFallbackCandidates(5).empty());

    Fixture single(1);
    EXPECT_TRUE(single.coordinator->holdFallbackCandidates(0).empty());
    Fixture recent(5, WindowSwitcherMode::recent(Scope::allWindows(1)));
    EXPECT_TRUE(recent.coordinator->holdFallbackCandidates(2).empty());
}

TEST(WindowSwitcherResultActivationTests, AReleasedHoldMovesOnToTheNextWindowWhenTheChosenOneClosed) {
    ScopedLogCapture log;
    Fixture f(5);
    f.coordinator->beginSession(f.identity(0));
    f.table.selected = 2;
    // Taken in order: the attempt on W2 finds it closed and the next one, on W3, succeeds. No step
    // was made since the session began, so the direction is still forward.
    f.h.registry->activations = {closedResult(), focusedResult()};
    std::vector<std::optional<CoordinatedWindowActivation>> completions;
    f.coordinator->activateSelection(true, [&](auto outcome) { completions.push_back(outcome); });
    f.h.settle();

    EXPECT_EQ(f.h.registry->finishedTitles, (std::vector<std::string>{"W2", "W3"}));
    ASSERT_EQ(completions.size(), 1u);
    ASSERT_TRUE(completions[0].has_value());
    // The single completion reports the window that took focus in the end, not the one first
    // chosen, and the failed attempt in between shows no message.
    EXPECT_EQ(completions[0]->result.item.title, "W3");
    EXPECT_TRUE(f.h.shown.empty());
    const auto messages = log.sink().messages();
    // Window numbers start at 1, so row 2 is window 3. The line names the row chosen at release,
    // not the fallback W3.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Activating row=2 count=5 app=org.example.app100 window=3"),
              messages.end());
}

TEST(WindowSwitcherResultActivationTests, ReturnDuringAHoldIsADirectChoiceThatStillLogs) {
    ScopedLogCapture log;
    Fixture f(5);
    f.coordinator->beginSession(f.identity(0));
    f.table.selected = 2;
    // One result is enough: without the released flag the closed window is not followed by a
    // fallback, even though the mode is a hold. The user is told instead.
    f.h.registry->activations = {closedResult()};
    f.coordinator->activateSelection();
    f.h.settle();

    EXPECT_EQ(f.h.registry->finishedTitles, std::vector<std::string>{"W2"});
    EXPECT_EQ(f.h.shown, std::vector<std::string>{"Window Closed: This window has closed."});
    const auto messages = log.sink().messages();
    const auto logged = [&](const std::string& prefix) {
        // rfind with position 0 can match at the very start alone, so this is a prefix test;
        // whatever follows the prefix in the log line is left open.
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& message) { return message.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(logged("Activating row=2 count=5 app=org.example.app100 window=3"));
    EXPECT_TRUE(logged("Activation terminal app=org.example.app100 window=3 resolution=targetClosed"));
}

TEST(WindowSwitcherResultActivationTests, OnlyASearchCarriesItsTypedTextIntoSearchMemory) {
    for (const bool search : {true, false}) {
        SCOPED_TRACE(search ? "search" : "recent");
        Fixture f(3, search ? WindowSwitcherMode::search() : WindowSwitcherMode::recent(Scope::allWindows(1)));
        // The text does not have to match any title. It reaches the coordinator through the query
        // callback, while the rows were filled earlier and are not ranked again here.
        f.typed = "win";
        f.table.selected = 1;
        f.coordinator->activateSelection();
        f.h.settle();
        // Stops the test on a wrong size, since entries[0] is read next.
        ASSERT_EQ(f.h.model->searchMemory().entries.size(), search ? 1u : 0u);
        if (search) {
            EXPECT_EQ(f.h.model->searchMemory().entries[0].query, "win");
        }
    }
}

TEST(WindowSwitcherResultActivationTests, AnActivationWhoseCoordinatorWentAwayCompletesWithNothing) {
    Fixture f(3, WindowSwitcherMode::search());
    std::vector<std::optional<CoordinatedWindowActivation>> completions;
    f.coordinator->activateSelection(false, [&](auto outcome) { completions.push_back(outcome); });
    // Destroyed after the activation was queued and before it runs, which is the gap this test is
    // about.
    f.coordinator.reset();
    f.h.settle();
    // The caller still gets its one completion, empty, and the registry is never asked to activate
    // the window.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_FALSE(completions[0].has_value());
    EXPECT_EQ(f.h.registry->count("activate"), 0u);
}

TEST(WindowSwitcherResultActivationTests, WindowActionsAskWhereNeededThenRefreshOrExplain) {
    WindowActionResult failed;
    failed.message = "Could not close window.";
    struct Case {
        const char* name;
        WindowAction action;
        std::optional<int> answer;
        // Left empty, the registry gives its default answer, which the cases below treat as
        // success.
        std::deque<WindowActionResult> results;
        std::vector<std::string> performed;
        std::vector<std::string> events;
        std::vector<QString> alerts;
    };
    // Quitting asks first: answer 1 goes ahead, answer 0 leaves the registry untouched and the
    // list as it is. Closing asks nothing. A failed action was still performed on W1, but it leads
    // to an alert in place of the refresh.
    const Case cases[] = {
        {"close succeeds", WindowAction::close, std::nullopt, {}, {"W1"}, {"refresh"}, {}},
        {"quit confirmed", WindowAction::quitApplication, 1, {}, {"W1"}, {"refresh"}, {"Quit App 100?"}},
        {"quit declined", WindowAction::quitApplication, 0, {}, {}, {}, {"Quit App 100?"}},
        {"close fails", WindowAction::close, std::nullopt, {failed}, {"W1"}, {},
         {"Vindrel Could Not Complete the Action"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(3, WindowSwitcherMode::search());
        f.table.selected = 1;
        // Queues one entry even when the answer is nullopt, which present() hands back just as it
        // would for an empty queue.
        f.alerts->answers = {c.answer};
        f.h.registry->actionResults = c.results;
        f.coordinator->performWindowAction(c.action);
        f.h.settle();

        std::vector<std::string> performed;
        for (const auto& action : f.h.registry->performedActions) performed.push_back(action.title);
        EXPECT_EQ(performed, c.performed);
        EXPECT_EQ(f.events, c.events);
        std::vector<QString> alerts;
        for (const auto& request : f.alerts->requests) alerts.push_back(request.messageText);
        EXPECT_EQ(alerts, c.alerts);
        // Only the failing case scripts a result, so this is where the registry's own message must
        // turn up as the detail text, with a single button.
        if (!c.results.empty()) {
            ASSERT_EQ(f.alerts->requests.size(), 1u);
            EXPECT_EQ(f.alerts->requests[0].informativeText, QStringLiteral("Could not close window."));
            EXPECT_EQ(f.alerts->requests[0].buttonTitles, QStringList{QStringLiteral("OK")});
        }
    }
}

TEST(WindowSwitcherResultActivationTests, MenuItemsNameTheirActionByItsRawText) {
    struct Case {
        QVariant represented;
        std::size_t performed;
    };
    // The text must match an action's raw name exactly, including case, so "Close" does nothing.
    // "activate-window" is not accepted as a window action, and a number or an empty variant is
    // ignored without an error.
    const Case cases[] = {{QVariant(QStringLiteral("minimize")), 1},
                          {QVariant(QStringLiteral("hide-application")), 1},
                          {QVariant(QStringLiteral("activate-window")), 0},
                          {QVariant(QStringLiteral("Close")), 0},
                          {QVariant(3), 0},
                          {QVariant(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.represented.toString().toStdString());
        Fixture f(3, WindowSwitcherMode::search());
        f.coordinator->performWindowActionFromMenu(c.represented);
        f.h.settle();
        EXPECT_EQ(f.h.registry->performedActions.size(), c.performed);
    }
    Fixture f(3, WindowSwitcherMode::search());
    f.table.selected = 2;
    // Activation from the menu has its own entry point and uses the table's selection, here row 2.
    f.coordinator->activateSelectionFromMenu();
    f.h.settle();
    EXPECT_EQ(f.h.registry->finishedTitles, std::vector<std::string>{"W2"});
}
