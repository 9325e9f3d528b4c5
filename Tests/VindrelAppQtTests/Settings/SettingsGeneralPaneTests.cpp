/*
 * Checks the General pane of the settings: developer details, window access status, launch at
 * login, preview updates and the support summary. Most tests build a pane on a fake world, put it
 * in a state with apply, press its buttons and read labels, visibility and the reports sent
 * through its callbacks. A recurring point is the gap between what the controls show and what is
 * saved: a click takes effect in the pane at once, and a pending line stays until apply brings the
 * saved value. Host descriptions for X11 are swapped in to check that the wording follows the
 * platform.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "VindrelAppQtTests/Settings/SettingsWindowTestSupport.hpp"
#include "VindrelApp/Settings/SettingsDisclosureControl.hpp"
#include "VindrelApp/Settings/SettingsGeneralPane.hpp"
#include "VindrelApp/Settings/SettingsWindowController.hpp"
#include "VindrelApp/Support/SymbolImageView.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRuntimeStatus.hpp"
#include "VindrelCore/Presentation/SupportSummary.hpp"
#include "VindrelPlatform/X11/X11HostPlatform.hpp"

using namespace vindrel;
using namespace vindrel::settings_window_test_support;

namespace {

// The pane is built from the world's paths, login items and services, so the world has to be
// declared first; it is also destroyed last. The callbacks are attached in the constructor body,
// so a report sent while the pane itself is being built would not be recorded.
struct PaneWorld {
    SettingsWorld world;
    SettingsGeneralPane pane{world.paths, world.loginItems.access(), world.generalServices()};
    // Message, colour and the clears flag of each status report, in the order they came.
    std::vector<std::tuple<std::string, SettingsStatusColor, bool>> statuses;
    int changes = 0;

    PaneWorld() {
        pane.onChange = [this] { ++changes; };
        pane.onStatus = [this](const std::string& message, SettingsStatusColor color, bool clears) {
            statuses.emplace_back(message, color, clears);
        };
    }
    // Asks whether the widget would be visible if the pane's view were shown, so the tests need no
    // window on screen. A widget inside a collapsed or hidden parent counts as not shown.
    bool shown(QWidget& widget) const { return widget.isVisibleTo(pane.view()); }
};

AppSettings withDeveloperMode(bool enabled) {
    AppSettings settings;
    settings.developerModeEnabled = enabled;
    return settings;
}

}  // namespace

TEST(SettingsGeneralPaneTests, DeveloperDetailsFollowTheCheckboxBeforeSaving) {
    PaneWorld world;
    SettingsGeneralPane& pane = world.pane;
    pane.apply(AppSettings(), AppSettings());
    EXPECT_FALSE(world.shown(pane.troubleshootingContentStack()));
    EXPECT_EQ(pane.settingsPathLabel().text().toStdString(), world.world.configFile().string());

    pane.troubleshootingDisclosure().setExpanded(true);
    // setExpanded does not call onToggle, so the test calls it by hand to make the pane react as
    // it would to a user's click.
    pane.troubleshootingDisclosure().onToggle();
    pane.developerModeButton().click();
    EXPECT_EQ(world.changes, 1);
    // No apply has happened since the click: the details follow the checkbox, while the status
    // line says that the saved value is still off.
    EXPECT_TRUE(world.shown(pane.developerDetailsStack()));
    EXPECT_TRUE(world.shown(pane.revealSupportFolderButton()));
    EXPECT_TRUE(world.shown(pane.developerModeStatusLabel()));
    EXPECT_EQ(pane.developerModeStatusLabel().text(),
              QStringLiteral("Will turn on after automatic saving. Storage paths are shown here; menu diagnostics "
                             "appear after saving."));

    // Saved: the pending line goes, the details stay.
    pane.apply(withDeveloperMode(true), withDeveloperMode(true));
    EXPECT_FALSE(world.shown(pane.developerModeStatusLabel()));
    EXPECT_TRUE(world.shown(pane.developerDetailsStack()));

    // Cleared: the details go at once although the saved value is still on.
    pane.developerModeButton().click();
    EXPECT_FALSE(world.shown(pane.developerDetailsStack()));
    EXPECT_TRUE(world.shown(pane.developerModeStatusLabel()));
}

TEST(SettingsGeneralPaneTests, ApplyOpensTroubleshootingForDeveloperModeAndNeverClosesIt) {
    PaneWorld world;
    SettingsGeneralPane& pane = world.pane;
    pane.apply(withDeveloperMode(true), withDeveloperMode(true));
    EXPECT_TRUE(pane.troubleshootingDisclosure().isExpanded());
    EXPECT_TRUE(world.shown(pane.troubleshootingContentStack()));
    pane.apply(AppSettings(), AppSettings());
    // Developer mode is off again in these settings, yet the section stays open. Neither apply
    // counts as a change, so loading settings cannot look like an edit by the user.
    EXPECT_TRUE(pane.troubleshootingDisclosure().isExpanded());
    EXPECT_EQ(world.changes, 0);
}

TEST(SettingsGeneralPaneTests, AccessibilityStatusFollowsTrust) {
    PaneWorld world;
    SettingsGeneralPane& pane = world.pane;
    // No apply is needed first: the pane already shows the status when it has been constructed.
    EXPECT_EQ(pane.permissionStatusLabel().text(), QStringLiteral("Accessibility is enabled."));
    EXPECT_EQ(pane.permissionStatusIcon().symbolName(), "checkmark.circle.fill");
    EXPECT_FALSE(pane.accessibilityActionButton().isEnabled());
    EXPECT_FALSE(world.shown(pane.accessibilityActionButton()));

    world.world.trusted = false;
    // The pane does not notice the changed value by itself; the status is read again on this call.
    // The button is then both shown and enabled, where before it was neither.
    pane.refreshAccessibilityStatus();
    EXPECT_EQ(pane.permissionStatusLabel().text(), QStringLiteral("Accessibility is not enabled yet."));
    EXPECT_EQ(pane.permissionStatusIcon().symbolName(), "exclamationmark.triangle.fill");
    EXPECT_TRUE(pane.accessibilityActionButton().isEnabled());
    EXPECT_TRUE(world.shown(pane.accessibilityActionButton()));

    // X11 has no permission: the section and its status speak of the window manager.
    auto services = world.world.generalServices();
    // Replaces just the window access part of the copied services. A second pane is needed because
    // services are passed in at construction.
    services.host.windowAccess = x11::hostPlatformDescription().windowAccess;
    int pageOpenings = 0;
    // Counts the calls and reports success, so the final check for 0 proves that the button never
    // tried to open a page.
    services.openPrivacySettings = [&pageOpenings] { return ++pageOpenings > 0; };
    SettingsGeneralPane x11Pane(world.world.paths, world.world.loginItems.access(), services);
    const auto sectionTitles = [&] {
        QStringList titles;
        for (const QLabel* label : x11Pane.view()->findChildren<QLabel*>()) titles << label->text();
        return titles;
    };
    EXPECT_TRUE(sectionTitles().contains(QStringLiteral("Window Manager")));
    EXPECT_FALSE(sectionTitles().contains(QStringLiteral("Accessibility")));
    // The world is still untrusted from the step above; on this host the same value reads as a
    // missing window manager.
    EXPECT_EQ(x11Pane.permissionStatusLabel().text(), QStringLiteral("No window manager is running yet."));
    // No page can grant it: the button checks again and says what it found, keeping a miss on show.
    std::vector<std::pair<std::string, bool>> reports;
    x11Pane.onStatus = [&](const std::string& message, SettingsStatusColor, bool clears) {
        reports.emplace_back(message, clears);
    };
    EXPECT_EQ(x11Pane.accessibilityActionButton().text(), QStringLiteral("Check for Window Manager Again"));
    // The first check finds nothing and reports with clears set to false, so the message stays.
    // After trusted is switched on, the second check reports the manager with clears set to true.
    x11Pane.repairAccessibilityPermission();
    world.world.trusted = true;
    x11Pane.repairAccessibilityPermission();
    EXPECT_EQ(reports, (std::vector<std::pair<std::string, bool>>{{"No window manager is running yet.", false},
                                                                  {"A window manager is running.", true}}));
    EXPECT_EQ(x11Pane.permissionStatusLabel().text(), QStringLiteral("A window manager is running."));
    EXPECT_EQ(pageOpenings, 0);
}

// Where a new user looks first: the window manager is named, and a shortcut it holds is said with the way to the
// pane that tells how to free it; once the shortcut is free (its status changes) the line goes.
TEST(SettingsGeneralPaneTests, AShortcutAnotherProgramHoldsIsSaidWithTheManagersName) {
    PaneWorld world;
    auto services = world.world.generalServices();
    services.host = x11::hostPlatformDescription();
    DesktopShortcutAdvisor::DesktopShortcutFacts facts{"Xfwm4", true, false, false};
    // Captured by reference, so that changing facts later changes what the pane gets when it asks
    // again. facts and center are declared before the pane and therefore outlive it.
    services.desktopShortcuts = [&facts] { return facts; };
    auto center = NotificationCenter::create();
    // The pane needs this centre when it is constructed, as the last step relies on the pane
    // reacting to a notification posted there.
    services.notificationCenter = center;
    SettingsGeneralPane pane(world.world.paths, world.world.loginItems.access(), services);
    int shown = 0;
    pane.onShowShortcuts = [&shown] { ++shown; };
    pane.apply(AppSettings(), AppSettings());
    EXPECT_EQ(pane.permissionStatusLabel().text(), QStringLiteral("A window manager is running: Xfwm4 (Xfce)."));
    EXPECT_TRUE(pane.shortcutAvailabilityLabel().isVisibleTo(pane.view()));
    EXPECT_EQ(pane.shortcutAvailabilityLabel().text(),
              QStringLiteral("Super+Tab does not work yet: another program holds it (the window manager is Xfwm4 "
                             "(Xfce)). Settings \u2192 Shortcuts shows how to free it."));
    // The button leaves the switch to the Shortcuts pane to whoever set onShowShortcuts.
    pane.showShortcutsButton().click();
    EXPECT_EQ(shown, 1);

    facts.recentRefused = false;
    // Changing facts alone does not reach the pane; the notification makes it ask again. The line
    // is gone right after post, without another apply or a turn of the event loop.
    center->post(NotificationName::vindrelHotkeyStatusDidChange, nullptr);
    EXPECT_FALSE(pane.shortcutAvailabilityLabel().isVisibleTo(pane.view()));
}

// On an XDG desktop Launch at Login is an entry in the autostart folder, and every text says so.
TEST(SettingsGeneralPaneTests, LaunchAtLoginNamesTheAutostartFolder) {
    SettingsWorld world;
    // Unknown is the state in which the status tooltip advises opening the folder or refreshing,
    // so it has to be set before apply.
    world.loginItems.status = LaunchAtLoginSystemStatus::unknown;
    auto services = world.generalServices();
    services.host = x11::hostPlatformDescription();
    SettingsGeneralPane pane(world.paths, world.loginItems.access(), services);
    std::vector<std::string> reports;
    pane.onStatus = [&](const std::string& message, SettingsStatusColor, bool) { reports.push_back(message); };
    pane.apply(AppSettings(), AppSettings());
    EXPECT_EQ(pane.openLoginItemsSettingsButton().text(), QStringLiteral("Open Autostart Folder"));
    EXPECT_TRUE(pane.openLoginItemsSettingsButton().toolTip().contains(
        QStringLiteral("Open the autostart folder to approve or review Vindrel.")));
    EXPECT_TRUE(pane.launchAtLoginStatusLabel().toolTip().contains(
        QStringLiteral("Open the autostart folder or refresh status to check whether Vindrel can launch at login.")));
    pane.launchAtLoginButton().click();
    // The click has saved nothing yet, so the label announces what will happen and names the
    // folder instead of claiming that the entry exists.
    EXPECT_EQ(pane.launchAtLoginStatusLabel().text(),
              QStringLiteral("Will turn on after automatic saving. An entry for Vindrel will be added to the autostart folder."));
    // Decides whether opening a settings page succeeds. The two calls cover failure first and then
    // success, in the order the reports are compared.
    world.settingsPagesOpen = false;
    pane.openLoginItemsSettings();
    world.settingsPagesOpen = true;
    pane.openLoginItemsSettings();
    EXPECT_EQ(reports, (std::vector<std::string>{"Could not open the autostart folder.", "Opened the autostart folder."}));
    // Goes through every widget of the pane, so a text left in the wording of the other platform
    // is caught wherever it sits. A widget without a text property yields an empty string, which
    // passes.
    for (const QWidget* widget : pane.view()->findChildren<QWidget*>()) {
        for (const QString& text : {widget->toolTip(), widget->property("text").toString()})
            EXPECT_FALSE(text.contains(QStringLiteral("Login Item"))) << text.toStdString();
    }
}

TEST(SettingsGeneralPaneTests, PreviewUpdatesGoToUserDefaultsNeverToTheSettingsFile) {
    SettingsWorld world;
    auto repository = world.makeRepository();
    // The whole controller is used instead of a bare pane, because the test also asks whether the
    // window has unsaved changes.
    SettingsWindowController controller(repository, world.services(), {});
    SettingsGeneralPane& pane = controller.settingsViewController().generalPane();
    // Drops notices from setting up the window, so that the later check sees only those caused by
    // the click.
    world.notices.clear();

    pane.previewUpdatesButton().click();
    // The whole map is compared, so a second key written by mistake would fail too.
    EXPECT_EQ(world.userDefaults, (std::map<std::string, std::string>{{"VDUpdateChannel", "canary"}}));
    EXPECT_FALSE(std::filesystem::exists(world.configFile()));
    EXPECT_FALSE(controller.settingsViewController().isDirty());
    EXPECT_TRUE(world.notices.empty());

    pane.previewUpdatesButton().click();
    // Switching off removes the key instead of storing another value.
    EXPECT_TRUE(world.userDefaults.empty());
}

TEST(SettingsGeneralPaneTests, CopyDescribesTheSavedSettingsNotTheControls) {
    PaneWorld world;
    SettingsGeneralPane& pane = world.pane;
    world.world.loginItems.status = LaunchAtLoginSystemStatus::requiresApproval;
    pane.apply(AppSettings(), AppSettings());
    // Leaves the checkbox on while the saved settings still have developer mode off. The expected
    // text is built from default settings, so a summary taken from the controls would be built
    // from other input.
    pane.developerModeButton().click();

    pane.copySupportSummary();
    ASSERT_EQ(world.world.clipboard->texts.size(), 1u);
    const std::string expected =
        SupportSummary::text(AppSettings(), world.world.paths, true, LaunchAtLoginSystemStatus::requiresApproval,
                             world.world.generalServices().host, "1.0.2-dev");
    EXPECT_EQ(world.world.clipboard->texts[0].toStdString(), expected);
    ASSERT_EQ(world.statuses.size(), 1u);
    EXPECT_EQ(world.statuses[0], std::make_tuple(std::string("Copied support summary."),
                                                 SettingsStatusColor::secondaryLabel, true));
}

// With the preference saved on, a retry is offered for notRegistered and unknown; saved off, for
// enabled, requiresApproval and unknown. Where the service already agrees there is nothing to
// call, and unavailable offers no retry either way. The table covers all ten pairs of saved value
// and status.
TEST(SettingsGeneralPaneTests, RetryButtonShowsExactlyWhenApplyingTheSavedPreferenceWouldCallTheService) {
    using Status = LaunchAtLoginSystemStatus;
    struct Case {
        bool saved;
        Status status;
        bool retryVisible;
    };
    const std::vector<Case> cases{
        {true, Status::notRegistered, true},   {true, Status::unknown, true},
        {true, Status::enabled, false},        {true, Status::requiresApproval, false},
        {true, Status::unavailable, false},    {false, Status::enabled, true},
        {false, Status::requiresApproval, true}, {false, Status::unknown, true},
        {false, Status::notRegistered, false}, {false, Status::unavailable, false},
    };
    for (const Case& entry : cases) {
        // Each case gets its own world, so neither the status nor the pane's state carries over
        // from the case before.
        PaneWorld world;
        world.world.loginItems.status = entry.status;
        AppSettings settings;
        settings.launchAtLoginEnabled = entry.saved;
        world.pane.apply(settings, settings);
        EXPECT_EQ(world.shown(world.pane.retryLoginItemButton()), entry.retryVisible)
            << entry.saved << " " << static_cast<int>(entry.status);
    }

    // Saved off while the service still has the item: a retry unregisters.
    PaneWorld world;
    world.world.loginItems.status = Status::enabled;
    world.pane.apply(AppSettings(), AppSettings());
    world.pane.retryLoginItemButton().click();
    // One call with false, and the button disappears by itself afterwards, without another apply.
    EXPECT_EQ(world.world.loginItems.calls, std::vector<bool>{false});
    EXPECT_FALSE(world.shown(world.pane.retryLoginItemButton()));
}

TEST(SettingsGeneralPaneTests, ARememberedFailureLastsWhileTheSavedPreferenceIsTheFailedOne) {
    PaneWorld world;
    world.world.loginItems.failure = "denied";
    AppSettings on;
    on.launchAtLoginEnabled = true;
    world.pane.apply(on, on);
    // Returns the message for the user, or nothing when there is none to show, and the pane
    // remembers the failure.
    EXPECT_EQ(world.pane.applyLaunchAtLoginPreference(true),
              std::optional<std::string>("Launch at Login could not be updated: denied"));
    world.pane.apply(on, on);
    // The saved preference is still the one that failed, so the message survives another apply.
    // Applying settings with the preference off, just below, drops it.
    EXPECT_TRUE(world.pane.loginItemFailure());
    EXPECT_EQ(world.pane.launchAtLoginStatusLabel().text(), QStringLiteral("Launch at Login could not be updated: denied"));
    world.pane.apply(AppSettings(), AppSettings());
    EXPECT_FALSE(world.pane.loginItemFailure());
    // Unavailable: nothing is called and only turning on has something to say.
    world.world.loginItems.status = LaunchAtLoginSystemStatus::unavailable;
    EXPECT_EQ(world.pane.applyLaunchAtLoginPreference(false), std::nullopt);
    EXPECT_EQ(world.pane.applyLaunchAtLoginPreference(true), SettingsGeneralPane::unavailableLaunchAtLoginMessage());
    // The single call is the failed attempt above. Neither the repeated apply nor the two requests
    // in the unavailable state reached the service.
    EXPECT_EQ(world.world.loginItems.calls.size(), 1u);
}
