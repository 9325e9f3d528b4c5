/*
 * Tests the sidebar list in three stages: the comparison of old and new rows that decides how much
 * to reload, the model that turns a snapshot into rows and counts, and the coordinator that turns
 * row activations, keys and menu choices into work. The coordinator runs against doubles that
 * script results and record calls. Its clock is moved by hand, so work that takes time is finished
 * with settle() before its results are read.
 */
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Diagnostics/WindowSwitchFeedbackDiagnostics.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarSelectionCoordinator.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableUpdate.hpp"
#include "VindrelAppQtTests/Panels/Sidebar/SidebarListFixtures.hpp"
#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelCore/Diagnostics/WindowQueryDiagnostics.hpp"

using namespace vindrel;
using namespace vindrel::qt_test_support;

namespace {

using Update = SidebarTableUpdate;
using Rows = std::vector<SidebarListRow>;

SidebarListRow windowRow(std::uint64_t node, std::string title, std::int32_t pid = 100) {
    return SidebarListRow::window(sidebarWindow(node, std::move(title), pid));
}

SidebarListRow applicationRow(std::int32_t pid, std::string name, std::optional<Date> launched = std::nullopt) {
    ApplicationRecord application;
    application.bundleIdentifier = "org.example.app" + std::to_string(pid);
    application.processIdentifier = pid;
    application.localizedName = std::move(name);
    application.isRegular = true;
    // The launch date tells apart two runs that got the same process identifier.
    application.launchDate = launched;
    return SidebarListRow::application(application);
}

TEST(SidebarTableUpdate, ReloadsAsLittleAsTheRowsAsk) {
    // The base list for the cases: row 0 is a header, rows 1 and 2 are windows, and the expected
    // row numbers count in this order.
    const Rows list{SidebarListRow::header("Windows"), windowRow(1, "One"), windowRow(2, "Two")};
    Rows swapped{list[0], list[2], list[1]};
    // Still three rows, but row 2 turns from a window into a header, so comparing lengths alone
    // would miss the change.
    Rows headerForWindow{list[0], list[1], SidebarListRow::header("Apps")};
    // The same pid and name with launch dates 10 and 20 mean a different run of the program, so
    // the row counts as a new one and not as an edited one.
    Rows relaunched{SidebarListRow::header("Apps"), applicationRow(7, "Seven", Date{10})};
    Rows relaunchedLater{SidebarListRow::header("Apps"), applicationRow(7, "Seven", Date{20})};
    // Keeps node 2 and changes the title, so row 2 is still the same window and can be reloaded
    // alone.
    Rows retitled = list;
    retitled[2] = windowRow(2, "Two, edited");
    // The same title shown (the application's name) but a window now untitled and known without
    // Accessibility, which gains the title help.
    WindowItem untitled = sidebarWindow(2, "", 100);
    WindowItem helped = untitled;
    helped.source = WindowItemSource::coreGraphics;
    Rows withoutHelp{list[0], list[1], SidebarListRow::window(untitled)};
    Rows withHelp{list[0], list[1], SidebarListRow::window(helped)};

    struct Case {
        const char* name;
        Rows previous;
        Rows current;
        bool initial;
        Update expected;
    };
    // The flag next to the kind of reload is true for a first load, when exactly one side is empty
    // and when a row changes from window to header. It stays false when rows move or a process is
    // relaunched, although those reload everything too.
    const std::vector<Case> cases{
        {"initial", list, list, true, {Update::All{}, true}},
        {"old side empty", {}, {SidebarListRow::header("Apps")}, false, {Update::All{}, true}},
        {"new side empty", list, {}, false, {Update::All{}, true}},
        {"both empty", {}, {}, false, {Update::None{}, false}},
        {"unchanged", list, list, false, {Update::None{}, false}},
        {"two rows swapped", list, swapped, false, {Update::All{}, false}},
        {"window replaced by a header", list, headerForWindow, false, {Update::All{}, true}},
        {"relaunched at the same pid", relaunched, relaunchedLater, false, {Update::All{}, false}},
        {"retitled", list, retitled, false, {Update::Rows{{2}}, false}},
        {"title help appears", withoutHelp, withHelp, false, {Update::Rows{{2}}, false}},
        {"header renamed", list, Rows{SidebarListRow::header("Desktop 2"), list[1], list[2]}, false,
         {Update::Rows{{0}}, false}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Update(test.previous, test.current, test.initial), test.expected) << test.name;
    }
    // Guards the comparison itself: if equality ignored the row lists, the cases above would
    // accept a reload of the wrong row.
    EXPECT_NE(Update(Update::Rows{{1}}, false), Update(Update::Rows{{2}}, false));
}

// MARK: - Results

struct ResultsFixture {
    // The callback reads pointerDisplay when it is called, so a test can move the pointer between
    // two applies by assigning the field.
    SidebarResultsModel model{testOwnProcess, [this](const std::vector<DisplayInfo>&) { return pointerDisplay; }};
    std::optional<std::uint32_t> pointerDisplay;
};

// Display 1 is the main one. Each display gets the same frame, so only the number and the main
// flag tell them apart.
WindowItem onDisplay(WindowItem item, std::uint32_t display) {
    item.display = DisplayInfo{display, WindowFrame{0, 0, 1920, 1080}, display == 1};
    return item;
}

TEST(SidebarResultsModel, AnEngineThatIsNotReadyListsNothingButKeepsContextAndTrust) {
    ResultsFixture fixture;
    WindowIndexSnapshot snapshot = sidebarSnapshot({sidebarWindow(1, "One", 100)});
    // The snapshot still holds a window; the status alone must keep it out of the rows and out of
    // all three counts.
    snapshot.windowEngineStatus = WindowEngineStatus::starting();
    snapshot.accessibilityTrusted = true;
    const SidebarResultsSummary summary =
        fixture.model.apply(sidebarInput(snapshot, SidebarDisplayScope::currentDisplayOnly), 1u);
    EXPECT_TRUE(fixture.model.rows().empty());
    EXPECT_EQ(summary, (SidebarResultsSummary{0, 0, 0, WindowListEmptyStateContext::sidebarCurrentDisplay(), true}));
}

TEST(SidebarResultsModel, TheCurrentDisplayScopeNeedsATargetForItsContext) {
    ResultsFixture fixture;
    const WindowIndexSnapshot snapshot =
        sidebarSnapshot({onDisplay(sidebarWindow(1, "Here", 100), 1), onDisplay(sidebarWindow(2, "There", 101), 2)});
    const auto input = sidebarInput(snapshot, SidebarDisplayScope::currentDisplayOnly);

    // No target given: the display under the pointer.
    fixture.pointerDisplay = 2;
    SidebarResultsSummary summary = fixture.model.apply(input, std::nullopt);
    EXPECT_EQ(summary.emptyStateContext, WindowListEmptyStateContext::sidebarCurrentDisplay());
    // Only display 2's window is visible, while both count in the total.
    EXPECT_EQ(summary.visibleItemCount, 1);
    EXPECT_EQ(summary.scopedItemCount, 1);
    EXPECT_EQ(summary.totalItemCount, 2);

    // The pointer on no listed display.
    fixture.pointerDisplay.reset();
    summary = fixture.model.apply(input, std::nullopt);
    // Without a target there is no current display to name, so the context falls back to the
    // general one.
    EXPECT_EQ(summary.emptyStateContext, WindowListEmptyStateContext::sidebar());
}

TEST(SidebarResultsModel, IgnoredApplicationsAndThisProgramAreLeftOut) {
    ResultsFixture fixture;
    WindowItem ownSettings = sidebarWindow(3, "Settings", testOwnProcess);
    // The program's own pid enters as an application without windows, so one apply tries both
    // reasons for leaving a process out: an ignored bundle identifier and being this program.
    auto input = sidebarInput(sidebarSnapshot({sidebarWindow(1, "Kept", 100), sidebarWindow(2, "Ignored", 101)},
                                              {testOwnProcess}));
    input.settings.ignoredBundleIdentifiers = {"org.example.app101"};
    fixture.model.apply(input, std::nullopt);
    // Looks at window rows and application rows alike, as a process may be listed by either; rows
    // without an identity are passed over.
    const auto listsProcess = [&](std::int32_t pid) {
        for (const SidebarListRow& row : fixture.model.rows()) {
            if (const auto identity = row.identity()) {
                if (const auto* window = row.windowItem(); window && window->identity.processIdentifier == pid) return true;
                if (const auto* application = row.applicationRecord(); application && application->processIdentifier == pid)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(listsProcess(100));
    EXPECT_FALSE(listsProcess(101));
    EXPECT_FALSE(listsProcess(testOwnProcess));

    // With its settings window presented, the program lists itself.
    input.snapshot = sidebarSnapshot({sidebarWindow(1, "Kept", 100), ownSettings});
    // The settings are kept from above. What changes the answer is a window of this process in the
    // snapshot, where before there was only its application record.
    fixture.model.apply(input, std::nullopt);
    EXPECT_TRUE(listsProcess(testOwnProcess));
}

// MARK: - Selection coordinator

WindowActivationResult failedResult(std::string message) {
    WindowActivationResult result;
    result.accessibilityTrusted = true;
    result.success = false;
    result.message = std::move(message);
    return result;
}

// Wires a coordinator to the doubles and fills its model with five rows. The constructor body runs
// after all members have been initialised, wherever they stand below, so it can use the executor
// and pass on the addresses of host and feedback.
struct CoordinatorFixture {
    CoordinatorFixture() {
        WindowActivationCoordinator::Operations operations;
        // Pid 100 owns both windows, so their application counts as frontmost from the start.
        operations.frontmostProcessIdentifier = [] { return std::optional<std::int32_t>(100); };
        operations.sleep = [](WindowActivationCoordinator::Duration duration) {
            return sleepOn(WindowActivationRetryPolicy::seconds(duration));
        };
        operations.uptime = [this] { return executor->clock().now(); };
        operations.date = [this] { return executor->clock().date(); };
        operations.activateOwnWindow = [](const WindowItem&) { return std::optional<WindowActivationResult>(); };
        SidebarSelectionCoordinator::Collaborators collaborators;
        collaborators.registryService = registry;
        collaborators.activationOperations = operations;
        collaborators.executor = executor;
        collaborators.workspace = workspace;
        collaborators.alerts = alerts;
        collaborators.beep = beep;
        // Joins title and message with a colon, so a test compares both in one string.
        collaborators.showFeedback = [this](const std::string& message, const std::string& title) {
            shown.push_back(title + ": " + message);
        };
        collaborators.feedbackDiagnostics = &feedback;
        collaborators.capture = capture;
        coordinator = std::make_unique<SidebarSelectionCoordinator>(model, collaborators);
        coordinator->setTable(&host);
        coordinator->refresh = [this] { ++refreshes; };
        coordinator->prepareForItemActivation = [this] { ++preparations; };
        // Rows: "Apps", App 300 (no windows), "Windows", One, Two.
        model->apply(sidebarInput(sidebarSnapshot({sidebarWindow(1, "One", 100), sidebarWindow(2, "Two", 100)}, {300})),
                     std::nullopt);
        // Without this entry the workspace would answer that no process 300 is running.
        RunningApplicationInfo running;
        running.processIdentifier = 300;
        workspace->running[300] = running;
    }

    static Task<void> sleepOn(TimeInterval seconds) {
        co_await sleepFor(seconds);
    }

    void settle() {
        // 400 steps of 0.01 make 4 seconds. Small steps let a wait that begins in one step end in
        // a later one, as a chain of retries needs.
        for (int step = 0; step < 400; ++step) executor->advance(0.01);
        executor->runUntilIdle();
    }

    // Finds a window by its title or an application by its name, and the first match wins, so
    // titles must be distinct. Here App 300 is row 1, One is row 3 and Two is row 4.
    std::int64_t rowTitled(const std::string& title) const {
        const auto& rows = model->rows();
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (const auto* window = rows[index].windowItem(); window && window->title == title)
                return static_cast<std::int64_t>(index);
            if (const auto* application = rows[index].applicationRecord(); application && application->localizedName == title)
                return static_cast<std::int64_t>(index);
        }
        // -1 is also the host's value for no selection, so a misspelt title does not fail here but
        // acts like an empty selection.
        return -1;
    }

    // Members are built in this order and destroyed in reverse. The executor comes first because
    // the registry and the diagnostics take its clock, and hub precedes capture, which gets its
    // address. The coordinator follows host and feedback, so it is gone before they are.
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<test_support::ScriptedWindowListRegistry> registry =
        std::make_shared<test_support::ScriptedWindowListRegistry>(executor->clock());
    std::shared_ptr<SidebarResultsModel> model = std::make_shared<SidebarResultsModel>(testOwnProcess);
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<CountingBeep> beep = std::make_shared<CountingBeep>();
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    WindowQueryDiagnostics hub{executor->clock()};
    std::shared_ptr<DiagnosticCaptureController> capture =
        DiagnosticCaptureController::create({executor, nullptr, center, nullptr, &hub});
    WindowSwitchFeedbackDiagnostics feedback{capture};
    RecordingSidebarHost host;
    std::unique_ptr<SidebarSelectionCoordinator> coordinator;
    std::vector<std::string> shown;
    int refreshes = 0;
    int preparations = 0;
};

namespace keys = window_list_keyboard;

TEST(SidebarSelectionCoordinator, HeadersAreNeitherActivatedNorGivenAMenu) {
    CoordinatorFixture fixture;
    ASSERT_TRUE(fixture.model->rows()[0] == SidebarListRow::header("Apps"));
    fixture.coordinator->activateRow(0);
    // The model has five rows, so 99 lies past the end and must be ignored just like a header.
    fixture.coordinator->activateRow(99);
    EXPECT_TRUE(fixture.host.selections.empty());
    EXPECT_EQ(fixture.coordinator->makeContextMenu(0), nullptr);
    EXPECT_EQ(fixture.coordinator->makeContextMenu(-1), nullptr);
    EXPECT_EQ(fixture.registry->count("begin"), 0u);
}

TEST(SidebarSelectionCoordinator, KeysSelectAndActivateAsTheyShould) {
    CoordinatorFixture fixture;
    // Three item rows: Super-4 has none and beeps, selecting nothing.
    fixture.coordinator->performKeyboardAction(keys::ActivateNumberedItem{3});
    // The number counts from 0 and skips headers: 0 is App 300, 1 is One, 2 is Two, and 3 finds
    // nothing.
    EXPECT_EQ(fixture.beep->count, 1);
    EXPECT_TRUE(fixture.host.selections.empty());

    // Navigation moves without activating; a page over a row height of 0 or NaN is one row.
    for (const double height : {0.0, std::nan("")}) {
        fixture.host.height = height;
        fixture.host.selected = fixture.rowTitled("One");
        // Dividing the visible 300 by a height of 0 gives infinity, and by NaN gives NaN, so
        // neither quotient can serve as a number of rows.
        fixture.coordinator->performKeyboardAction(keys::NavigateSelection{window_list_navigation::Page{1}});
        EXPECT_EQ(fixture.host.selected, fixture.rowTitled("Two"));
    }
    EXPECT_EQ(fixture.registry->count("begin"), 0u);

    // Return without a selection activates the first item row: the application.
    fixture.host.selected = -1;
    fixture.coordinator->performKeyboardAction(keys::ActivateSelection{});
    EXPECT_EQ(fixture.host.selected, fixture.rowTitled("App 300"));
    EXPECT_EQ(fixture.workspace->activated, std::vector<std::int32_t>{300});
    // This counts the whole test: the beep and the two moves prepare nothing, and the activation
    // prepares once.
    EXPECT_EQ(fixture.preparations, 1);
}

TEST(SidebarSelectionCoordinator, ASupersededActivationShowsNoFeedback) {
    CoordinatorFixture fixture;
    // Both results are failures, so each activation would have something to report; a single
    // message means that the first was silenced.
    fixture.registry->activations = {failedResult("First did not come forward."),
                                     failedResult("Second did not come forward.")};
    // Recording starts before the activations, as the outcomes of both are read from it
    // afterwards.
    fixture.capture->start({60, 10000, 4194304});
    fixture.coordinator->activateRow(fixture.rowTitled("One"));
    // The clock does not move between the two calls, so the first activation is still under way
    // when the second replaces it.
    fixture.coordinator->activateRow(fixture.rowTitled("Two"));
    fixture.settle();
    ASSERT_EQ(fixture.shown.size(), 1u);
    // rfind() from position 0 tests for a prefix: it pins the title and leaves the message after
    // it open.
    EXPECT_EQ(fixture.shown[0].rfind("Could Not Switch Window: ", 0), 0u);
    EXPECT_EQ(fixture.feedback.tally().total(), 1);
    // Stopping waits until after settle(), when the second activation has its outcome.
    fixture.capture->stop(DiagnosticStopReason::userStopped);
    const auto snapshot = fixture.capture->recording()->snapshot();
    ASSERT_TRUE(snapshot);
    const auto& events = snapshot->events;
    std::vector<DiagnosticOutcome> outcomes;
    for (const DiagnosticEvent& event : events)
        if (event.name == DiagnosticEventName::interactionFinished && event.kind == DiagnosticInteractionKind::activation &&
            event.outcome) outcomes.push_back(*event.outcome);
    // The first activation is interrupted by the second, which then fails by itself. Both leave a
    // record, although the user is told only once.
    EXPECT_EQ(outcomes, (std::vector<DiagnosticOutcome>{DiagnosticOutcome::interrupted, DiagnosticOutcome::failed}));
}

TEST(SidebarSelectionCoordinator, AnApplicationThatQuitIsRemovedSilently) {
    CoordinatorFixture fixture;
    // The workspace still lists pid 300, so the news that it has gone comes from the registry.
    fixture.registry->unavailableProcesses = {300};
    fixture.coordinator->activateRow(fixture.rowTitled("App 300"));
    EXPECT_EQ(fixture.registry->removedApplications, std::vector<std::int32_t>{300});
    EXPECT_EQ(fixture.refreshes, 1);
    EXPECT_TRUE(fixture.workspace->activated.empty());
    EXPECT_TRUE(fixture.shown.empty());

    // Running but refusing to come forward: said so, with its name as given.
    fixture.registry->unavailableProcesses.clear();
    fixture.workspace->activates = false;
    fixture.coordinator->activateRow(fixture.rowTitled("App 300"));
    // Nothing was shown until now, so the single entry comes from this second attempt.
    EXPECT_EQ(fixture.shown, std::vector<std::string>{"Could Not Switch Window: Could not activate App 300."});
}

TEST(SidebarSelectionCoordinator, WindowActionsActOnTheFirstWindowAskFirstAndReportFailures) {
    CoordinatorFixture fixture;
    WindowActionResult failure;
    failure.message = qt_test_support::hostileText();
    fixture.registry->actionResults = {failure};
    // Nothing is selected. A window action passes over App 300 in row 1 and takes One, whereas
    // Return would activate the application.
    fixture.coordinator->performWindowAction(WindowAction::minimize);
    fixture.settle();
    EXPECT_EQ(fixture.host.selected, fixture.rowTitled("One"));
    ASSERT_EQ(fixture.registry->performedActions.size(), 1u);
    EXPECT_EQ(fixture.registry->performedActions[0].title, "One");
    ASSERT_EQ(fixture.alerts->requests.size(), 1u);
    EXPECT_EQ(fixture.alerts->requests[0].messageText, "Vindrel Could Not Complete the Action");
    // The request carries the registry's message unchanged.
    EXPECT_EQ(fixture.alerts->requests[0].informativeText, QString::fromUtf8(qt_test_support::hostileText()));
    EXPECT_EQ(fixture.refreshes, 0);

    // A declined quit asks and does nothing more.
    fixture.alerts->answer = 0;
    fixture.coordinator->performWindowAction(WindowAction::quitApplication);
    fixture.settle();
    // The failure alert was the first request and the question is the second. Answer 0 is Cancel,
    // so the number of performed actions stays at one.
    EXPECT_EQ(fixture.alerts->requests.size(), 2u);
    EXPECT_EQ(fixture.registry->performedActions.size(), 1u);

    // A success refreshes the list.
    WindowActionResult success;
    success.success = true;
    fixture.registry->actionResults = {success};
    // Closing asks no question, so the answer 0 that is still set does not stand in its way.
    fixture.coordinator->performWindowAction(WindowAction::close);
    fixture.settle();
    EXPECT_EQ(fixture.refreshes, 1);
}

TEST(SidebarSelectionCoordinator, TheContextMenuOfferseActionsSettingsAndQuit) {
    CoordinatorFixture fixture;
    int settings = 0;
    fixture.coordinator->openSettings = [&] { ++settings; };
    const auto menu = fixture.coordinator->makeContextMenu(fixture.rowTitled("Two"));
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    // A menu text carries its shortcut after a tab, and section() keeps the part before it.
    // Separators give empty strings and so hold their place in the list.
    for (QAction* action : menu->actions()) titles << action->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(titles, (QStringList{"Activate Window", "", "Close Window", "Minimize Window", "Hide App", "Quit App…", "",
                                   "Open Settings", "", "Quit Vindrel"}));
    // The application row's menu has only the last three.
    EXPECT_EQ(fixture.coordinator->makeContextMenu(fixture.rowTitled("App 300"))->actions().size(), 3);

    // The menu is never popped up, so the test sends its opening and closing signals by hand;
    // through them the host learns whether a menu is open.
    emit menu->aboutToShow();
    EXPECT_TRUE(fixture.host.menuOpen);
    // Index 7 is Open Settings: separators are actions too and take up 1, 6 and 8.
    menu->actions()[7]->trigger();
    EXPECT_EQ(settings, 1);
    // Across opening the menu and choosing the item, the registry is told to cancel exactly once.
    EXPECT_EQ(fixture.registry->count("cancel"), 1u);
    emit menu->aboutToHide();
    EXPECT_FALSE(fixture.host.menuOpen);
    EXPECT_EQ(fixture.host.recorded.size(), 2u);
}

}  // namespace
