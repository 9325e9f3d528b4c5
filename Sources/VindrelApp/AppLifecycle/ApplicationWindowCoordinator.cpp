/*
 * Builds the application's own windows and panels on first use, keeps them for later calls and
 * brings them to the front. Showing a window turns the application into a regular one, settles the
 * switcher and the sidebar, activates the window and asks the window registry for a delayed
 * refresh. A close comes back through the event filter as a posted block, which makes the
 * application an accessory again once nothing that can take the keyboard is visible. Closures that
 * call back into the coordinator hold its lifetime weakly, so they do nothing after it is
 * destroyed. After `stopObserving()` closes are no longer acted on.
 */
#include "VindrelApp/AppLifecycle/ApplicationWindowCoordinator.hpp"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "VindrelApp/About/AboutWindowController.hpp"
#include "VindrelApp/AppLifecycle/OwnWindowEventFilter.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Settings/SettingsGeneralPane.hpp"
#include "VindrelApp/Settings/SettingsWindowController.hpp"
#include "VindrelApp/Support/QtMainExecutor.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/SupportSummary.hpp"
#include "VindrelPlatform/Xdg/XdgUrlOpener.hpp"

namespace vindrel {

namespace {

// Long enough for the window manager to have settled the window that just came or went.
constexpr TimeInterval windowEventRefreshDelay = 0.05;

// Wraps a call on the coordinator so that it can be handed to a window or panel that may run it
// late. The lock keeps only the pointer cell alive, not the coordinator, so it does not postpone
// destruction.
template <typename Function>
std::function<void()> weakly(const std::weak_ptr<ApplicationWindowCoordinator*>& lifetime, Function function) {
    return [lifetime, function] {
        if (const auto coordinator = lifetime.lock()) function(**coordinator);
    };
}

}  // namespace

ApplicationWindowCoordinator::ApplicationWindowCoordinator(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                                           std::shared_ptr<WindowListRegistry> windowRegistryService,
                                                           std::function<std::string()> diagnosticsText,
                                                           std::function<void()> startUsing,
                                                           std::function<void()> cancelSwitcherSession,
                                                           std::function<void()> quit, Dependencies dependencies)
    : settingsRepository_(std::move(settingsRepository)),
      windowRegistryService_(std::move(windowRegistryService)),
      diagnosticsText_(std::move(diagnosticsText)),
      startUsing_(std::move(startUsing)),
      cancelSwitcherSession_(std::move(cancelSwitcherSession)),
      quit_(std::move(quit)),
      dependencies_(std::move(dependencies)),
      lifetime_(std::make_shared<ApplicationWindowCoordinator*>(this)) {
    // These four services get a working default when the caller leaves them null, so later code
    // uses them unchecked. `ownApplication` gets none and is tested for null at each use.
    if (!dependencies_.executor) dependencies_.executor = std::make_shared<QtMainExecutor>();
    if (!dependencies_.clipboard) dependencies_.clipboard = std::make_shared<SystemClipboardWriter>();
    if (!dependencies_.alerts) dependencies_.alerts = std::make_shared<MessageBoxAlertPresenter>();
    if (!dependencies_.urlOpener) dependencies_.urlOpener = std::make_shared<XdgUrlOpener>();
    const Lifetime lifetime = lifetime_;
    OwnWindowEventFilter::Callbacks callbacks;
    callbacks.registerWindow = dependencies_.registerOwnWindow;
    callbacks.unregisterWindow = dependencies_.unregisterOwnWindow;
    // Called before the window has actually gone, so the outcome is judged one event loop turn
    // later, from a posted block.
    callbacks.windowWillClose = [lifetime](QWidget& window) {
        const auto coordinator = lifetime.lock();
        if (!coordinator) return;
        // A close the window refuses (the settings guard) leaves it on screen: no close happened.
        QPointer<QWidget> closing(&window);
        (*coordinator)->dependencies_.executor->post([lifetime, closing] {
            // The coordinator may have ended between posting and running, hence the second lock. A
            // window destroyed meanwhile leaves `closing` null, which counts as closed; only one
            // that still exists and is visible cancels the handling.
            const auto current = lifetime.lock();
            if (!current || (closing && closing->isVisible())) return;
            (*current)->handleWindowClosed();
        });
    };
    windowEvents_ = std::make_unique<OwnWindowEventFilter>(std::move(callbacks));
}

ApplicationWindowCoordinator::~ApplicationWindowCoordinator() {
    // Deferred blocks and handed-out closures see the coordinator gone from here on.
    lifetime_.reset();
    // Drops the filter while the members that own the windows still exist, since those are
    // destroyed only after this body ends.
    windowEvents_.reset();
}

WindowSwitcherPanelController& ApplicationWindowCoordinator::windowSwitcher() {
    if (!switcher_) {
        switcher_ = std::make_unique<WindowSwitcherPanelController>(
            settingsRepository_, windowRegistryService_,
            weakly(lifetime_, [](ApplicationWindowCoordinator& coordinator) { coordinator.copySupportSummary(); }),
            cancelSwitcherSession_, dependencies_.switcher);
    }
    return *switcher_;
}

SidebarPanelControlling& ApplicationWindowCoordinator::sidebarPanel() {
    if (!sidebar_) {
        // `makeSidebar` has no fallback in the constructor, so it must be set before the sidebar
        // is first asked for.
        sidebar_ = dependencies_.makeSidebar(
            weakly(lifetime_, [](ApplicationWindowCoordinator& coordinator) { coordinator.showSettings(); }),
            weakly(lifetime_, [](ApplicationWindowCoordinator& coordinator) { coordinator.copySupportSummary(); }),
            quit_);
    }
    return *sidebar_;
}

void ApplicationWindowCoordinator::showAbout() {
    if (!about_) {
        about_ = std::make_unique<AboutWindowController>(*settingsRepository_, dependencies_.platformName,
                                                         dependencies_.assets, dependencies_.shortcutNaming,
                                                         dependencies_.settings.desktopShortcuts);
    }
    AboutWindowController& about = *about_;
    // The closure may capture the local reference because `present` runs it before returning and
    // does not keep it.
    present(about.window(), [&about] { about.showWindow(); });
}

void ApplicationWindowCoordinator::showSettings() {
    if (!settings_) {
        settings_ = std::make_unique<SettingsWindowController>(settingsRepository_, dependencies_.settings,
                                                               dependencies_.environment);
    }
    SettingsWindowController& settings = *settings_;
    present(settings.window(), [&settings] { settings.showWindow(); });
}

void ApplicationWindowCoordinator::showWelcome() {
    if (!welcome_) {
        welcome_ = std::make_unique<OnboardingWindowController>(
            *settingsRepository_,
            weakly(lifetime_, [](ApplicationWindowCoordinator& coordinator) { coordinator.showSettings(); }),
            startUsing_, dependencies_.onboarding, dependencies_.operatingSystemName, dependencies_.assets);
    }
    OnboardingWindowController& welcome = *welcome_;
    present(welcome.window(), [&welcome] { welcome.showWindow(); });
}

void ApplicationWindowCoordinator::showDiagnostics() {
    if (!diagnostics_) {
        diagnostics_ = std::make_unique<DeveloperDiagnosticsWindowController>(diagnosticsText_, dependencies_.diagnostics);
    }
    DeveloperDiagnosticsWindowController& diagnostics = *diagnostics_;
    present(diagnostics.window(), [&diagnostics] { diagnostics.showWindow(); });
}

// Shared path of all four ordinary windows. The activation policy changes before the window shows,
// and the native ordering comes after, once there is a shown window to order.
void ApplicationWindowCoordinator::present(QWidget& window, const std::function<void()>& showWindow) {
    OwnApplicationInterface* application = dependencies_.ownApplication.get();
    if (application != nullptr) application->setActivationPolicy(ApplicationActivationPolicy::regular);
    settleTransientPanels();
    showWindow();
    // Qt keeps its own idea of the active window; the window manager is asked through the platform, which
    // also brings the window over from another desktop.
    window.raise();
    window.activateWindow();
    if (application != nullptr) {
        // `winId()` creates the native window if there is none yet, so the platform call gets a
        // real identifier.
        application->makeKeyAndOrderFront(static_cast<std::uint32_t>(window.winId()));
        application->activateIgnoringOtherApps();
    }
    windowRegistryService_->requestRefresh(WindowListRegistry::RefreshReason::windowEvent, windowEventRefreshDelay);
}

// Touches only panels that already exist; going through `windowSwitcher()` or `sidebarPanel()`
// here would build them just to hide them.
void ApplicationWindowCoordinator::settleTransientPanels() {
    if (switcher_) switcher_->hidePanel();
    if (sidebar_) sidebar_->settleTransientPresentation();
}

// Copies the diagnostics text, then reports success or failure in an alert that also offers to
// write to support. The offer is made in both cases.
void ApplicationWindowCoordinator::copySupportSummary() {
    const bool copied = dependencies_.clipboard->setText(diagnosticsText_());
    if (dependencies_.ownApplication) dependencies_.ownApplication->activateIgnoringOtherApps();
    AlertRequest request;
    request.style = copied ? AlertStyle::informational : AlertStyle::warning;
    request.messageText = QString::fromUtf8(copied ? SupportSummary::copiedTitle : SupportSummary::copyFailedTitle);
    request.informativeText = QString::fromStdString(copied ? SupportSummary::copiedDetail()
                                                            : SupportSummary::copyFailedDetail());
    // The answer is an index into this list: 0 is OK, which Return and Escape both give, and 1 is
    // the e-mail action.
    request.buttonTitles = {QStringLiteral("OK"), QString::fromUtf8(SupportSummary::emailSupportActionTitle)};
    request.defaultButton = 0;
    request.escapeButton = 0;
    // The alert nests an event loop; whatever ran meanwhile may have ended this coordinator.
    const std::shared_ptr<UrlOpener> urlOpener = dependencies_.urlOpener;
    const std::optional<int> answer = dependencies_.alerts->present(request);
    // An empty answer also compares unequal to 1, so an alert that ends without a choice opens
    // nothing.
    if (answer != 1) return;
    const std::string address = "mailto:" + VindrelProduct::supportEmailAddress();
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    // The address is tested by itself because "mailto:" is put in front of it, so the combined
    // string is never empty.
    if (VindrelProduct::supportEmailAddress().empty() || !url.isValid()) return;
    urlOpener->open(address);
}

// Defers the handling to a later turn, so that the closing window is no longer counted as visible
// when the remaining ones are examined.
void ApplicationWindowCoordinator::windowWillClose() {
    const Lifetime lifetime = lifetime_;
    dependencies_.executor->post([lifetime] {
        if (const auto coordinator = lifetime.lock()) (*coordinator)->handleWindowClosed();
    });
}

void ApplicationWindowCoordinator::handleWindowClosed() {
    // Blocks posted before `stopObserving()` can still arrive here; the flag makes them do
    // nothing.
    if (!isObserving_) return;
    // With two focusable windows open, closing the first leaves the policy regular; closing the
    // second switches it to accessory. The registry refresh is requested either way.
    if (!hasVisibleKeyWindow() && dependencies_.ownApplication) {
        dependencies_.ownApplication->setActivationPolicy(ApplicationActivationPolicy::accessory);
    }
    windowRegistryService_->requestRefresh(WindowListRegistry::RefreshReason::windowEvent, windowEventRefreshDelay);
}

bool ApplicationWindowCoordinator::hasVisibleKeyWindow() const {
    // The sidebar can take the keyboard whenever it is on screen, the icon strip included.
    if (sidebar_ && sidebar_->isPanelVisible()) return true;
    // The list holds every top-level widget of the process, hidden ones included, so ownership and
    // visibility are checked before the focus flag.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!OwnWindowEventFilter::isOwnWindow(*window) || !window->isVisible()) continue;
        if (!window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) return true;
    }
    return false;
}

// Both steps are needed: stopping the filter ends new notices, while the flag covers those already
// queued in the executor.
void ApplicationWindowCoordinator::stopObserving() {
    isObserving_ = false;
    windowEvents_->stop();
}

// Destroys the controller as well as closing its window, so the next `showDiagnostics()` builds a
// new one.
void ApplicationWindowCoordinator::closeDiagnostics() {
    if (!diagnostics_) return;
    diagnostics_->close();
    diagnostics_.reset();
}

void ApplicationWindowCoordinator::refreshDiagnostics() {
    if (diagnostics_) diagnostics_->refresh();
}

// Updates whichever of the two windows has been built; one built later is not told of this change
// here.
void ApplicationWindowCoordinator::refreshAccessibilityStatus() {
    if (settings_) settings_->settingsViewController().generalPane().refreshAccessibilityStatus();
    if (welcome_) welcome_->refreshPermissionStatus();
}

// Without a settings controller there is nothing to object. Once built it is kept, so it is asked
// even when its window is no longer on screen.
bool ApplicationWindowCoordinator::settingsWindowAllowsTermination() {
    if (!settings_) return true;
    return settings_->settingsViewController().shouldCloseWindow();
}

}  // namespace vindrel
