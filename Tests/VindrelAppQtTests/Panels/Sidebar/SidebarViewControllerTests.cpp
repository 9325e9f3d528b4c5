/*
 * Runs the sidebar's view controller against a scripted window registry, a manual executor and
 * real settings files in a temporary folder. A test publishes a snapshot, the controller turns it
 * into rows for the model and the table, and the test then checks rows, selection, scroll offset
 * and empty state. In the other direction, keys, button clicks and pointer events go in through
 * the real widgets and come out as callbacks, registry requests or alerts, which the fixture
 * counts. State carries over between publishes, so the order of the steps within a test matters.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <fstream>

#include "ScriptedRegistry/ScriptedWindowListRegistry.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarRevealView.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableAdapter.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarViewController.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarWindowTableView.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelAppQtTests/Panels/Sidebar/SidebarListFixtures.hpp"
#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11HostPlatform.hpp"

using namespace vindrel;
using namespace vindrel::qt_test_support;

namespace {

// Holds one controller with its collaborators and counts what it asks of them. The members are
// declared so that the controller is destroyed before the settings, registry and executor it was
// given, and the temporary folder goes last, after the repository that has its files there.
struct ViewFixture {
    explicit ViewFixture(SidebarDisplayScope scope = SidebarDisplayScope::allDisplays, bool corruptSettings = false,
                         HostPlatformDescription host = {}) {
        // The broken file has to exist before the repository is built, so that the repository
        // meets it on opening. The folder is created first because an output stream does not
        // create missing directories, and the temporary stream closes, and so writes its text, at
        // the end of its statement.
        if (corruptSettings) {
            std::filesystem::create_directories(folder / "support");
            std::ofstream(SettingsStore(ApplicationPaths(folder / "support")).paths.configFile()) << "{ not json";
        }
        settings = std::make_shared<AppSettingsRepository>(SettingsStore(ApplicationPaths(folder / "support")), center);
        // With a corrupt file no scope is saved, so the scope argument has no effect in that case.
        if (!corruptSettings) {
            AppSettings changed = settings->current();
            changed.sidebarDisplayScope = scope;
            settings->save(changed, false);
        }
        SidebarViewController::Dependencies dependencies;
        dependencies.executor = executor;
        dependencies.workspace = workspace;
        dependencies.ownProcessIdentifier = testOwnProcess;
        // The pointer counts as being on display 1 whatever displays the snapshot lists.
        dependencies.mouseDisplayID = [](const std::vector<DisplayInfo>&) { return std::optional<std::uint32_t>(1); };
        // This callback and the access check both read the same flag when they are called, so a
        // test can make the next click fail by changing it after the controller is built.
        dependencies.openAccessibilitySettings = [this] { return accessibilityOpens; };
        dependencies.checkWindowAccess = [this] {
            ++accessChecks;
            return accessibilityOpens;
        };
        // Counts requests to bring the application forward, so a test can tell whether an alert
        // came with one.
        dependencies.activateApplication = [this] { ++activations; };
        dependencies.alerts = alerts;
        dependencies.selection.beep = std::make_shared<CountingBeep>();
        dependencies.host = host;
        controller = std::make_unique<SidebarViewController>(settings, registry, dependencies);
        // Set once the controller exists, so size reports made while it was being constructed are
        // not counted.
        controller->contentSizeDidChange = [this] { ++sizeChanges; };
        controller->requestCopySupportSummary = [this] { ++supportSummaries; };
        // A list of 30 windows is far taller than 200 pixels, which gives the scrolling tests a
        // real range to move in.
        controller->view().resize(220, 200);
        controller->view().show();
    }
    // Hides the view while every member the callbacks touch is still alive. The check covers a
    // test that has already released the controller.
    ~ViewFixture() {
        if (controller) controller->view().hide();
    }

    // Builds windows numbered upwards from firstNode, with the number used both as identity and in
    // the title: windows(2, 50) gives "Window 50" and "Window 51". Two calls with the same
    // arguments describe the same windows, so publishing a changed copy reads as an update of the
    // existing list.
    static std::vector<WindowItem> windows(int count, std::uint64_t firstNode = 1) {
        std::vector<WindowItem> items;
        for (int index = 0; index < count; ++index) {
            const std::uint64_t node = firstNode + static_cast<std::uint64_t>(index);
            items.push_back(sidebarWindow(node, "Window " + std::to_string(node), 100));
        }
        return items;
    }
    void publish(std::vector<WindowItem> items) { registry->publish(sidebarSnapshot(std::move(items))); }
    // Finds a window's table row by title, or -1 when it is not listed. Headers count as rows, so
    // in a plain list "Window 1" is at row 1, below the "Windows" header at row 0.
    std::int64_t rowOf(const std::string& title) const {
        const auto& rows = controller->resultsModel().rows();
        for (std::size_t index = 0; index < rows.size(); ++index)
            if (const auto* window = std::get_if<SidebarListRow::Window>(&rows[index].value))
                if (window->item.title == title) return static_cast<std::int64_t>(index);
        return -1;
    }
    // Gives the title of the selected window. The result is empty when nothing is selected, when
    // the row is past the end, and also when the selected row is a header or an application, so an
    // empty result alone does not prove that there is no selection.
    std::string selectedTitle() const {
        const std::int64_t row = controller->tableView().selectedRow();
        const auto& rows = controller->resultsModel().rows();
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return "";
        const auto* window = std::get_if<SidebarListRow::Window>(&rows[static_cast<std::size_t>(row)].value);
        return window != nullptr ? window->item.title : "";
    }
    QScrollBar& scrollBar() const { return *controller->tableView().verticalScrollBar(); }
    // Sends the key straight to the table and returns once it has been handled, so no window focus
    // is needed.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&controller->tableView(), &event);
    }
    WindowListEmptyStateView& emptyState() const { return controller->emptyStateView(); }
    std::string emptyTitle() const { return emptyState().titleLabel().text().toStdString(); }

    test_support::TemporaryDirectory folder;
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::shared_ptr<AppSettingsRepository> settings;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    // Runs on the executor's clock, so the executor has to be declared above it.
    std::shared_ptr<test_support::ScriptedWindowListRegistry> registry =
        std::make_shared<test_support::ScriptedWindowListRegistry>(executor->clock());
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::unique_ptr<SidebarViewController> controller;
    bool accessibilityOpens = true;
    int accessChecks = 0;
    int activations = 0;
    int sizeChanges = 0;
    int supportSummaries = 0;
};

}  // namespace

TEST(SidebarViewController, TheFirstSnapshotReloadsEverythingReportsTheSizeAndSelectsNothing) {
    ViewFixture fixture;
    fixture.publish(ViewFixture::windows(3));
    EXPECT_EQ(fixture.controller->tableAdapter().resetCount(), 1);
    EXPECT_EQ(fixture.sizeChanges, 1);
    EXPECT_EQ(fixture.controller->tableView().selectedRow(), -1);
    EXPECT_TRUE(fixture.emptyState().isHidden());
    EXPECT_TRUE(fixture.controller->hasLoadedRows);

    // The panel moved the list to another display: the next snapshot is initial again and keeps no selection.
    fixture.controller->tableView().selectRow(fixture.rowOf("Window 2"));
    fixture.controller->hasLoadedRows = false;
    // The windows are the same as before, and with the flag still set such a snapshot would reload
    // nothing. The cleared flag alone causes the second reset.
    fixture.publish(ViewFixture::windows(3));
    EXPECT_EQ(fixture.controller->tableAdapter().resetCount(), 2);
    EXPECT_EQ(fixture.controller->tableView().selectedRow(), -1);
}

// A title rule hides a window from the sidebar as from every list. An application whose windows the rules all
// leave out is not offered under "Apps" either (choosing it would bring the hidden window forward); one with
// other windows keeps those, and one without any window stays listed.
TEST(SidebarViewController, ATitleRuleLeavesNoRowOrActionThatReachesAHiddenWindow) {
    ViewFixture fixture;
    // Put in place before the snapshot is published, so the first list is already built with the
    // rule.
    fixture.controller->currentSettings.ignoredWindowTitlePatterns = {"*Passwords*"};
    // The pattern matches the first and third title. That leaves application 100 with hidden
    // windows only, 101 with one visible window, and 102 without any window, one for each of the
    // cases described above.
    WindowIndexSnapshot snapshot = sidebarSnapshot({sidebarWindow(1, "Passwords.kdbx - KeePassXC", 100),
                                                    sidebarWindow(2, "notes.txt", 101),
                                                    sidebarWindow(3, "Passwords for the wiki", 101)},
                                                   {102});
    // All three applications are registered as running, so a row that wrongly reached 100 or 101
    // would show up in the list of activated processes.
    for (const std::int32_t pid : {100, 101, 102}) {
        RunningApplicationInfo running;
        running.processIdentifier = pid;
        fixture.workspace->running[pid] = running;
    }
    fixture.registry->publish(snapshot);

    std::vector<std::string> rows;
    // Flattens the rows into text in table order, with headers marked by "# ", so a single
    // comparison covers the sections, their order and their contents.
    for (const SidebarListRow& row : fixture.controller->resultsModel().rows()) {
        if (const auto* header = std::get_if<SidebarListRow::Header>(&row.value)) rows.push_back("# " + header->text);
        if (const WindowItem* window = row.windowItem()) rows.push_back(window->title);
        if (const ApplicationRecord* application = row.applicationRecord()) rows.push_back(application->localizedName);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"# Apps", "App 102", "# Windows", "notes.txt"}));

    // Every row chosen in turn: only the listed application and window are asked for.
    for (std::size_t row = 0; row < fixture.controller->resultsModel().rows().size(); ++row)
        fixture.controller->selectionCoordinator().activateRow(static_cast<std::int64_t>(row));
    EXPECT_EQ(fixture.workspace->activated, std::vector<std::int32_t>{102});
    EXPECT_EQ(fixture.registry->book.current() ? fixture.registry->book.current()->item().title : "", "notes.txt");
    // The activation runs out before the fixture goes, so nothing of it is left pending.
    for (int step = 0; step < 400; ++step) fixture.executor->advance(0.01);
    fixture.executor->runUntilIdle();
    EXPECT_EQ(fixture.registry->finishedTitles, std::vector<std::string>{"notes.txt"});
}

TEST(SidebarViewController, ARetitleReloadsOneRowAndKeepsSelectionAndScroll) {
    ViewFixture fixture;
    fixture.publish(ViewFixture::windows(30));
    fixture.controller->tableView().selectRow(fixture.rowOf("Window 20"));
    // Set after the selection, so any scrolling that selecting a row may cause does not change the
    // offset under test.
    fixture.scrollBar().setValue(150);
    const int resets = fixture.controller->tableAdapter().resetCount();
    const int sizeChanges = fixture.sizeChanges;

    std::vector<WindowItem> retitled = ViewFixture::windows(30);
    // Index 4 is "Window 5". Only its title differs, so identity, order and row count stay as they
    // were, and one row reload is enough, with no reset and no new size report.
    retitled[4].title = "Renamed";
    fixture.publish(retitled);
    EXPECT_EQ(fixture.controller->tableAdapter().resetCount(), resets);
    EXPECT_EQ(fixture.controller->tableAdapter().reloadedRowCount(), 1);
    EXPECT_EQ(fixture.selectedTitle(), "Window 20");
    EXPECT_EQ(fixture.scrollBar().value(), 150);
    EXPECT_EQ(fixture.sizeChanges, sizeChanges);
}

TEST(SidebarViewController, AWindowClosingAboveTheSelectionKeepsItsWindowAndClampsTheScroll) {
    ViewFixture fixture;
    fixture.publish(ViewFixture::windows(30));
    fixture.controller->tableView().selectRow(fixture.rowOf("Window 25"));
    // Starts at the very end of the range, where losing even one row makes the saved offset too
    // large.
    fixture.scrollBar().setValue(fixture.scrollBar().maximum());
    const int saved = fixture.scrollBar().value();
    // Makes sure that the list really scrolls; with no range, the offset checks below would pass
    // without testing anything.
    ASSERT_GT(saved, 100);

    // Window 2 closes: rows move, the selection follows its window and the offset returns.
    std::vector<WindowItem> fewer = ViewFixture::windows(30);
    // Removes "Window 2", the second entry. The row of "Window 25" moves up by one, so a selection
    // kept by row number would now be on "Window 26".
    fewer.erase(fewer.begin() + 1);
    fixture.publish(fewer);
    EXPECT_EQ(fixture.selectedTitle(), "Window 25");
    EXPECT_EQ(fixture.scrollBar().value(), std::min(saved, fixture.scrollBar().maximum()));

    // Ten more close above it: the saved offset is now past the end and is held at the new maximum.
    fewer.erase(fewer.begin(), fewer.begin() + 10);
    fixture.publish(fewer);
    EXPECT_EQ(fixture.selectedTitle(), "Window 25");
    EXPECT_LT(fixture.scrollBar().maximum(), saved);
    EXPECT_EQ(fixture.scrollBar().value(), fixture.scrollBar().maximum());
}

TEST(SidebarViewController, TheSelectedWindowClosingSelectsTheRowThatTookItsPlace) {
    ViewFixture fixture;
    fixture.publish(ViewFixture::windows(5));
    fixture.controller->tableView().selectRow(fixture.rowOf("Window 3"));
    std::vector<WindowItem> without = ViewFixture::windows(5);
    // "Window 3" was at row 3 below the header. Once it is gone "Window 4" moves into row 3, so
    // keeping the row number selects it.
    without.erase(without.begin() + 2);
    fixture.publish(without);
    EXPECT_EQ(fixture.selectedTitle(), "Window 4");

    // The last one closing falls back to the nearest row before it.
    fixture.controller->tableView().selectRow(fixture.rowOf("Window 5"));
    // The list was 1, 2, 4, 5 with "Window 5" at row 4. Without it the last row is 3, which is
    // "Window 4".
    without.pop_back();
    fixture.publish(without);
    EXPECT_EQ(fixture.selectedTitle(), "Window 4");

    // Nothing selected and nothing to keep: no selection after a full reload.
    fixture.controller->tableView().deselectAll();
    // Windows 50 and 51 share no identity with the earlier ones, so no old row can be carried
    // over.
    fixture.publish(ViewFixture::windows(2, 50));
    EXPECT_EQ(fixture.controller->tableView().selectedRow(), -1);
}

TEST(SidebarViewController, SuperRRefreshesNowAndAsksTheRegistryOnlyWithoutOtherModifiers) {
    ViewFixture fixture;
    fixture.publish(ViewFixture::windows(2));
    // A new window is known to the registry but not yet published.
    fixture.registry->snapshot = sidebarSnapshot(ViewFixture::windows(3));

    fixture.press(Qt::Key_R, Qt::MetaModifier | Qt::AltModifier);
    fixture.press(Qt::Key_R, Qt::MetaModifier | Qt::ShiftModifier);
    fixture.press(Qt::Key_R, Qt::NoModifier);
    EXPECT_TRUE(fixture.registry->refreshes.empty());
    EXPECT_EQ(fixture.rowOf("Window 3"), -1);

    fixture.press(Qt::Key_R, Qt::MetaModifier);
    // The row is there before the executor has been advanced, so the list is rebuilt during the
    // key press. The request to the registry is an additional refresh with a delay of 0.25 s.
    EXPECT_NE(fixture.rowOf("Window 3"), -1);
    ASSERT_EQ(fixture.registry->refreshes.size(), 1u);
    EXPECT_EQ(fixture.registry->refreshes[0].reason, WindowListRegistry::RefreshReason::manual);
    EXPECT_EQ(fixture.registry->refreshes[0].delay, 0.25);
}

TEST(SidebarViewController, TheCloseAndCancelKeysHide) {
    ViewFixture fixture;
    int hides = 0;
    // All three key combinations end in this one callback, although the table itself has separate
    // callbacks for escape and close.
    fixture.controller->requestHideSidebar = [&] { ++hides; };
    fixture.press(Qt::Key_W, Qt::MetaModifier);
    fixture.press(Qt::Key_Escape, Qt::NoModifier);
    fixture.press(Qt::Key_Period, Qt::MetaModifier);
    EXPECT_EQ(hides, 3);
}

TEST(SidebarViewController, AnUnavailableEngineOffersRetryAndTheSupportSummary) {
    ViewFixture fixture;
    WindowIndexSnapshot snapshot = sidebarSnapshot({});
    snapshot.windowEngineStatus = WindowEngineStatus::unavailable(WindowEngineUnavailableReason::connectionFailed);
    fixture.registry->publish(snapshot);
    ASSERT_FALSE(fixture.emptyState().isHidden());
    // The button references are kept and clicked directly, so the test goes through the same
    // signal path as a user's click.
    QPushButton& retry = fixture.emptyState().actionButton();
    QPushButton& summary = fixture.emptyState().secondaryActionButton();
    EXPECT_FALSE(retry.isHidden());
    EXPECT_EQ(retry.text().toStdString(), "Try Again");
    EXPECT_FALSE(summary.isHidden());
    EXPECT_EQ(summary.text().toStdString(), "Copy Support Summary");
    EXPECT_EQ(summary.toolTip().toStdString(), "Open runtime diagnostics.");
    retry.click();
    summary.click();
    EXPECT_EQ(fixture.registry->engineRetries, 1);
    EXPECT_EQ(fixture.supportSummaries, 1);

    // Starting with the same (empty) summary: rebuilt because the status differs.
    snapshot.windowEngineStatus = WindowEngineStatus::starting();
    // The window list is empty both times; a comparison of the rows alone would find no change and
    // leave the retry button showing.
    fixture.registry->publish(snapshot);
    EXPECT_TRUE(fixture.emptyState().actionButton().isHidden());
    EXPECT_TRUE(fixture.emptyState().secondaryActionButton().isHidden());
}

TEST(SidebarViewController, WithoutTrustTheEmptyStateOpensTheSettingsOrAlerts) {
    ViewFixture fixture;
    WindowIndexSnapshot snapshot = sidebarSnapshot({});
    // With the fixture's default host description, missing trust leads to the action that opens
    // the settings. The X11 test below passes another description and gets a different action from
    // the same snapshot.
    snapshot.accessibilityTrusted = false;
    fixture.registry->publish(snapshot);
    QPushButton& open = fixture.emptyState().actionButton();
    ASSERT_FALSE(open.isHidden());
    EXPECT_TRUE(fixture.emptyState().secondaryActionButton().isHidden());
    open.click();
    EXPECT_TRUE(fixture.alerts->requests.empty());

    // The callback now reports failure, so the same button raises an alert. The application is
    // brought forward for that alert only: the count is 1 after two clicks.
    fixture.accessibilityOpens = false;
    open.click();
    ASSERT_EQ(fixture.alerts->requests.size(), 1u);
    EXPECT_EQ(fixture.alerts->requests[0].messageText.toStdString(), "Could Not Open System Settings");
    EXPECT_EQ(fixture.alerts->requests[0].informativeText.toStdString(), "Could not open Accessibility settings.");
    EXPECT_EQ(fixture.activations, 1);
    // The access check belongs to hosts without a settings page and must not run here as well.
    EXPECT_EQ(fixture.accessChecks, 0);
}

// X11 has no settings page that grants window access: the action checks for the window manager again instead.
TEST(SidebarViewController, WithoutASettingsPageTheEmptyStateChecksForTheWindowManager) {
    // The first two arguments repeat the defaults; only the host description differs from the
    // ordinary fixture.
    ViewFixture fixture(SidebarDisplayScope::allDisplays, false, x11::hostPlatformDescription());
    WindowIndexSnapshot snapshot = sidebarSnapshot({});
    snapshot.accessibilityTrusted = false;
    fixture.registry->publish(snapshot);
    QPushButton& check = fixture.emptyState().actionButton();
    ASSERT_FALSE(check.isHidden());
    EXPECT_EQ(check.text().toStdString(), "Check for Window Manager Again");
    check.click();
    // A check that succeeds is silent. The second click below runs the check again instead of
    // reusing the first result, and only its failure raises an alert.
    EXPECT_EQ(fixture.accessChecks, 1);
    EXPECT_TRUE(fixture.alerts->requests.empty());

    fixture.accessibilityOpens = false;
    check.click();
    EXPECT_EQ(fixture.accessChecks, 2);
    ASSERT_EQ(fixture.alerts->requests.size(), 1u);
    EXPECT_EQ(fixture.alerts->requests[0].messageText.toStdString(), "Window Manager: not found");
    EXPECT_EQ(fixture.alerts->requests[0].informativeText.toStdString(), "No window manager is running yet.");
}

TEST(SidebarViewController, ShowAllDisplaysSavesTheScopeAndRebuildsTheList) {
    ViewFixture fixture(SidebarDisplayScope::currentDisplayOnly);
    int posts = 0;
    NotificationObserverToken observer = fixture.center->addObserver(
        std::string(NotificationName::vindrelSettingsDidChange), nullptr, [&](const Notification&) {
            // What the panel controller does with the settings the application hands it.
            fixture.controller->currentSettings = fixture.settings->current();
            ++posts;
        });
    WindowItem elsewhere = sidebarWindow(1, "Elsewhere", 100);
    // Display 2 starts at x = 1920, directly to the right of display 1. With the scope limited to
    // display 1 this window is filtered out, so the list is empty although the registry does have
    // a window.
    elsewhere.display = DisplayInfo{2, WindowFrame{1920, 0, 1920, 1080}, false};
    WindowIndexSnapshot snapshot = sidebarSnapshot({elsewhere});
    snapshot.displays = {DisplayInfo{1, WindowFrame{0, 0, 1920, 1080}, true}, *elsewhere.display};
    // The snapshot is only stored, not published, so that the target display can be set before
    // refreshRows reads it.
    fixture.registry->snapshot = snapshot;
    fixture.controller->targetDisplayID = 1;
    fixture.controller->refreshRows(false, false);
    QPushButton& showAll = fixture.emptyState().actionButton();
    ASSERT_FALSE(showAll.isHidden());
    EXPECT_EQ(showAll.text().toStdString(), "Show All Displays");

    fixture.controller->tableView().window()->activateWindow();
    showAll.click();
    EXPECT_EQ(fixture.settings->current().sidebarDisplayScope, SidebarDisplayScope::allDisplays);
    // The click saves the settings once, and that save posts the notification whose observer hands
    // the new scope to the controller. The row then appears without any new snapshot being
    // published.
    EXPECT_EQ(posts, 1);
    EXPECT_NE(fixture.rowOf("Elsewhere"), -1);
    EXPECT_TRUE(fixture.emptyState().isHidden());
}

TEST(SidebarViewController, AFailedScopeSaveAlertsAndKeepsTheList) {
    // The second argument leaves an unreadable settings file behind, which puts the repository in
    // its recovery state, where the save is refused.
    ViewFixture fixture(SidebarDisplayScope::currentDisplayOnly, true);
    ASSERT_TRUE(fixture.settings->isRecoveryRequired());
    fixture.controller->showAllDisplays();
    ASSERT_EQ(fixture.alerts->requests.size(), 1u);
    EXPECT_EQ(fixture.alerts->requests[0].messageText.toStdString(), "Could Not Update Sidebar");
    // Only the beginning is compared, because the text after the colon is the reason for the
    // failure.
    EXPECT_TRUE(fixture.alerts->requests[0].informativeText.toStdString().starts_with(
        "Could not update the Sidebar display setting: "));
    EXPECT_EQ(fixture.activations, 1);
    // Nothing has been published in this test, so the flag would be true only if the failed save
    // had gone on to refresh the list.
    EXPECT_FALSE(fixture.controller->hasLoadedRows);
}

TEST(SidebarViewController, IconOnlyHidesTheEmptyStateAndReportsTheSize) {
    ViewFixture fixture;
    fixture.publish({});
    EXPECT_FALSE(fixture.emptyState().isHidden());
    const int sizeChanges = fixture.sizeChanges;
    // Armed by hand, without a pointer event, to show that switching to icon-only clears it;
    // otherwise the next exit would ask for a collapse that has already happened.
    fixture.controller->pointerExitCollapseArmed = true;
    fixture.controller->setIconOnly(true);
    EXPECT_TRUE(fixture.emptyState().isHidden());
    EXPECT_FALSE(fixture.controller->pointerExitCollapseArmed);
    EXPECT_EQ(fixture.sizeChanges, sizeChanges + 1);
    // Setting the mode it already has reports no size again.
    fixture.controller->setIconOnly(true);
    EXPECT_EQ(fixture.sizeChanges, sizeChanges + 1);
    // A new empty snapshot while icon-only keeps it hidden.
    WindowIndexSnapshot starting = sidebarSnapshot({});
    starting.windowEngineStatus = WindowEngineStatus::starting();
    fixture.registry->publish(starting);
    EXPECT_TRUE(fixture.emptyState().isHidden());

    fixture.controller->setIconOnly(false);
    EXPECT_FALSE(fixture.emptyState().isHidden());
    // With a window listed, going to icon-only and back must not show the empty state: leaving the
    // mode decides by the rows and does not simply show the view again.
    fixture.publish(ViewFixture::windows(1));
    fixture.controller->setIconOnly(true);
    fixture.controller->setIconOnly(false);
    EXPECT_TRUE(fixture.emptyState().isHidden());
}

TEST(SidebarViewController, PointerEntryArmsTheExitAndTheStripAsksToExpand) {
    ViewFixture fixture;
    std::vector<std::string> raised;
    fixture.controller->pointerDidEnterSidebar = [&] { raised.push_back("enter"); };
    fixture.controller->requestExpandSidebar = [&] { raised.push_back("expand"); };
    fixture.controller->requestCollapseSidebar = [&] { raised.push_back("collapse"); };
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    // No entry has come before this exit, so it isn't armed and raises nothing.
    QApplication::sendEvent(&fixture.controller->view(), &leave);
    EXPECT_TRUE(raised.empty());
    QApplication::sendEvent(&fixture.controller->view(), &enter);
    QApplication::sendEvent(&fixture.controller->view(), &leave);
    QApplication::sendEvent(&fixture.controller->view(), &leave);
    fixture.controller->setIconOnly(true);
    QApplication::sendEvent(&fixture.controller->view(), &enter);
    // The first entry raises "enter" and arms the exit, the next exit raises "collapse" and
    // disarms it, and the exit after that is silent. In icon-only mode an entry raises "enter" and
    // then "expand", in that order.
    const std::vector<std::string> expected{"enter", "collapse", "enter", "expand"};
    EXPECT_EQ(raised, expected);
}

TEST(SidebarViewController, TheRefreshTraceNamesTheReload) {
    // Collects log entries in memory. It is installed before the traced controller exists, so both
    // refreshes are caught.
    auto sink = std::make_shared<CapturingLogSink>();
    Logger::setSink(sink);
    SidebarViewController::Dependencies dependencies;
    ViewFixture fixture;
    // Releases the fixture's own controller, so that only the traced one built below reacts to the
    // published snapshots. The fixture still supplies the settings, registry and executor, and as
    // it was created first it also outlives the traced controller.
    fixture.controller.reset();
    dependencies.executor = fixture.executor;
    dependencies.ownProcessIdentifier = testOwnProcess;
    dependencies.tracesRefresh = true;
    dependencies.host = HostPlatformDescription{};
    SidebarViewController traced(fixture.settings, fixture.registry, dependencies);
    traced.view();
    fixture.publish(ViewFixture::windows(2));
    // Publishes an identical list. The refresh still writes its trace line, but finds nothing to
    // reload and no change in height.
    fixture.publish(ViewFixture::windows(2));
    std::vector<std::string> lines;
    for (const auto& entry : sink->entries())
        if (entry.category == "SidebarRefresh") lines.push_back(entry.message);
    ASSERT_EQ(lines.size(), 2u);
    // Three rows are the "Windows" header plus two windows. Only the start of the line is
    // compared, because the duration at its end differs from run to run.
    EXPECT_TRUE(lines[0].starts_with("reload=all rows=3 heightChanged=true durationMS="));
    EXPECT_TRUE(lines[1].starts_with("reload=none rows=3 heightChanged=false durationMS="));
    Logger::setSink(nullptr);
}
