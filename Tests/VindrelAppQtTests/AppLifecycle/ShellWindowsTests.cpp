#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "Support/FileInspection.hpp"
#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/About/AboutWindowController.hpp"
#include "VindrelApp/Onboarding/OnboardingWindowController.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Settings/ShortcutSummaryRowView.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRuntimeStatus.hpp"
#include "VindrelCore/Domain/Models/MainBundle.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelPlatform/X11/X11HostPlatform.hpp"

using namespace vindrel;

namespace {

// Both windows take the repository by reference, so a window built in a test must be gone, or left
// unused, once the repository is replaced.
struct ShellWindowsTests : ::testing::Test {
    test_support::TemporaryDirectory folder;
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    // Held by pointer so that a test can damage the settings file and then load a new repository
    // from the same folder.
    std::unique_ptr<AppSettingsRepository> repository =
        std::make_unique<AppSettingsRepository>(SettingsStore(ApplicationPaths(folder / "support")), center);
    std::vector<QString> assetRequests;
    std::set<QString> missingAssets;

    // Builds a lookup that logs each requested name and returns a red pixmap of the requested
    // size, or nothing for a name in missingAssets. It reads that set at each call, so an asset
    // can go missing after a window was built. The lookup captures this and must not outlive the
    // fixture.
    ApplicationAssets::Lookup assets() {
        return [this](const QString& name, QSize size) -> std::optional<QPixmap> {
            assetRequests.push_back(name);
            if (missingAssets.contains(name)) return std::nullopt;
            QPixmap pixmap(size);
            pixmap.fill(Qt::red);
            return pixmap;
        };
    }
    // Edits a copy of the current settings and saves it whole, so fields the edit leaves alone
    // keep their values.
    void change(const std::function<void(AppSettings&)>& edit) {
        AppSettings settings = repository->current();
        edit(settings);
        repository->save(settings, false);
    }
    // The override is static state shared by the whole process; left in place, it would carry this
    // test's version and identifier into the next test.
    ~ShellWindowsTests() override { MainBundle::setOverride(std::nullopt); }
};

}  // namespace

TEST_F(ShellWindowsTests, AboutShowsTheVersionRulesAndAChangedShortcutOnReopen) {
    MainBundle::setOverride(BundleInfo{"org.example.vindrel", Json{{"CFBundleShortVersionString", "2.1"}}});
    AboutWindowController about(*repository, x11::hostPlatformDescription().platformName, assets());
    EXPECT_EQ(about.window().windowTitle(), QStringLiteral("About Vindrel"));
    EXPECT_EQ(about.versionLabel().text(), QStringLiteral("Version 2.1"));
    EXPECT_EQ(about.descriptionLabel().text(),
              QStringLiteral("A focused Linux window switcher for search, recent windows, and sidebar workflows."));
    EXPECT_TRUE(AccessibilityText::isHidden(about.iconView()));
    about.showWindow();
    about.doneButton().click();
    EXPECT_FALSE(about.window().isVisible());

    // Nothing tells the open controller about this edit. The new texts are expected after the next
    // showWindow(), which has to read the settings again.
    change([](AppSettings& settings) {
        settings.developerModeEnabled = true;
        settings.switcherHotkeyDescription = "Option-Tab";
    });
    about.showWindow();
    // The identifier joins the version because developer mode is now on; the same bundle gave
    // plain "Version 2.1" before.
    EXPECT_EQ(about.versionLabel().text(), QStringLiteral("Version 2.1 - org.example.vindrel"));
    // The saved words "Option-Tab" are shown in symbol form, because this window was given no
    // shortcut naming of its own.
    EXPECT_EQ(about.shortcuts().rows[0]->shortcutLabel().text(), QStringLiteral("\u2325Tab"));
    MainBundle::setOverride(BundleInfo{"  ", Json{{"CFBundleShortVersionString", "2.1"}}});
    about.showWindow();
    EXPECT_EQ(about.versionLabel().text(), QStringLiteral("Version 2.1")) << "a blank identifier adds nothing";
    // A screen reader must be given the same footnote that is on screen.
    EXPECT_EQ(AccessibilityText::value(*about.shortcuts().footnote), about.shortcuts().footnote->text());
}

// A shortcut that does not reach the application is said whole in About too, and the window ends under "Done".
TEST_F(ShellWindowsTests, AboutSaysAHeldShortcutWholeWithoutAnEmptyBand) {
    const HostPlatformDescription x11Host = x11::hostPlatformDescription();
    AboutWindowController about(*repository, x11Host.platformName, assets(), x11Host.shortcutNaming, [] {
        // With just the last flag set, the footnote is expected to name both shortcuts as not
        // working.
        return DesktopShortcutAdvisor::DesktopShortcutFacts{"Mutter", false, false, true};
    });
    about.showWindow();
    // Lets the pending layout work finish; heights read before this could belong to an earlier
    // layout.
    QCoreApplication::processEvents();
    const PanelTextLabel& footnote = *about.shortcuts().footnote;
    // The first 40 characters end one letter after the colon, so this pins which shortcuts are
    // named and leaves the rest of the advice free to change.
    EXPECT_EQ(footnote.text().left(40), QStringLiteral("Super+Tab and Super+` do not work yet: a"));
    EXPECT_FALSE(footnote.isTruncated(footnote.width()));
    EXPECT_GE(footnote.height(), footnote.heightForWidth(footnote.width()));
    const QWidget& window = about.window();
    const QPushButton& done = about.doneButton();
    // The button's top is mapped into window coordinates, since it may sit inside nested
    // containers. Adding its height gives its lower edge, and the rest of the window is the band
    // below. A 600 high window with a 28 high button at 540 leaves 32, which is within the allowed
    // 28 to 40.
    const int below = window.height() - (done.mapTo(&window, QPoint(0, 0)).y() + done.height());
    EXPECT_GE(below, 28);
    EXPECT_LE(below, 40) << "window " << window.height();
}

TEST_F(ShellWindowsTests, AboutFallsBackToTheApplicationIconWithoutItsAsset) {
    // Must be set before the window is built, because the icon is requested during construction.
    missingAssets = {QStringLiteral("AppIcon")};
    AboutWindowController about(*repository, "Linux", assets());
    // Exactly one request: after the miss the window does not try a second asset name.
    EXPECT_EQ(assetRequests, (std::vector<QString>{QStringLiteral("AppIcon")}));
    EXPECT_FALSE(about.iconView().pixmap().isNull()) << "the application's icon (the drawn one here)";
}

namespace {

// The members up to desktop are the inputs a test sets, apart from the counters and the pointer
// among them. Some are read live by the window and others are copied when make() runs, so check
// make() before changing one after the window exists.
struct WelcomeTests : ShellWindowsTests {
    bool trusted = false;
    int prompts = 0;
    bool settingsOpen = true;
    LaunchAtLoginSystemStatus loginStatus = LaunchAtLoginSystemStatus::notRegistered;
    int startUsingCalls = 0;
    // Whether the welcome window was still shown when the panel was asked for.
    std::optional<bool> shownAtStartUsing;
    // Does not own the controller; the test holds it. It lets the start callback look at the
    // window that is calling it.
    OnboardingWindowController* made = nullptr;
    WindowAccessTerms terms;
    ShortcutNaming naming;
    std::optional<LaunchAtLoginTerms> loginTerms;
    // Left empty, the window gets no source of desktop shortcut facts at all, which differs from a
    // source reporting that nothing is held.
    std::optional<DesktopShortcutAdvisor::DesktopShortcutFacts> desktop;
    int posts = 0;
    NotificationObserverToken observer =
        center->addObserver(std::string(NotificationName::vindrelSettingsDidChange), nullptr, [this](const Notification&) { ++posts; });

    // The lambdas read trusted, settingsOpen, loginStatus and the contents of desktop at each
    // call, so changes to them reach a window that already exists. The values of terms, naming and
    // loginTerms are copied here, so they must be set before this call.
    std::unique_ptr<OnboardingWindowController> make() {
        OnboardingServices services;
        services.isAccessibilityTrusted = [this] { return trusted; };
        // Grants access at once, so the next status query already answers true. Only requests that
        // ask for a prompt are counted.
        services.requestAccessibility = [this](bool prompt) {
            prompts += prompt ? 1 : 0;
            trusted = true;
            return true;
        };
        services.openAccessibilitySettings = [this] { return settingsOpen; };
        services.openLoginItemsSettings = [this] { return settingsOpen; };
        services.loginItemStatus = [this] { return loginStatus; };
        services.windowAccess = terms;
        services.shortcutNaming = naming;
        services.launchAtLogin = loginTerms;
        // Whether the source exists is decided here, but the facts are read later through the
        // optional. A test may edit them afterwards but must not empty it while the window lives.
        if (desktop) services.desktopShortcuts = [this] { return *desktop; };
        services.notificationCenter = center;
        auto controller = std::make_unique<OnboardingWindowController>(
            *repository, [] {},
            [this] {
                ++startUsingCalls;
                // The pointer is null until the first controller has been built, hence the check.
                // Visibility is taken at the moment of the call because the window is hidden by
                // the time the test regains control.
                if (made) shownAtStartUsing = made->window().isVisible();
            },
            std::move(services), "Debian GNU/Linux", assets());
        made = controller.get();
        return controller;
    }
};

}  // namespace

TEST_F(WelcomeTests, PermissionButtonsDisappearOnceTrusted) {
    auto welcome = make();
    EXPECT_EQ(welcome->window().windowTitle(), QStringLiteral("Welcome to Vindrel"));
    EXPECT_EQ(welcome->permissionStatusLabel().text(), QStringLiteral("Accessibility is not enabled yet."));
    // isHidden() is used because the window was never shown: isVisible() would be false for every
    // child here, while isHidden() tells which ones were hidden on purpose.
    EXPECT_FALSE(welcome->permissionButtonStack().isHidden());
    EXPECT_FALSE(welcome->openAccessibilitySettingsButton().isHidden());
    EXPECT_EQ(welcome->accessibilityPermissionButton().text(), QStringLiteral("Enable Accessibility"));

    // The service reads this flag when called, so the window built above now fails to open the
    // settings page and reports that in the status label.
    settingsOpen = false;
    welcome->openAccessibilityPrivacySettings();
    EXPECT_EQ(welcome->permissionStatusLabel().text(), QStringLiteral("Could not open Accessibility settings."));

    // The click asks with a prompt, which raises the count to 1 and sets trusted. The status is
    // then read again, replacing the error text left by the step before.
    welcome->accessibilityPermissionButton().click();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(welcome->permissionStatusLabel().text(), QStringLiteral("Accessibility is enabled."));
    EXPECT_TRUE(welcome->permissionButtonStack().isHidden());
    EXPECT_TRUE(welcome->accessibilityPermissionButton().isHidden());
    EXPECT_TRUE(welcome->refreshAccessibilityStatusButton().isHidden());
}

// Every text of the window is readable at its fixed size: no label is cut or squeezed below the height its
// lines need, and no two overlap, whether the permission buttons show or not.
TEST_F(WelcomeTests, EveryTextFitsTheWindowWithoutOverlap) {
    // A new window is built for each state, so the untrusted pass has its permission buttons and
    // the trusted pass has the layout without them.
    for (const bool trustedNow : {false, true}) {
        trusted = trustedNow;
        auto welcome = make();
        welcome->showWindow();
        QWidget& window = welcome->window();
        QCoreApplication::processEvents();
        std::vector<std::pair<const PanelTextLabel*, QRect>> shown;
        for (const QWidget* child : window.findChildren<QWidget*>()) {
            // The label has no meta-object of its own, so findChildren cannot pick it out.
            const auto* label = dynamic_cast<const PanelTextLabel*>(child);
            // Visibility is judged relative to the window, so labels inside a hidden container are
            // skipped too. Empty labels have no text that could be cut.
            if (label == nullptr || !label->isVisibleTo(&window) || label->text().isEmpty()) continue;
            const QString name = label->text() + (trustedNow ? QStringLiteral(" (trusted)") : QStringLiteral(" (untrusted)"));
            // A wrapping label needs more height the narrower it is, so its need is worked out
            // from its actual width. Other labels are held to their size hint.
            const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_GE(label->height(), needed) << name.toStdString();
            EXPECT_FALSE(label->isTruncated(label->width())) << name.toStdString();
            // Labels have different parents, so their rectangles can be compared only after
            // mapping them all to window coordinates.
            const QRect box(label->mapTo(&window, QPoint(0, 0)), label->size());
            EXPECT_TRUE(window.rect().contains(box)) << name.toStdString();
            shown.emplace_back(label, box);
        }
        // Guards against an empty pass: if the search found no labels, the checks above and below
        // would succeed without testing anything.
        EXPECT_GE(shown.size(), 8u);
        // Starting j after i compares each pair once and never a label with itself; eight labels
        // give 28 comparisons.
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                    << shown[i].first->text().toStdString() << " overlaps " << shown[j].first->text().toStdString();
        // Buttons are checked for lying inside the window, not for overlapping each other or the
        // labels.
        for (const QPushButton* button : window.findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(&window)) continue;
            EXPECT_TRUE(window.rect().contains(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())))
                << button->text().toStdString();
        }
    }
}

// On X11 the step is the window manager, and nothing can be granted: one button checks again.
TEST_F(WelcomeTests, ADesktopWithoutASettingsPageOffersOneCheckAndNoPage) {
    terms = x11::hostPlatformDescription().windowAccess;
    auto welcome = make();
    std::vector<QString> texts;
    // Hidden labels are collected as well, so the check for "Permission" below means that no label
    // carries that text, not merely that it is out of sight.
    for (const QWidget* child : welcome->window().findChildren<QWidget*>())
        if (const auto* label = dynamic_cast<const PanelTextLabel*>(child)) texts.push_back(label->text());
    EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("Window Manager")), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), QStringLiteral("Permission")), texts.end());
    EXPECT_EQ(welcome->permissionStatusLabel().text(), QStringLiteral("No window manager is running yet."));
    std::vector<QString> buttons;
    // Filtering out hidden buttons leaves what the user is offered; the exact comparison then
    // fails if a settings button remains beside the check button.
    for (const QPushButton* button : welcome->permissionButtonStack().findChildren<QPushButton*>())
        if (!button->isHidden()) buttons.push_back(button->text());
    EXPECT_EQ(buttons, std::vector<QString>{QStringLiteral("Check for Window Manager Again")});
}

// The welcome window states shortcuts and the registry's access as this desktop names them; without a
// description of its own it keeps the symbol form and the Accessibility wording.
TEST_F(WelcomeTests, ShortcutsAndAccessAreNamedAsTheDesktopNamesThem) {
    const auto texts = [](const OnboardingWindowController& welcome) {
        std::vector<QString> found;
        for (const QWidget* child : welcome.window().findChildren<QWidget*>())
            if (const auto* label = dynamic_cast<const PanelTextLabel*>(child)) found.push_back(label->text());
        return found;
    };
    const auto shows = [](const std::vector<QString>& found, const QString& text) {
        return std::find(found.begin(), found.end(), text) != found.end();
    };
    const HostPlatformDescription x11Host = x11::hostPlatformDescription();
    // The first row uses default terms and naming, which stand for a desktop that describes
    // nothing. The second takes both from the X11 description. Each row pairs these inputs with
    // the two shortcuts, the status and the explanation expected from them.
    const struct {
        WindowAccessTerms terms;
        ShortcutNaming naming;
        const char* recent;
        const char* currentApp;
        const char* status;
        const char* explanation;
    } cases[] = {
        {{}, {}, "\u2318Tab", "\u2318`", "Accessibility is enabled.",
         "Accessibility lets Vindrel read window titles and activate the window you choose."},
        {x11Host.windowAccess, x11Host.shortcutNaming, "Super+Tab", "Super+`", "A window manager is running.",
         "Vindrel reads window titles and activates the window you choose through the window manager."},
    };
    // Access is granted for all rows, so the status column holds the positive sentence in each
    // wording.
    trusted = true;
    for (const auto& row : cases) {
        terms = row.terms;
        naming = row.naming;
        // The window has to be built again for each row, because make() copies the terms and
        // naming.
        auto welcome = make();
        EXPECT_EQ(welcome->shortcuts().rows[0]->shortcutLabel().text(), QString::fromUtf8(row.recent));
        EXPECT_EQ(welcome->shortcuts().rows[1]->shortcutLabel().text(), QString::fromUtf8(row.currentApp));
        EXPECT_EQ(welcome->permissionStatusLabel().text(), QString::fromUtf8(row.status));
        EXPECT_TRUE(shows(texts(*welcome), QString::fromUtf8(row.explanation))) << row.explanation;
    }
    naming = x11Host.shortcutNaming;
    // The saved order is Shift before Control, yet the expected label is "Ctrl+Shift+Space": the
    // modifiers are put in a fixed order for display and not shown as stored.
    change([](AppSettings& settings) { settings.switcherReverseHotkeyDescription = "Shift-Control-Space"; });
    auto welcome = make();
    EXPECT_EQ(welcome->shortcuts().rows[1]->shortcutLabel().text(), QStringLiteral("Ctrl+Shift+Space"));
}

// Under a manager that holds a shortcut the window does not call it a success: it names the manager and the way
// to free the key, and says so again once the shortcut is free. The window is as tall as its content.
TEST_F(WelcomeTests, AShortcutAnotherProgramHoldsIsSaidWithTheManagersName) {
    const HostPlatformDescription x11Host = x11::hostPlatformDescription();
    terms = x11Host.windowAccess;
    naming = x11Host.shortcutNaming;
    trusted = true;
    // The single true flag is recentRefused, the one cleared further down. That is why the
    // footnote names Super+Tab alone and uses the singular.
    desktop = DesktopShortcutAdvisor::DesktopShortcutFacts{"Xfwm4", true, false, false};
    auto welcome = make();
    welcome->showWindow();
    QCoreApplication::processEvents();
    // The reference is kept across the notification below, so the later check also shows that the
    // same label is updated in place.
    const PanelTextLabel& footnote = *welcome->shortcuts().footnote;
    EXPECT_EQ(footnote.text(), QStringLiteral("Super+Tab does not work yet: another program holds it (the window "
                                              "manager is Xfwm4 (Xfce)). Settings \u2192 Shortcuts shows how to free it."));
    EXPECT_EQ(welcome->permissionStatusLabel().text(), QStringLiteral("A window manager is running: Xfwm4 (Xfce)."));
    EXPECT_FALSE(footnote.isTruncated(footnote.width()));

    // The fact is changed first and announced second: the window reads the facts again when the
    // notification arrives, without being reopened. Editing the member alone would send it no
    // signal.
    desktop->recentRefused = false;
    center->post(NotificationName::vindrelHotkeyStatusDidChange, nullptr);
    EXPECT_EQ(footnote.text(), QStringLiteral("Recommended shortcuts are selected."));

    // No tall empty band under the buttons: the window ends with its bottom margin.
    QCoreApplication::processEvents();
    const QWidget& window = welcome->window();
    const QPushButton& lowest = welcome->startUsingButton();
    // Measured as for the About window, from the lower edge of the lowest button. The footnote has
    // just become shorter, so the window must have given up the height the longer text needed.
    const int below = window.height() - (lowest.mapTo(&window, QPoint(0, 0)).y() + lowest.height());
    EXPECT_LE(below, 40) << "window " << window.height();
    EXPECT_GE(below, 28);
}

TEST_F(WelcomeTests, LoginStatusMapsToTheSelectedPreference) {
    // Each row pairs a system status and a saved preference with the expected sentence, and says
    // whether the button to the login settings is offered. In the rows for notRegistered and
    // enabled the saved value agrees with the system, so no remark about saving automatically is
    // expected.
    const struct {
        LaunchAtLoginSystemStatus status;
        bool saved;
        const char* text;
        bool settingsAction;
    } cases[] = {
        {LaunchAtLoginSystemStatus::notRegistered, false, "Launch at Login is off.", false},
        {LaunchAtLoginSystemStatus::enabled, true, "Enabled in Debian GNU/Linux Login Items.", false},
        // Needs approval counts as selected, so a saved "off" is about to follow the registration.
        {LaunchAtLoginSystemStatus::requiresApproval, false,
         "Needs approval in System Settings. The preference will be saved automatically to keep Vindrel's setting in sync.", true},
        // Not found keeps the saved preference.
        {LaunchAtLoginSystemStatus::unavailable, true, "Move Vindrel to Applications before Debian GNU/Linux can register it.", false},
        {LaunchAtLoginSystemStatus::unknown, false, "Launch at Login status is unknown.", true},
    };
    for (const auto& row : cases) {
        // Both the saved preference and the status must be in place before make(), because the
        // label is checked straight after construction.
        change([&](AppSettings& settings) { settings.launchAtLoginEnabled = row.saved; });
        loginStatus = row.status;
        auto welcome = make();
        EXPECT_EQ(welcome->startupStatusLabel().text(), QString::fromUtf8(row.text));
        EXPECT_EQ(!welcome->openLoginItemsSettingsButton().isHidden(), row.settingsAction) << row.text;
    }
}

// On an XDG desktop the welcome window names the autostart folder, and describes the product for Linux rather
// than for the distribution.
TEST_F(WelcomeTests, AnXdgDesktopNamesTheAutostartFolderAndLinux) {
    const HostPlatformDescription x11Host = x11::hostPlatformDescription();
    // The terms replace the "Login Items" wording used when none are given; they are copied by
    // make(), so they are set first.
    loginTerms = x11Host.launchAtLogin;
    // The saved preference matches the enabled status, which keeps the sync remark out of the
    // expected text.
    change([](AppSettings& settings) { settings.launchAtLoginEnabled = true; });
    loginStatus = LaunchAtLoginSystemStatus::enabled;
    auto welcome = make();
    EXPECT_EQ(welcome->startupStatusLabel().text(), QStringLiteral("Enabled in the autostart folder."));
    EXPECT_EQ(welcome->openLoginItemsSettingsButton().text(), QStringLiteral("Open Autostart Folder"));
    // Read live by the service, so the existing window now meets the failure and must word it with
    // the autostart terms too.
    settingsOpen = false;
    welcome->openLoginItemsSettingsFromOnboarding();
    EXPECT_EQ(welcome->startupStatusLabel().text(), QStringLiteral("Could not open the autostart folder."));
    bool described = false;
    for (const QWidget* child : welcome->window().findChildren<QWidget*>()) {
        const auto* label = dynamic_cast<const PanelTextLabel*>(child);
        if (!label) continue;
        EXPECT_FALSE(label->text().contains(QStringLiteral("Login Item"))) << label->text().toStdString();
        // Accumulates instead of leaving the loop at the first match, so the remaining labels are
        // still checked for the "Login Item" wording. The expected sentence says "Linux" although
        // make() passes "Debian GNU/Linux" as the system name.
        described |= label->text() ==
                     QStringLiteral("A focused Linux window switcher for search, recent windows, and sidebar workflows.");
    }
    EXPECT_TRUE(described);
}

TEST_F(WelcomeTests, StartUsingSavesPostsOnceAndAChangedShortcutShowsOnReopen) {
    auto welcome = make();
    welcome->showWindow();
    welcome->startUsingButton().click();
    EXPECT_TRUE(repository->current().onboardingCompleted);
    // Completing the welcome counts as one settings change, so observers must hear of it once and
    // not once per step.
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(startUsingCalls, 1);
    // The panel asks for the focus before the window goes, or a manager focuses the window behind first.
    EXPECT_EQ(shownAtStartUsing, std::optional<bool>(true));
    EXPECT_FALSE(welcome->window().isVisible());

    // The closed window is not rebuilt; showing it again must pick up the new shortcut. No naming
    // is set here, so "Control-Space" appears with the symbol for Control.
    change([](AppSettings& settings) { settings.switcherReverseHotkeyDescription = "Control-Space"; });
    welcome->showWindow();
    EXPECT_EQ(welcome->shortcuts().rows[1]->shortcutLabel().text(), QStringLiteral("\u2303Space"));
}

TEST_F(WelcomeTests, AFailedSaveIsShownAndStartUsingStillRuns) {
    // The file must be broken before the repository is created, because the repository finds out
    // while loading that it needs recovery.
    test_support::writeText(folder / "support" / "config.json", "{ not json");
    // Has to happen before make(): the controller keeps working on the repository it was given,
    // and this assignment destroys the old one.
    repository = std::make_unique<AppSettingsRepository>(SettingsStore(ApplicationPaths(folder / "support")), center);
    ASSERT_TRUE(repository->isRecoveryRequired());
    auto welcome = make();
    welcome->showWindow();
    welcome->completeOnboarding();
    EXPECT_EQ(startUsingCalls, 1);
    // The panel asks for the focus before the window goes, or a manager focuses the window behind first.
    EXPECT_EQ(shownAtStartUsing, std::optional<bool>(true));
    EXPECT_FALSE(welcome->window().isVisible());
    // The refused save must not leave the flag set in memory either, or the program would believe
    // the welcome was completed.
    EXPECT_FALSE(repository->current().onboardingCompleted);
    const QString note = QStringLiteral("Could not save settings: Settings could not be read. Open Settings and choose Recover Settings before saving.");
    EXPECT_EQ(welcome->startupStatusLabel().text(), note);
    welcome->showWindow();
    EXPECT_EQ(welcome->startupStatusLabel().text(), note) << "the note stays until a save succeeds";
}

TEST_F(WelcomeTests, TheHeroFollowsTheWindowColourAndFallsBack) {
    auto welcome = make();
    QPalette dark = welcome->heroView().palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    welcome->heroView().setPalette(dark);
    EXPECT_EQ(welcome->heroAssetName(), QStringLiteral("WelcomeHero-Dark"));
    // Copied from the dark palette so that the window colour is the one difference between the two
    // cases.
    QPalette light = dark;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    welcome->heroView().setPalette(light);
    // The name is read straight after the palette changes, with no reopening in between: 30 per
    // channel selects the dark image and 240 the light one.
    EXPECT_EQ(welcome->heroAssetName(), QStringLiteral("WelcomeHero-Light"));
    missingAssets = {QStringLiteral("WelcomeHero-Light")};
    // The asset went missing after the light image was chosen, so the lookup has to run again on
    // showing. It then finds nothing under the light name and falls back to the application icon.
    welcome->showWindow();
    EXPECT_EQ(welcome->heroAssetName(), QStringLiteral("AppIcon"));
    EXPECT_TRUE(AccessibilityText::isHidden(welcome->heroView()));
}
