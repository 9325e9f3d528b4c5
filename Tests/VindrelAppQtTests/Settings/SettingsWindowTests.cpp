/*
 * Drives the settings window through its controller, view and panes, and checks what reaches the
 * settings file, the footer, the alerts and the notices. The window tests build a SettingsWorld
 * holding the replaceable surroundings: prepared alert answers, login items, clipboard and file
 * revealing. A click or a typed edit passes from a pane to the view controller, which saves
 * through the shared repository or keeps the edit as dirty. The tests then compare the file on
 * disk with the state in memory. What the window should find at opening, such as a damaged file,
 * has to be in place before it is constructed.
 */
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolBar>
#include <regex>

#include "VindrelAppQtTests/Settings/SettingsWindowTestSupport.hpp"
#include "VindrelApp/Settings/IgnoredApplicationsEditor.hpp"
#include "VindrelApp/Settings/SettingsRulesPane.hpp"
#include "VindrelApp/Settings/SettingsShortcutsPane.hpp"
#include "VindrelApp/Settings/SettingsSidebarPane.hpp"
#include "VindrelApp/Settings/SettingsWindowController.hpp"
#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"
#include "VindrelApp/Settings/WindowTitleRulesEditor.hpp"
#include "VindrelApp/WindowManagement/SwitchableOwnWindows.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidator.hpp"
#include "VindrelCore/Persistence/SettingsStore.hpp"

using namespace vindrel;
using namespace vindrel::settings_window_test_support;

namespace {

// Bundles one open settings window with the repository behind it. The world is held by reference,
// so it must be declared before this object and outlive it. The repository is kept here as well,
// so that tests can save past the window and recognise the sender of a notice by its address.
struct OpenWindow {
    SettingsWorld& world;
    std::shared_ptr<AppSettingsRepository> repository;
    std::unique_ptr<SettingsWindowController> controller;

    // The environment picks the first pane; the empty default leads to the general one. Events are
    // processed after showing, so that whatever Qt queued for the new window is delivered before a
    // test looks at it.
    explicit OpenWindow(SettingsWorld& settingsWorld, const std::map<std::string, std::string>& environment = {})
        : world(settingsWorld), repository(settingsWorld.makeRepository()) {
        controller = std::make_unique<SettingsWindowController>(repository, world.services(), environment);
        controller->showWindow();
        QApplication::processEvents();
    }
    SettingsViewController& view() const { return controller->settingsViewController(); }
    SettingsShortcutsPane& shortcuts() const { return view().shortcutsPane(); }
    QString footerText() const { return view().saveStatusLabel().text(); }
    // A recorded shortcut as the recorder reports it.
    void record(ShortcutRecorderControl& recorder, const std::string& description) const {
        recorder.setShortcutDescription(description);
        // Setting a description from code does not report a change, so the callback is called by
        // hand, as it would be after a key press. Without it the view would not learn of the edit.
        recorder.onChange();
    }
    // Reads the file anew through a separate store, so a check on the result speaks of the disk
    // and not of what the repository remembers.
    AppSettings saved() const { return SettingsStore{world.paths}.load(); }
};

}  // namespace

TEST(SettingsPaneTests, InitialPaneIsTheLowerCasedVariableOrGeneral) {
    struct Case {
        std::optional<std::string> value;
        SettingsPane expected;
    };
    // Lower-casing is the one change made before the comparison: "Rules" becomes "rules" and
    // matches, while " rules" keeps its leading space and falls back to the general pane. An unset
    // variable and an empty one fall back in the same way.
    const std::vector<Case> cases{{std::nullopt, SettingsPane::general},
                                  {"Rules", SettingsPane::rules},
                                  {" rules", SettingsPane::general},
                                  {"GENERAL", SettingsPane::general},
                                  {"sidebar", SettingsPane::sidebar},
                                  {"", SettingsPane::general}};
    for (const Case& entry : cases) {
        std::map<std::string, std::string> environment{{"HOME", "/home/user"}};
        // A case without a value leaves the variable out of the map altogether, which keeps
        // "unset" apart from the empty string tested by the last case.
        if (entry.value) environment["VINDREL_SETTINGS_PANE"] = *entry.value;
        EXPECT_EQ(SettingsPanes::initialPane(environment), entry.expected) << entry.value.value_or("(unset)");
    }
    EXPECT_EQ(SettingsPanes::toolbarIdentifier(SettingsPane::shortcuts), "vindrel.settings.shortcuts");
    EXPECT_EQ(SettingsPanes::fromToolbarIdentifier("vindrel.settings.rules"), SettingsPane::rules);
    // This identifier has the same prefix as those of the panes, so the prefix alone is not
    // enough: the last part must name a pane too.
    EXPECT_EQ(SettingsPanes::fromToolbarIdentifier("vindrel.settings.toolbar"), std::nullopt);
}

TEST(SettingsWindowTests, WindowOpensOnTheChosenPaneWithItsTitleSizeAndToolbar) {
    SettingsWorld world;
    OpenWindow open(world, {{"VINDREL_SETTINGS_PANE", "Rules"}});
    SettingsWindow& window = open.controller->window();
    EXPECT_EQ(window.windowTitle().toStdString(), "Vindrel Settings");
    // The open window is listed under its title, and the comparison with a whole set also proves
    // that no other title is listed.
    EXPECT_EQ(SwitchableOwnWindows::titles(), std::set<std::string>{"Vindrel Settings"});
    EXPECT_EQ(open.view().selectedPane(), SettingsPane::rules);
    EXPECT_TRUE(open.controller->toolbarAction(SettingsPane::rules).isChecked());
    // The size is measured on the view inside the window, not on the window itself.
    EXPECT_EQ(open.view().size(), QSize(640, 520));
    EXPECT_EQ(open.controller->toolbarAction(SettingsPane::sidebar).toolTip(), QStringLiteral("Show Sidebar settings"));
    EXPECT_EQ(open.controller->settingsToolbar().toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(open.controller->settingsToolbar().isMovable());

    // The toolbar and the shown pane agree; an identifier of no pane is ignored.
    open.controller->toolbarAction(SettingsPane::shortcuts).trigger();
    EXPECT_EQ(open.view().selectedPane(), SettingsPane::shortcuts);
    open.controller->selectToolbarPane("vindrel.settings.toolbar");
    EXPECT_EQ(open.view().selectedPane(), SettingsPane::shortcuts);

    // Closing hides; the next showing restores the size and keeps the pane.
    window.resize(900, 700);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    open.controller->showWindow();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(open.view().size(), QSize(640, 520));
    EXPECT_EQ(open.view().selectedPane(), SettingsPane::shortcuts);
}

TEST(SettingsWindowTests, ACheckboxSavesOnceNotifiesOnceAndLeavesTheWindowClean) {
    SettingsWorld world;
    OpenWindow open(world);
    // Counting starts after the window has opened, and the notices are cleared for the same
    // reason: the numbers below belong to the click alone.
    FileWriteCounter counter(world.paths.baseDirectory, "config.json");
    world.notices.clear();

    open.view().generalPane().developerModeButton().click();

    // One click means one write and one notice. If the view answered the notice of its own save by
    // saving again, both counts would go above one.
    EXPECT_EQ(counter.writes(), 1);
    ASSERT_EQ(world.notices.size(), 1u);
    // The second half of a notice is its sender, here the address of the repository the window was
    // given.
    EXPECT_EQ(world.notices[0].second, open.repository.get());
    EXPECT_TRUE(open.saved().developerModeEnabled);
    EXPECT_TRUE(open.repository->current().developerModeEnabled);
    EXPECT_FALSE(open.view().isDirty());
    EXPECT_FALSE(open.controller->window().isWindowModified());
    EXPECT_EQ(open.controller->window().windowTitle().toStdString(), "Vindrel Settings");
    // isVisibleTo asks whether the footer would show if the view did, so the answer depends on the
    // footer having been hidden and not on the state of the window on screen.
    EXPECT_FALSE(open.view().footer().isVisibleTo(&open.view()));
}

TEST(SettingsWindowTests, AnInvalidShortcutIsShownInRedWritesNothingAndTheNextSaveShowsItsRecorder) {
    SettingsWorld world;
    OpenWindow open(world);
    // Qt gives keyboard focus to widgets of the active window, and this test ends by checking
    // which recorder holds the focus.
    QApplication::setActiveWindow(&open.controller->window());
    FileWriteCounter counter(world.paths.baseDirectory, "config.json");
    world.notices.clear();

    // The Current App Windows shortcut repeats the Recent Windows one.
    open.record(open.shortcuts().reverseRecentRecorder(), "Command-Tab");
    const auto error = open.shortcuts().currentValidationError();
    // Stops the test when there is no error, because the next check dereferences it.
    ASSERT_TRUE(error);
    // The expected text is built from the error itself with the naming the pane uses, so the
    // wording can change without touching this test.
    EXPECT_EQ(open.footerText().toStdString(), error->userMessage(open.shortcuts().shortcutNaming()));
    EXPECT_EQ(open.view().saveStatusColor(), SettingsStatusColor::red);
    EXPECT_TRUE(open.view().isDirty());
    EXPECT_TRUE(open.controller->window().isWindowModified());
    EXPECT_EQ(counter.writes(), 0);
    EXPECT_TRUE(world.notices.empty());
    // Restoring defaults is the way out.
    EXPECT_TRUE(open.view().generalPane().restoreDefaultsButton().isEnabled());

    // Puts another pane in front, so that the failing save below has to do the whole way back:
    // select the shortcuts pane, tick its toolbar action and focus the recorder that holds the
    // repeated shortcut.
    open.controller->selectToolbarPane("vindrel.settings.general");
    EXPECT_FALSE(open.view().saveSettings());
    EXPECT_EQ(open.view().selectedPane(), SettingsPane::shortcuts);
    EXPECT_TRUE(open.controller->toolbarAction(SettingsPane::shortcuts).isChecked());
    EXPECT_EQ(open.controller->window().focusWidget(), &open.shortcuts().reverseRecentRecorder());
    EXPECT_EQ(counter.writes(), 0);
}

// Turning shortcuts off must be possible even while a recorder holds an invalid text. The reverse
// recorder says "Command-Tab", which repeats the recent one; once shortcuts are off, the save goes
// through and the file gets "Command-Backtick" in its place.
TEST(SettingsWindowTests, DisabledShortcutsSaveTheDefaultsInPlaceOfInvalidTexts) {
    SettingsWorld world;
    OpenWindow open(world);
    open.record(open.shortcuts().reverseRecentRecorder(), "Command-Tab");
    // Makes sure the repeated shortcut really is unsaved, since otherwise the click below would
    // not have an invalid text to get past.
    ASSERT_TRUE(open.view().isDirty());

    open.shortcuts().enabledButton().click();

    const AppSettings saved = open.saved();
    EXPECT_FALSE(saved.keyboardShortcutsEnabled);
    EXPECT_EQ(saved.switcherHotkeyDescription, "Command-Tab");
    EXPECT_EQ(saved.switcherReverseHotkeyDescription, "Command-Backtick");
    EXPECT_TRUE(open.footerText().isEmpty());
}

TEST(SettingsWindowTests, APatternBeingTypedIsNotSavedWhileTheDirtyMarkFollowsTheTyping) {
    SettingsWorld world;
    OpenWindow open(world, {{"VINDREL_SETTINGS_PANE", "rules"}});
    // The field needs an active window to take the focus, and the end of the edit further down
    // depends on the focus leaving it.
    settings_test_support::showActive(open.controller->window());
    FileWriteCounter counter(world.paths.baseDirectory, "config.json");
    WindowTitleRulesEditor& editor = open.view().rulesPane().titleRulesEditor();

    editor.addPattern();
    QLineEdit* field = editor.activeField();
    // Keys are sent to this pointer next, so the test cannot go on without an open field.
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("Priv"));
    EXPECT_TRUE(open.view().isDirty());
    EXPECT_EQ(counter.writes(), 0);
    // Four presses remove the four letters of "Priv". With the field empty again there is nothing
    // to save, so the dirty mark goes out although the field is still open for typing.
    QTest::keyClick(field, Qt::Key_Backspace, Qt::NoModifier);
    QTest::keyClick(field, Qt::Key_Backspace, Qt::NoModifier);
    QTest::keyClick(field, Qt::Key_Backspace, Qt::NoModifier);
    QTest::keyClick(field, Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_FALSE(open.view().isDirty());
    QTest::keyClicks(field, QStringLiteral("Private *"));
    EXPECT_TRUE(open.view().isDirty());
    EXPECT_EQ(counter.writes(), 0);

    // Switching panes ends the edit, which saves it.
    open.controller->selectToolbarPane("vindrel.settings.general");
    // The nine characters of "Private *" lead to a single write, made when the edit ends and not
    // key by key.
    EXPECT_EQ(counter.writes(), 1);
    EXPECT_EQ(open.saved().ignoredWindowTitlePatterns, std::vector<std::string>{"Private *"});
    EXPECT_FALSE(open.view().isDirty());
}

TEST(SettingsWindowTests, AnOutsideSaveAndAnUnsavedLocalEditAreBothKept) {
    SettingsWorld world;
    OpenWindow open(world);
    // The user's edit of the ignored applications, not saved yet.
    open.view().rulesPane().ignoredApplicationsEditor().setBundleIdentifiers({"org.example.Mail"});

    // Starts from the settings the repository holds, which do not contain the edit of the ignored
    // applications. The save below therefore carries the new display scope and nothing of the
    // unsaved edit.
    AppSettings elsewhere = open.repository->current();
    elsewhere.sidebarDisplayScope = SidebarDisplayScope::allDisplays;
    open.repository->save(elsewhere, true);

    // The notification merged the outside change into the controls without losing the edit.
    EXPECT_EQ(open.view().rulesPane().ignoredApplicationsEditor().bundleIdentifiers(),
              std::vector<std::string>{"org.example.Mail"});
    // The merge does not count as a save of the local edit: the application list is still found in
    // the controls alone, so the window stays dirty.
    EXPECT_TRUE(open.view().isDirty());
    // This save must write both changes. A window that wrote the settings as it read them at
    // opening, plus its own edit, would put the old display scope back.
    ASSERT_TRUE(open.view().saveSettings());
    const AppSettings saved = open.saved();
    EXPECT_EQ(saved.sidebarDisplayScope, SidebarDisplayScope::allDisplays);
    EXPECT_EQ(saved.ignoredBundleIdentifiers, std::vector<std::string>{"org.example.Mail"});
    EXPECT_FALSE(open.view().isDirty());
}

// The prepared answers are positions in the button list: 0 is Retry, 1 is Discard Changes and 2 is
// Cancel, while an empty answer stands for Escape. The repeated shortcut keeps the save failing
// throughout, so Discard is the answer that lets the window close.
TEST(SettingsWindowTests, CloseGuardRetriesDiscardsOrCancels) {
    SettingsWorld world;
    OpenWindow open(world);
    SettingsWindow& window = open.controller->window();
    open.record(open.shortcuts().reverseRecentRecorder(), "Command-Tab");

    // Escape is Cancel: the window stays with the edit; a quit asking the same question is refused.
    world.alerts->answers = {std::nullopt};
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(world.alerts->requests.size(), 1u);
    // Refers into the list of requests, so it is read before the next question adds to that list.
    const AlertRequest& request = world.alerts->requests[0];
    EXPECT_EQ(request.messageText, QStringLiteral("Some Changes Could Not Be Saved"));
    EXPECT_EQ(request.informativeText, QStringLiteral("Correct any invalid settings or retry saving before closing."));
    EXPECT_EQ(request.buttonTitles,
              (QStringList{QStringLiteral("Retry"), QStringLiteral("Discard Changes"), QStringLiteral("Cancel")}));
    // Position 2 is Cancel in the titles just compared, so Escape and the Cancel button lead to
    // the same outcome.
    EXPECT_EQ(request.escapeButton, 2);
    world.alerts->answers = {2};
    EXPECT_FALSE(open.view().shouldCloseWindow());
    EXPECT_EQ(open.shortcuts().reverseRecentRecorder().shortcutDescription(), "Command-Tab");

    // Retry saves again, which still fails.
    world.alerts->answers = {0};
    EXPECT_FALSE(open.view().shouldCloseWindow());

    // Discard puts the saved shortcut back and closes.
    world.alerts->answers = {1};
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(open.shortcuts().reverseRecentRecorder().shortcutDescription(), "Command-Backtick");
    EXPECT_FALSE(open.view().isDirty());
    EXPECT_TRUE(open.footerText().isEmpty());
    // Nothing to save: no question.
    const std::size_t asked = world.alerts->requests.size();
    EXPECT_TRUE(open.view().shouldCloseWindow());
    EXPECT_EQ(world.alerts->requests.size(), asked);
}

TEST(SettingsWindowTests, RestoreDefaultsAsksThenSavesEverythingButOnboarding) {
    SettingsWorld world;
    AppSettings custom;
    custom.onboardingCompleted = true;
    custom.developerModeEnabled = true;
    custom.ignoredBundleIdentifiers = {"org.example.Mail"};
    // Written before the window opens, so the window starts from these settings and has something
    // to restore.
    SettingsStore{world.paths}.save(custom);
    OpenWindow open(world);

    // Position 1 is also the escape button of this question, as checked below. After it the file
    // must still equal the custom settings in every field, not just in those the test set.
    world.alerts->answers = {1};
    open.view().generalPane().restoreDefaultsButton().click();
    EXPECT_EQ(open.saved(), custom);
    ASSERT_EQ(world.alerts->requests.size(), 1u);
    EXPECT_EQ(world.alerts->requests[0].messageText, QStringLiteral("Restore All Default Settings?"));
    EXPECT_EQ(world.alerts->requests[0].escapeButton, 1);

    world.alerts->answers = {0};
    open.view().generalPane().restoreDefaultsButton().click();
    // The expected result is the defaults with the onboarding flag carried over from the custom
    // settings; developer mode and the ignored application are gone.
    AppSettings expected = AppSettings::defaults();
    expected.onboardingCompleted = true;
    EXPECT_EQ(open.saved(), expected);
    // With the defaults in force there is nothing left to restore, so the button turns itself off.
    EXPECT_FALSE(open.view().generalPane().restoreDefaultsButton().isEnabled());
}

// Follows one damaged file through the protected state: opening, clicks that must not have an
// effect, a cancelled recovery and finally a repair. The order matters, since the closing steps
// reuse the window and the list of controls from the first part.
TEST(SettingsWindowTests, ADamagedFileIsProtectedUntilRecoveredAndRetryPostsOnce) {
    SettingsWorld world;
    // The text breaks off inside a key, so it cannot be parsed as JSON.
    const std::string damaged = "{\"schemaVersion\": 1, \"keyboardShortcuts";
    writeFile(world.configFile(), damaged);
    OpenWindow open(world);
    FileWriteCounter counter(world.paths.baseDirectory, "config.json");

    EXPECT_EQ(open.footerText(), QStringLiteral("Settings are protected. Recovery required."));
    EXPECT_EQ(open.view().saveStatusColor(), SettingsStatusColor::red);
    EXPECT_TRUE(open.view().recoveryButton().isVisibleTo(&open.view()));
    EXPECT_EQ(open.view().recoveryButton().text(), QString::fromUtf8("Recover Settings\u2026"));

    // Read-only: every control that would save is disabled and shows the settings as read, so no edit can look
    // saved; what saves nothing stays at hand.
    SettingsViewController& view = open.view();
    // The list is walked twice, first to see the controls disabled and after the repair to see
    // them enabled again. The names are there for the failure message. A new control that saves
    // something belongs in this list.
    const std::vector<std::pair<const char*, QWidget*>> saving{
        {"developer mode", &view.generalPane().developerModeButton()},
        {"launch at login", &view.generalPane().launchAtLoginButton()},
        {"restore defaults", &view.generalPane().restoreDefaultsButton()},
        {"preview updates", &view.generalPane().previewUpdatesButton()},
        {"retry launch at login", &view.generalPane().retryLoginItemButton()},
        {"shortcuts enabled", &view.shortcutsPane().enabledButton()},
        {"recent recorder", &view.shortcutsPane().recentRecorder()},
        {"sidebar access", view.sidebarPane().accessModeButtons().front().second},
        {"ignored applications", &view.rulesPane().ignoredApplicationsEditor()},
        {"title rules", &view.rulesPane().titleRulesEditor()},
    };
    for (const auto& [name, control] : saving) EXPECT_FALSE(control->isEnabled()) << name;
    for (QWidget* control : std::initializer_list<QWidget*>{&view.recoveryButton(),
                                                           &view.generalPane().copySupportSummaryButton(),
                                                           &view.generalPane().revealSupportFolderButton()})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    const bool launchAtLogin = view.generalPane().launchAtLoginButton().isChecked();
    // Qt ignores click() on a disabled button. The clicks show that neither the settings file nor
    // the stores beside it, for the update channel and the autostart entry, are reached.
    view.generalPane().launchAtLoginButton().click();
    view.generalPane().developerModeButton().click();
    view.generalPane().previewUpdatesButton().click();
    view.generalPane().retryLoginItemButton().click();
    EXPECT_TRUE(world.userDefaults.empty()) << "the update channel is stored too";
    EXPECT_TRUE(world.loginItems.calls.empty()) << "nor is the autostart entry";
    EXPECT_EQ(view.generalPane().launchAtLoginButton().isChecked(), launchAtLogin);
    EXPECT_FALSE(view.generalPane().launchAtLoginStatusLabel().text().startsWith(QStringLiteral("Will turn")));
    EXPECT_FALSE(view.isDirty());
    // Nothing is dirty, so the close guard lets the window go. Protection must not keep the user
    // from closing it.
    EXPECT_TRUE(view.shouldCloseWindow());
    EXPECT_EQ(counter.writes(), 0);
    // Compares the text as a whole: the damaged file has to survive unchanged, because it is what
    // a later recovery would work from.
    EXPECT_EQ(readFile(world.configFile()), damaged);
    EXPECT_EQ(open.footerText(), QStringLiteral("Settings are protected. Recovery required."));

    // Cancel keeps the state; Retry Reading after a repair ends it and tells the application once.
    world.alerts->requests.clear();
    // Position 3 is Cancel in the button list checked below, and also the escape button.
    world.alerts->answers = {3};
    open.view().recoveryButton().click();
    ASSERT_EQ(world.alerts->requests.size(), 1u);
    const AlertRequest& alert = world.alerts->requests[0];
    EXPECT_EQ(alert.messageText, QStringLiteral("Settings Could Not Be Read"));
    // The message is compared up to its blank line, so what comes after that is left open here.
    EXPECT_TRUE(alert.informativeText.startsWith(QStringLiteral(
        "Your original file has not been changed. Saving is disabled until recovery. If this file was created by a "
        "newer Vindrel version, reopen it with that version.\n\n")));
    EXPECT_EQ(alert.buttonTitles, (QStringList{QStringLiteral("Retry Reading"), QStringLiteral("Show Settings File"),
                                               QString::fromUtf8("Back Up and Reset\u2026"), QStringLiteral("Cancel")}));
    EXPECT_EQ(alert.defaultButton, 0);
    EXPECT_EQ(alert.escapeButton, 3);
    EXPECT_TRUE(open.repository->isRecoveryRequired());

    AppSettings repaired;
    repaired.sidebarScreenEdge = SidebarScreenEdge::left;
    // Writes a valid file from outside, as a user repairing it would. The left screen edge is the
    // mark by which the test later recognises that this file was read.
    writeFile(world.configFile(), AppSettings(repaired).toJson().dump());
    world.notices.clear();
    world.alerts->answers = {0};
    open.view().recoveryButton().click();
    EXPECT_FALSE(open.repository->isRecoveryRequired());
    // The notices were cleared just before the retry, so this one belongs to the successful
    // reading. It tells the rest of the application that the settings have changed.
    EXPECT_EQ(world.notices.size(), 1u);
    EXPECT_TRUE(open.footerText().isEmpty());
    EXPECT_FALSE(open.view().recoveryButton().isVisibleTo(&open.view()));
    EXPECT_EQ(open.repository->current().sidebarScreenEdge, SidebarScreenEdge::left);
    // (Restore Defaults follows whether the settings differ from the defaults.)
    for (const auto& [name, control] : saving) {
        if (control != &view.generalPane().restoreDefaultsButton()) {
            EXPECT_TRUE(control->isEnabled()) << name;
        }
    }
}

TEST(SettingsWindowTests, NewerFilesAndFailedRetriesShowTheirOwnTexts) {
    SettingsWorld world;
    // The schema number is higher than the one this program handles, yet the JSON itself is sound.
    // That makes it a different case from a damaged file: known fields are used, while saving
    // stays off.
    writeFile(world.configFile(), R"({"schemaVersion": 99, "developerModeEnabled": true})");
    OpenWindow open(world);
    // The understood preferences are on screen.
    EXPECT_TRUE(open.view().generalPane().developerModeButton().isChecked());

    // Two answers are needed. The first chooses to read again, which fails because the file is
    // still the newer one; the second closes the alert about that failure.
    world.alerts->answers = {0, 0};
    open.view().recoveryButton().click();
    ASSERT_EQ(world.alerts->requests.size(), 2u);
    EXPECT_EQ(world.alerts->requests[0].messageText, QStringLiteral("Settings Are From a Newer Version"));
    EXPECT_TRUE(world.alerts->requests[0].informativeText.startsWith(
        QStringLiteral("Vindrel is using the preferences it understands from this file, but will not change it. Reopen "
                       "the newer Vindrel to edit settings, or back up and reset to edit them here.\n\n")));
    EXPECT_EQ(world.alerts->requests[1].messageText, QStringLiteral("Settings Recovery Failed"));
    // The second alert shows the error the repository kept from its latest reading, so the two
    // texts must be identical.
    EXPECT_EQ(world.alerts->requests[1].informativeText.toStdString(), *open.repository->lastLoadErrorDescription());
    EXPECT_TRUE(open.repository->isRecoveryRequired());

    // Show Settings File reveals the file and changes nothing.
    world.alerts->answers = {1};
    open.view().recoveryButton().click();
    ASSERT_EQ(world.files->revealed.size(), 1u);
    EXPECT_EQ(world.files->revealed[0], world.configFile());
}

TEST(SettingsWindowTests, BackUpAndResetKeepsTheOriginalBytesAndRevealsTheCopy) {
    SettingsWorld world;
    const std::string damaged = "not json at all";
    writeFile(world.configFile(), damaged);
    OpenWindow open(world);
    world.notices.clear();

    // The first answer picks Back Up and Reset from the recovery question, the second confirms it
    // in the question that follows.
    world.alerts->answers = {2, 0};
    open.view().recoveryButton().click();
    ASSERT_EQ(world.alerts->requests.size(), 2u);
    EXPECT_EQ(world.alerts->requests[1].messageText, QStringLiteral("Back Up and Reset Settings?"));
    ASSERT_EQ(world.files->revealed.size(), 1u);
    // The name of the copy has a part that differs from run to run, so the test learns the path
    // from the request to reveal it.
    const std::filesystem::path copy = world.files->revealed[0];
    EXPECT_EQ(copy.parent_path(), world.paths.baseDirectory);
    // The identifier has the grouping of a UUID: eight hexadecimal digits, three groups of four
    // and one of twelve, between the fixed prefix and the ending.
    EXPECT_TRUE(std::regex_match(copy.filename().string(),
                                 std::regex("settings-recovery-[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\.json")))
        << copy;
    EXPECT_EQ(readFile(copy), damaged);
    AppSettings expected = AppSettings::defaults();
    // The damaged text could not supply this flag, so the reset itself has to set it. The other
    // fields are plain defaults.
    expected.onboardingCompleted = true;
    EXPECT_EQ(open.saved(), expected);
    EXPECT_EQ(world.notices.size(), 1u);
    EXPECT_FALSE(open.repository->isRecoveryRequired());
    EXPECT_TRUE(open.footerText().isEmpty());

    // Saving works again.
    open.view().generalPane().developerModeButton().click();
    EXPECT_TRUE(open.saved().developerModeEnabled);
}

TEST(SettingsWindowTests, OpeningTheWindowAfterAnOutsideEditTellsTheApplication) {
    SettingsWorld world;
    // The repository reads its settings before the file is edited, so it holds the older state
    // when the controller is built.
    auto repository = world.makeRepository();
    AppSettings edited;
    edited.keyboardShortcutsEnabled = false;
    writeFile(world.configFile(), edited.toJson().dump());
    world.notices.clear();

    // Building the controller is enough to make the repository read the file again; the window is
    // not shown in this test.
    SettingsWindowController controller(repository, world.services(), {});
    ASSERT_EQ(world.notices.size(), 1u);
    EXPECT_EQ(world.notices[0].second, repository.get());
    EXPECT_FALSE(repository->current().keyboardShortcutsEnabled);
    EXPECT_FALSE(controller.settingsViewController().shortcutsPane().enabledButton().isChecked());

    // An unchanged file reloads silently.
    SettingsWindowController again(repository, world.services(), {});
    EXPECT_EQ(world.notices.size(), 1u);
}

TEST(SettingsWindowTests, FailedOpeningsStayInTheFooter) {
    SettingsWorld world;
    // Three surroundings are set to fail before the window opens: the permission is missing,
    // settings pages do not open and the folder cannot be shown.
    world.trusted = false;
    world.settingsPagesOpen = false;
    world.files->answer = false;
    OpenWindow open(world);
    SettingsGeneralPane& general = open.view().generalPane();

    general.repairAccessibilityPermission();
    EXPECT_EQ(open.footerText(), QStringLiteral("Could not open Accessibility settings."));
    EXPECT_EQ(open.view().saveStatusColor(), SettingsStatusColor::red);
    general.openLoginItemsSettings();
    EXPECT_EQ(open.footerText(), QStringLiteral("Could not open Login Items settings."));
    general.revealSupportFolder();
    EXPECT_EQ(open.footerText(), QStringLiteral("Could not open support folder."));
    // Even though the folder could not be shown, it must be accessible to its owner alone. The
    // mask keeps the nine ordinary permission bits, so the comparison is with 0700 and special
    // bits do not disturb it.
    EXPECT_EQ((std::filesystem::status(world.paths.baseDirectory).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_all);

    // Successes clear the footer at once.
    world.settingsPagesOpen = true;
    general.openLoginItemsSettings();
    // The message still in the footer came from the support folder. A success clears it although
    // it belongs to another action.
    EXPECT_TRUE(open.footerText().isEmpty());
    world.clipboard->accepts = false;
    general.copySupportSummary();
    EXPECT_EQ(open.footerText(), QStringLiteral("Could not copy support summary."));
}

TEST(SettingsWindowTests, LaunchAtLoginSavesEvenWhenTheServiceFailsAndRetryReports) {
    SettingsWorld world;
    // The failure is in place before the click, so the service refuses the very first attempt.
    world.loginItems.failure = "The autostart folder is read-only.";
    OpenWindow open(world);
    SettingsGeneralPane& general = open.view().generalPane();

    general.launchAtLoginButton().click();
    // The preference is saved although the service failed. What the user wants and what the system
    // has registered are kept apart.
    EXPECT_TRUE(open.saved().launchAtLoginEnabled);
    EXPECT_EQ(world.loginItems.calls, std::vector<bool>{true});
    const QString failure =
        QStringLiteral("Launch at Login could not be updated: The autostart folder is read-only.");
    EXPECT_EQ(open.footerText(), failure);
    // Orange goes with a setting that was saved but not carried out; the failed openings and the
    // refused shortcut use red.
    EXPECT_EQ(open.view().saveStatusColor(), SettingsStatusColor::orange);
    EXPECT_EQ(general.launchAtLoginStatusLabel().text(), failure);
    EXPECT_TRUE(general.launchAtLoginStatusLabel().isVisibleTo(general.view()));
    EXPECT_TRUE(general.retryLoginItemButton().isVisibleTo(general.view()));

    std::vector<std::string> statuses;
    // The pane's own handler is copied before it is replaced. The wrapper passes messages on to
    // that copy, so the footer keeps working while they are recorded.
    const auto forward = general.onStatus;
    // The success message leaves the footer at once, so looking at the footer afterwards could not
    // prove that it was ever reported.
    general.onStatus = [&](const std::string& message, SettingsStatusColor color, bool clears) {
        statuses.push_back(message);
        forward(message, color, clears);
    };
    world.loginItems.failure.reset();
    general.retryLoginItemButton().click();
    EXPECT_EQ(statuses, std::vector<std::string>{"Launch at Login updated."});
    EXPECT_TRUE(open.footerText().isEmpty());
    EXPECT_FALSE(general.loginItemFailure());
    EXPECT_FALSE(general.retryLoginItemButton().isVisibleTo(general.view()));
    EXPECT_EQ(world.loginItems.status, LaunchAtLoginSystemStatus::enabled);
}

TEST(SettingsWindowTests, LaunchAtLoginWithoutAnInstalledCopySavesAndSaysSo) {
    SettingsWorld world;
    // Stands for a system in which there is no installed copy to register.
    world.loginItems.status = LaunchAtLoginSystemStatus::unavailable;
    OpenWindow open(world);
    SettingsGeneralPane& general = open.view().generalPane();

    general.launchAtLoginButton().click();
    EXPECT_TRUE(open.saved().launchAtLoginEnabled);
    // The service must not be asked at all in this state; the preference is saved and waits.
    EXPECT_TRUE(world.loginItems.calls.empty());
    EXPECT_EQ(open.footerText(), QStringLiteral("Install Vindrel to finish enabling Launch at Login."));
    EXPECT_EQ(open.view().saveStatusColor(), SettingsStatusColor::orange);
    // A missing installation does not count as a failure, so Retry is not offered. The footer
    // names the step that would help instead.
    EXPECT_FALSE(general.loginItemFailure());
    EXPECT_FALSE(general.retryLoginItemButton().isVisibleTo(general.view()));
}
