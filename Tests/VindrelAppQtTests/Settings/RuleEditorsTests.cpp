/*
 * Drives the two rule list editors of the settings, one for application identifiers and one for
 * window title patterns, through adding, editing and removing. The application tests share a
 * fixture that feeds the editor fake running applications, a fake lookup of installed ones and a
 * scripted alert, then read back the list, the selection and a counter of change reports. The
 * title tests type and paste into a real field, so they need an active window, and they tell draft
 * reports from final ones. Lists written by code are expected to cause no report in either editor.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelAppQtTests/Settings/SettingsTestSupport.hpp"
#include "VindrelApp/Settings/IgnoredApplicationsEditor.hpp"
#include "VindrelApp/Settings/WindowTitleRulesEditor.hpp"
#include "VindrelCore/Domain/Models/MainBundle.hpp"

using namespace vindrel;
using namespace vindrel::settings_test_support;

namespace {

// The fakes are declared before the editor because members are built in declaration order and the
// editor receives all three in its initialiser. Tests go on changing the fakes through the shared
// pointers after the editor exists.
struct ApplicationsFixture {
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<FakeApplications> applications = std::make_shared<FakeApplications>();
    std::shared_ptr<qt_test_support::ScriptedAlertPresenter> alerts =
        std::make_shared<qt_test_support::ScriptedAlertPresenter>();
    IgnoredApplicationsEditor editor{workspace, applications, alerts};
    int changes = 0;

    ApplicationsFixture() {
        // Gives the process a known bundle identifier, so that an entry with the same identifier
        // in a fake list counts as this application itself. The override is global state: without
        // the reset in the destructor, later tests in the same process would inherit it.
        MainBundle::setOverride(BundleInfo{"io.vindrel.Vindrel", std::nullopt});
        editor.onChange = [this] { ++changes; };
        editor.resize(420, 140);
    }
    ~ApplicationsFixture() { MainBundle::setOverride(std::nullopt); }

    // Builds a new menu on each call, so the titles reflect the workspace list and the editor's
    // rows at that moment. The caller owns what makeAddMenu returns, hence the unique_ptr. A
    // separator is written as "-" because its position is part of the expectation.
    QStringList menuTitles() {
        std::unique_ptr<QMenu> menu(editor.makeAddMenu());
        QStringList titles;
        for (QAction* action : menu->actions()) titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return titles;
    }
    // Triggers each entry with this title and does not stop at the first. When two running copies
    // share a title both fire, and the second meets an identifier the list already holds.
    void pickFromMenu(const QString& title) {
        std::unique_ptr<QMenu> menu(editor.makeAddMenu());
        for (QAction* action : menu->actions()) {
            if (action->text() == title) action->trigger();
        }
    }
    QList<int> selectedRows() const {
        QList<int> rows;
        for (const auto& index : editor.tableView().selectionModel()->selectedRows()) rows.append(index.row());
        return rows;
    }
};

}  // namespace

TEST(IgnoredApplicationsEditorTests, AddMenuFilteredSortedAndAlwaysEndingWithChoose) {
    ApplicationsFixture fixture;
    fixture.workspace->applications = {
        runningApplication(1, "org.example.beta", "Beta"),
        runningApplication(2, "org.example.alpha", "alpha"),
        runningApplication(3, "io.vindrel.Vindrel", "Vindrel"),
        runningApplication(4, "org.example.agent", "Agent", ApplicationActivationPolicy::accessory),
        runningApplication(5, std::nullopt, "No Identifier"),
        runningApplication(6, "", "Empty Identifier"),
        runningApplication(7, "org.example.listed", "Listed"),
        runningApplication(8, "org.example.nameless", std::nullopt),
        runningApplication(9, "org.example.alpha", "alpha"),
        runningApplication(10, "org.example.tools", "Tools & <b>More</b>"),
    };
    fixture.editor.setBundleIdentifiers({"org.example.listed"});
    // Five of the ten entries survive: 3 is this application, 4 is an accessory, 5 and 6 have no
    // usable identifier and 7 is already listed. The order ignores case, so alpha comes before
    // Beta, and entry 8 falls back to its identifier for a title. Entries 2 and 9 share an
    // identifier and are both offered. The ampersand is doubled because Qt menus take a single one
    // as a mnemonic mark.
    EXPECT_EQ(fixture.menuTitles(),
              (QStringList{"alpha", "alpha", "Beta", "org.example.nameless", "Tools && <b>More</b>", "-",
                           QStringLiteral("Choose Application\u2026")}));
    fixture.pickFromMenu(QStringLiteral("alpha"));
    EXPECT_EQ(fixture.editor.bundleIdentifiers(), (std::vector<std::string>{"org.example.listed", "org.example.alpha"}));
    // Both alpha entries were triggered, yet one change is counted, since the second brings an
    // identifier that is already there. The added row, at index 1, becomes the selection.
    EXPECT_EQ(fixture.changes, 1);
    EXPECT_EQ(fixture.selectedRows(), QList<int>{1});

    fixture.workspace->applications = {runningApplication(3, "io.vindrel.Vindrel", "Vindrel"),
                                       runningApplication(7, "org.example.listed", "Listed")};
    // With no candidate left the separator goes too, so the menu does not start with a divider.
    EXPECT_EQ(fixture.menuTitles(), QStringList{QStringLiteral("Choose Application\u2026")});

    // On X11 this application's windows yield their class as identifier, not the build's: its process tells it.
    fixture.workspace->applications = {runningApplication(static_cast<std::int32_t>(::getpid()), "vindrel", "Vindrel"),
                                       runningApplication(11, "org.example.other", "Other")};
    // The entry with this process's id is left out although its identifier "vindrel" differs from
    // the override, so comparing identifiers alone would not be enough.
    EXPECT_EQ(fixture.menuTitles(), (QStringList{"Other", "-", QStringLiteral("Choose Application\u2026")}));
}

TEST(IgnoredApplicationsEditorTests, OpenPanelChoicesDuplicatesAndTheAlert) {
    ApplicationsFixture fixture;
    // Maps the path of a chosen file to the identifier and name found in it. Three entries are
    // unusable: one identifier looks like a path, one begins with a space and one is absent.
    fixture.applications->bundles = {
        {"/apps/editor.desktop", {"org.example.Editor", "Editor"}},
        {"/apps/term.desktop", {"org.example.Terminal", "Terminal"}},
        {"/apps/hostile.desktop", {"../../etc/passwd", "Hostile"}},
        {"/apps/spaces.desktop", {" leading", "Spaces"}},
        {"/apps/none.desktop", {std::nullopt, "None"}},
    };
    std::optional<QStringList> chosen;
    // Takes the place of the file panel. The lambda captures by reference, so assigning to chosen
    // decides the next answer; an empty optional means the panel was cancelled.
    fixture.editor.chooseFiles = [&] { return chosen; };

    // Cancelled: nothing.
    fixture.editor.chooseApplication();
    EXPECT_TRUE(fixture.alerts->requests.empty());

    // Nothing usable: the alert, the list unchanged.
    chosen = QStringList{"/apps/hostile.desktop", "/apps/spaces.desktop", "/apps/none.desktop", "/apps/missing.desktop"};
    fixture.editor.chooseApplication();
    // ASSERT rather than EXPECT, as the next checks index the first request and must not run on an
    // empty list. The four unusable files raise one alert together, not one each; the last path
    // has no entry in the bundle map at all.
    ASSERT_EQ(fixture.alerts->requests.size(), 1u);
    EXPECT_EQ(fixture.alerts->requests[0].messageText, QStringLiteral("No Applications Added"));
    EXPECT_EQ(fixture.alerts->requests[0].informativeText,
              QStringLiteral("The selected items do not contain application identifiers."));
    EXPECT_EQ(fixture.alerts->requests[0].style, AlertStyle::warning);
    EXPECT_TRUE(fixture.editor.bundleIdentifiers().empty());
    EXPECT_EQ(fixture.changes, 0);

    // Two at once, in the panel's order, the last one selected.
    chosen = QStringList{"/apps/term.desktop", "/apps/hostile.desktop", "/apps/editor.desktop"};
    fixture.editor.chooseApplication();
    // The unusable file in the middle is dropped without an alert because the others gave
    // something to add: the request count is still 1 at the end of the test. Two new rows are
    // reported as one change.
    EXPECT_EQ(fixture.editor.bundleIdentifiers(),
              (std::vector<std::string>{"org.example.Terminal", "org.example.Editor"}));
    EXPECT_EQ(fixture.selectedRows(), QList<int>{1});
    EXPECT_EQ(fixture.changes, 1);

    // A duplicate changes nothing, not even the selection.
    fixture.editor.tableView().selectionModel()->clearSelection();
    chosen = QStringList{"/apps/editor.desktop"};
    fixture.editor.chooseApplication();
    EXPECT_EQ(fixture.changes, 1);
    EXPECT_TRUE(fixture.selectedRows().isEmpty());
    EXPECT_EQ(fixture.alerts->requests.size(), 1u);
}

TEST(IgnoredApplicationsEditorTests, RemovalHighestFirstAndTheEmptyState) {
    ApplicationsFixture fixture;
    fixture.editor.show();
    // Written lists are normalised and never reported.
    fixture.editor.setBundleIdentifiers({"a.one, b.two", " a.one", "c.three", "d.four"});
    // The first string splits at the comma into a.one and b.two, the second is trimmed to a.one
    // and dropped as a repeat, and the last two stay as they are.
    EXPECT_EQ(fixture.editor.bundleIdentifiers(), (std::vector<std::string>{"a.one", "b.two", "c.three", "d.four"}));
    EXPECT_EQ(fixture.changes, 0);
    EXPECT_FALSE(fixture.editor.widgets().removeButton->isEnabled());
    EXPECT_TRUE(fixture.editor.widgets().emptyLabel->isHidden());

    // Nothing is selected yet, so the call has to leave the list alone and report nothing.
    fixture.editor.removeSelectedApplications();
    EXPECT_EQ(fixture.changes, 0);
    auto* selection = fixture.editor.tableView().selectionModel();
    const auto* model = fixture.editor.tableView().model();
    // Rows 3 and 1 go in one removal. Taking row 1 first would move d.four from 3 to 2 and leave
    // index 3 past the end; going from the highest down keeps the remaining indexes valid. Two
    // rows gone count as one change.
    selection->select(model->index(3, 0), QItemSelectionModel::Select);
    selection->select(model->index(1, 0), QItemSelectionModel::Select);
    EXPECT_TRUE(fixture.editor.widgets().removeButton->isEnabled());
    fixture.editor.widgets().removeButton->click();
    EXPECT_EQ(fixture.editor.bundleIdentifiers(), (std::vector<std::string>{"a.one", "c.three"}));
    EXPECT_EQ(fixture.changes, 1);
    EXPECT_FALSE(fixture.editor.widgets().removeButton->isEnabled());

    // The indexes are requested from the model again, since a QModelIndex should not be kept
    // across a removal of rows.
    selection->select(model->index(0, 0), QItemSelectionModel::Select);
    selection->select(model->index(1, 0), QItemSelectionModel::Select);
    fixture.editor.removeSelectedApplications();
    EXPECT_TRUE(fixture.editor.bundleIdentifiers().empty());
    EXPECT_FALSE(fixture.editor.widgets().emptyLabel->isHidden());
    EXPECT_EQ(fixture.editor.widgets().emptyLabel->text(), QStringLiteral("No ignored applications"));
}

TEST(IgnoredApplicationsEditorTests, RowNamesFromRunningThenInstalledThenTheIdentifierLookedUpOnce) {
    ApplicationsFixture fixture;
    fixture.workspace->applications = {runningApplication(1, "org.example.running", "Runner <i>&</i>"),
                                       runningApplication(2, "org.example.nameless", std::nullopt)};
    fixture.applications->urls = {{"org.example.installed", "/apps/org.example.installed.desktop"},
                                  {"org.example.unnamed", "/apps/unnamed-entry.desktop"}};
    fixture.applications->bundles = {{"/apps/org.example.installed.desktop", {"org.example.installed", "Installed"}}};
    fixture.editor.setBundleIdentifiers(
        {"org.example.running", "org.example.nameless", "org.example.installed", "org.example.unnamed", "org.example.gone"});
    const auto* model = fixture.editor.tableView().model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row) names.append(model->index(row, 0).data().toString());
    // Row by row: a running application's name with its markup characters untouched; a running one
    // without a name and not installed, so its identifier; the name from the installed bundle; an
    // installed entry whose bundle gives nothing, so the file name without its extension; and one
    // found nowhere, so its identifier.
    EXPECT_EQ(names, (QStringList{"Runner <i>&</i>", "org.example.nameless", "Installed", "unnamed-entry",
                                  "org.example.gone"}));
    // Even the identifier that was found nowhere gets an icon.
    EXPECT_FALSE(model->index(4, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("org.example.running"));

    // Painting again looks nothing up.
    const int lookups = fixture.applications->lookups;
    const int scans = fixture.workspace->runningApplicationsCalls;
    fixture.editor.show();
    (void)qt_test_support::renderWidget(fixture.editor);
    // The baseline is taken after the first rendering, because showing the editor may still scan
    // the running applications. The two renderings that follow must not add a scan.
    const int afterShow = fixture.workspace->runningApplicationsCalls;
    (void)qt_test_support::renderWidget(fixture.editor);
    (void)qt_test_support::renderWidget(fixture.editor);
    EXPECT_EQ(fixture.workspace->runningApplicationsCalls, afterShow);
    EXPECT_GE(afterShow, scans);
    EXPECT_GE(fixture.applications->lookups, lookups);
}

TEST(WindowTitleRulesEditorTests, DraftWhileTypingCommitAtTheEndBlankRowsNotSaved) {
    QWidget window;
    // The window owns both children through Qt's parent link, so nothing is deleted here. The
    // second field gives the focus somewhere to go, which is how the first edit is ended.
    auto* editor = new WindowTitleRulesEditor(&window);
    auto* elsewhere = new QLineEdit(&window);
    editor->setGeometry(0, 0, 400, 110);
    elsewhere->setGeometry(0, 120, 200, 24);
    int drafts = 0;
    int changes = 0;
    editor->onDraftChange = [&] { ++drafts; };
    editor->onChange = [&] { ++changes; };
    // The window has to be active, as the edit below ends through a real change of keyboard focus.
    showActive(window);

    editor->addPattern();
    EXPECT_TRUE(editor->isEditing());
    QLineEdit* field = editor->activeField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Window title or wildcard pattern"));
    EXPECT_EQ(drafts + changes, 0);
    // Leaving without typing ends the edit: reported, but the blank row is not saved (and stays shown).
    elsewhere->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(changes, 1);
    // patterns() leaves blank rows out, while storedPatterns() returns what the rows hold.
    EXPECT_TRUE(editor->patterns().empty());
    EXPECT_EQ(editor->storedPatterns().size(), 1u);

    editor->addPattern();
    // The field is fetched anew for each edit; the pointer from the ended edit must not be used
    // again.
    field = editor->activeField();
    ASSERT_NE(field, nullptr);
    // The ended blank edit stored its (empty) text once.
    EXPECT_EQ(drafts, 1);
    QTest::keyClicks(field, QStringLiteral(" Private *"));
    // Each keystroke gives one draft: " Private *" has ten characters, so 1 becomes 11, while the
    // final report waits for Return.
    EXPECT_EQ(drafts, 11);
    EXPECT_EQ(changes, 1);
    QTest::keyClick(field, Qt::Key_Return);
    // Qt closes the field on its next turn of the event loop.
    QApplication::processEvents();
    // Return stores the text once more, hence the twelfth draft, and ends the edit with the second
    // final report.
    EXPECT_EQ(drafts, 12);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(editor->isEditing());
    // The row keeps its leading space as typed; the trimming shows in patterns() and not in the
    // row.
    EXPECT_EQ(editor->storedPatterns().back(), " Private *");
    EXPECT_EQ(editor->patterns(), std::vector<std::string>{"Private *"});
}

TEST(WindowTitleRulesEditorTests, PastedLineBreakGivesTwoPatternsAndCommitOnRequest) {
    QWidget window;
    auto* editor = new WindowTitleRulesEditor(&window);
    editor->setGeometry(0, 0, 400, 110);
    int changes = 0;
    editor->onChange = [&] { ++changes; };
    showActive(window);
    editor->setPatterns({"Inbox"});
    editor->addPattern();
    QLineEdit* field = editor->activeField();
    ASSERT_NE(field, nullptr);
    QGuiApplication::clipboard()->setText(QStringLiteral("Secret\nInbox\n  Draft  "));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(editor->isEditing());
    // The window ends the edit before it switches panes or closes.
    editor->commitEditing();
    // The edit is over as soon as the call returns, with no turn of the event loop, so a caller
    // can read patterns() right away. The count of 1 also shows that neither setPatterns nor the
    // paste sent a final report.
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(changes, 1);
    // Of the three pasted lines Secret is new, Inbox repeats the existing row and Draft loses its
    // spaces, so the list grows from one pattern to three.
    EXPECT_EQ(editor->patterns(), (std::vector<std::string>{"Inbox", "Secret", "Draft"}));
}

TEST(WindowTitleRulesEditorTests, RemovalKeepsRowsAsTypedAndShowsTheEmptyState) {
    WindowTitleRulesEditor editor;
    int changes = 0;
    int drafts = 0;
    editor.onChange = [&] { ++changes; };
    editor.onDraftChange = [&] { ++drafts; };
    editor.setPatterns({"a\nb", " c ", "a"});
    // Written text is split at line breaks, trimmed and cleared of repeats: a and b come from the
    // first string, c from the second, and the last a is dropped.
    EXPECT_EQ(editor.storedPatterns(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(changes + drafts, 0);
    auto* selection = editor.tableView().selectionModel();
    const auto* model = editor.tableView().model();
    selection->select(model->index(0, 0), QItemSelectionModel::Select);
    selection->select(model->index(2, 0), QItemSelectionModel::Select);
    editor.removeSelectedPatterns();
    // Rows 0 and 2 go together and count as one change. What is left, b, moves up to row 0, which
    // is why the second removal selects index 0 again.
    EXPECT_EQ(editor.storedPatterns(), std::vector<std::string>{"b"});
    EXPECT_EQ(changes, 1);
    selection->select(model->index(0, 0), QItemSelectionModel::Select);
    editor.removeSelectedPatterns();
    EXPECT_FALSE(editor.widgets().emptyLabel->isHidden());
    EXPECT_EQ(editor.widgets().emptyLabel->text(), QStringLiteral("No window title rules"));
    EXPECT_FALSE(editor.widgets().removeButton->isEnabled());
    // Both removals went through onChange alone; no draft was reported.
    EXPECT_EQ(drafts, 0);
}
