/*
 * These tests drive a window coordinator through a harness of fakes and check which windows it
 * makes, in what order it brings one forward, and what it does when one closes. The recording
 * application below and the fake sidebar write to one shared log, so a single comparison covers
 * the order of calls across both. Registry refreshes, clipboard texts, alerts and opened URLs are
 * recorded separately. Closing a window is handled on a later executor turn, so tests must advance
 * the executor before checking its effects. Most tests also clear the records after setup, so that
 * only the step under test is compared.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "VindrelApp/About/AboutWindowController.hpp"
#include "VindrelApp/AppLifecycle/ApplicationWindowCoordinator.hpp"
#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Settings/SettingsWindowController.hpp"
#include "VindrelAppQtTests/AppLifecycle/WindowCoordinatorHarness.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/SupportSummary.hpp"

namespace vindrel {
namespace {

using qt_test_support::CallLog;
using qt_test_support::FakeSidebar;
using qt_test_support::SwitcherControllerHarness;
using qt_test_support::WindowCoordinatorHarness;

class RecordingOwnApplication final : public OwnApplicationInterface {
public:
    explicit RecordingOwnApplication(CallLog& log) : log_(log) {}
    std::int32_t processIdentifier() override { return SwitcherControllerHarness::ownPid; }
    std::vector<OwnWindowInfo> windows() override { return {}; }
    bool isHidden() override { return false; }
    void unhideWithoutActivation() override {}
    void setActivationPolicy(ApplicationActivationPolicy policy) override {
        log_.push_back(policy == ApplicationActivationPolicy::regular ? "policy regular" : "policy accessory");
    }
    void activateIgnoringOtherApps() override { log_.push_back("activate"); }
    void deminiaturize(std::uint32_t) override {}
    void makeKeyAndOrderFront(std::uint32_t windowNumber) override {
        // The window number is a winId narrowed to 32 bits, so it can be turned back into the
        // widget. "front shown" needs the widget to be both found and visible, which makes the
        // entry prove that the window was shown before it was ordered front.
        const QWidget* window = QWidget::find(static_cast<WId>(windowNumber));
        log_.push_back(std::string("front ") + (window != nullptr && window->isVisible() ? "shown" : "unknown"));
    }

private:
    // Refers to the harness's log rather than a copy, so entries land in the same sequence as the
    // sidebar's. The log must outlive this object.
    CallLog& log_;
};

// The harness base is constructed first, then the application member that borrows its log, and
// only then does the constructor body run. That is why make(application) can be called there with
// a finished object.
struct ApplicationWindowCoordinatorTests : ::testing::Test, WindowCoordinatorHarness {
    ApplicationWindowCoordinatorTests() { make(application); }
    void advanceOneTurn() { world.executor->advance(0); }

    std::shared_ptr<RecordingOwnApplication> application = std::make_shared<RecordingOwnApplication>(log);
};

TEST_F(ApplicationWindowCoordinatorTests, EveryWindowIsMadeOnFirstUseAndKept) {
    EXPECT_EQ(coordinator->switcher(), nullptr);
    EXPECT_EQ(coordinator->sidebar(), nullptr);
    coordinator->refreshDiagnostics();
    coordinator->refreshAccessibilityStatus();
    EXPECT_TRUE(coordinator->settingsWindowAllowsTermination()) << "no settings window: quitting is allowed";
    // With no panel made yet, settling has nothing to act on and must not create one; the checks
    // below confirm it.
    coordinator->settleTransientPanels();
    EXPECT_EQ(coordinator->settings(), nullptr) << "asking never makes a window";
    EXPECT_EQ(coordinator->diagnostics(), nullptr);
    EXPECT_TRUE(sidebars.empty());

    WindowSwitcherPanelController& switcher = coordinator->windowSwitcher();
    EXPECT_EQ(&coordinator->windowSwitcher(), &switcher);
    EXPECT_EQ(coordinator->switcher(), &switcher);
    SidebarPanelControlling& panel = coordinator->sidebarPanel();
    EXPECT_EQ(&coordinator->sidebarPanel(), &panel);
    EXPECT_EQ(sidebars.size(), 1U);

    coordinator->showSettings();
    SettingsWindowController* settings = coordinator->settings();
    ASSERT_NE(settings, nullptr);
    // The controller outlives the close, so the pointer stays usable and the next showSettings
    // must bring back the same object.
    settings->window().close();
    EXPECT_FALSE(settings->window().isVisible()) << "closing only hides the window";
    coordinator->showSettings();
    EXPECT_EQ(coordinator->settings(), settings);
    EXPECT_TRUE(settings->window().isVisible());
    EXPECT_TRUE(coordinator->settingsWindowAllowsTermination()) << "nothing unsaved";

    coordinator->showAbout();
    AboutWindowController* about = coordinator->about();
    coordinator->showWelcome();
    OnboardingWindowController* welcome = coordinator->welcome();
    coordinator->showAbout();
    coordinator->showWelcome();
    EXPECT_EQ(coordinator->about(), about);
    EXPECT_EQ(coordinator->welcome(), welcome);

    // Only the diagnostics window is dropped, and only when asked.
    coordinator->showDiagnostics();
    QWidget* diagnosticsWindow = &coordinator->diagnostics()->window();
    // The number has to be read before closeDiagnostics, because the widget no longer exists
    // afterwards and could not be asked for it.
    const auto diagnosticsNumber = static_cast<std::uint32_t>(diagnosticsWindow->winId());
    coordinator->closeDiagnostics();
    EXPECT_EQ(coordinator->diagnostics(), nullptr);
    EXPECT_NE(std::find(unregistered.begin(), unregistered.end(), diagnosticsNumber), unregistered.end())
        << "a window that is gone is no longer ours";
    coordinator->showDiagnostics();
    // Only presence and visibility are checked here. Comparing addresses with the dropped
    // controller would prove nothing, since a new object may be given the old address.
    ASSERT_NE(coordinator->diagnostics(), nullptr);
    EXPECT_TRUE(coordinator->diagnostics()->window().isVisible());
    EXPECT_EQ(coordinator->settings(), settings);
    EXPECT_EQ(coordinator->about(), about);
    EXPECT_EQ(sidebars.size(), 1U);
}

TEST_F(ApplicationWindowCoordinatorTests, ThePanelsActionsReachTheCoordinatorOnlyWhileItLives) {
    FakeSidebar& panel = sidebar();
    panel.openSettings();
    ASSERT_NE(coordinator->settings(), nullptr);
    EXPECT_TRUE(coordinator->settings()->window().isVisible());
    panel.copySupportSummary();
    EXPECT_EQ(clipboard->texts, std::vector<std::string>{"Vindrel diagnostics"});
    panel.quit();
    EXPECT_EQ(quitCalls, 1);

    // This second owner keeps the panel alive after the coordinator is destroyed, so its actions
    // can still be fired with nobody behind them.
    const std::shared_ptr<FakeSidebar> kept = sidebars.front();
    coordinator.reset();
    kept->openSettings();
    kept->copySupportSummary();
    EXPECT_EQ(clipboard->texts.size(), 1U) << "the coordinator is gone: its actions do nothing";
}

TEST_F(ApplicationWindowCoordinatorTests, AWindowComesForwardInOneFixedOrder) {
    WindowSwitcherPanelController& switcher = coordinator->windowSwitcher();
    // The panel has to exist beforehand, otherwise there would be no "sidebar settle" entry in the
    // order checked below.
    sidebar();
    const std::uint64_t generation = switcher.presentationGeneration();
    log.clear();
    world.registry->refreshes.clear();

    coordinator->showAbout();

    QWidget& window = coordinator->about()->window();
    // The whole log is compared, so an extra, missing or swapped call fails: the policy turns
    // regular first, the panel settles, the visible window is ordered front, and activation comes
    // last.
    EXPECT_EQ(log, (CallLog{"policy regular", "sidebar settle", "front shown", "activate"}));
    EXPECT_EQ(switcher.presentationGeneration(), generation + 1) << "the switcher was hidden";
    ASSERT_EQ(world.registry->refreshes.size(), 1U);
    EXPECT_EQ(world.registry->refreshes[0].reason, WindowListRegistry::RefreshReason::windowEvent);
    EXPECT_DOUBLE_EQ(world.registry->refreshes[0].delay, 0.05);
    EXPECT_EQ(world.registry->calls.back(), "refresh");
    EXPECT_NE(std::find(registered.begin(), registered.end(), static_cast<std::uint32_t>(window.winId())),
              registered.end())
        << "the window was handed to the platform as one of ours";
}

TEST_F(ApplicationWindowCoordinatorTests, WindowsAlreadyOnScreenAreOursButMenusAreNot) {
    // The window is shown before the new coordinator is made, and the earlier registrations are
    // cleared after the old one is gone. An entry for it can therefore only come from the new
    // coordinator picking up windows that already exist.
    QWidget early;
    early.show();
    coordinator.reset();
    registered.clear();
    make(application);
    const auto contains = [this](const QWidget& window) {
        return std::find(registered.begin(), registered.end(), static_cast<std::uint32_t>(window.winId())) !=
               registered.end();
    };
    EXPECT_TRUE(contains(early));

    QWidget menu(nullptr, Qt::Popup);
    menu.show();
    EXPECT_FALSE(contains(menu));
    menu.close();
    // Without this turn the check below would pass even if the menu's close had been queued for
    // handling.
    advanceOneTurn();
    EXPECT_TRUE(world.registry->refreshes.empty()) << "a menu closing is no window closing";
}

TEST_F(ApplicationWindowCoordinatorTests, ClosingTheLastWindowIsHandledOneTurnLater) {
    struct Case {
        const char* name;
        bool sidebarVisible;
        CallLog expected;
    };
    // Both cases expect a refresh, but only the first expects a policy change: a visible panel
    // keeps the application regular, so its expected log is empty.
    for (const Case& c : {Case{"no panel on screen", false, {"policy accessory"}},
                          Case{"the icon strip on screen", true, {}}}) {
        SCOPED_TRACE(c.name);
        sidebar().visible = c.sidebarVisible;
        coordinator->showSettings();
        log.clear();
        world.registry->refreshes.clear();

        coordinator->settings()->window().close();
        EXPECT_TRUE(log.empty()) << "nothing happens while the window is still closing";
        EXPECT_TRUE(world.registry->refreshes.empty());
        advanceOneTurn();
        EXPECT_EQ(log, c.expected);
        ASSERT_EQ(world.registry->refreshes.size(), 1U);
        EXPECT_EQ(world.registry->refreshes[0].reason, WindowListRegistry::RefreshReason::windowEvent);
        EXPECT_DOUBLE_EQ(world.registry->refreshes[0].delay, 0.05);
    }

    // Another ordinary window still open keeps the policy.
    sidebar().visible = false;
    coordinator->showSettings();
    coordinator->showAbout();
    log.clear();
    coordinator->settings()->window().close();
    advanceOneTurn();
    EXPECT_TRUE(log.empty());

    // After termination began, closing changes nothing.
    coordinator->stopObserving();
    EXPECT_FALSE(coordinator->isObserving());
    world.registry->refreshes.clear();
    // This is the last ordinary window and the panel is hidden, so while observing it would have
    // logged "policy accessory". The direct windowWillClose call checks that the handler itself is
    // also inert, not just the event that leads to it.
    coordinator->about()->window().close();
    coordinator->windowWillClose();
    advanceOneTurn();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(world.registry->refreshes.empty());
}

TEST_F(ApplicationWindowCoordinatorTests, CopyingTheSupportSummarySaysHowItWentAndOffersMail) {
    struct Case {
        const char* name;
        bool clipboardWorks;
        // Index of the pressed button in buttonTitles: 0 is OK, 1 is Email Support, and no value
        // means the alert was dismissed without a choice.
        std::optional<int> answer;
        AlertStyle style;
        QString message;
        QString detail;
        std::vector<std::string> opened;
    };
    const std::string mail = "mailto:" + VindrelProduct::supportEmailAddress();
    const QString copied = QString::fromUtf8(SupportSummary::copiedTitle);
    const QString failed = QString::fromUtf8(SupportSummary::copyFailedTitle);
    const QString copiedDetail = QString::fromStdString(SupportSummary::copiedDetail());
    const QString failedDetail = QString::fromStdString(SupportSummary::copyFailedDetail());
    for (const Case& c : {Case{"copied, OK", true, 0, AlertStyle::informational, copied, copiedDetail, {}},
                          Case{"copied, Email Support", true, 1, AlertStyle::informational, copied, copiedDetail, {mail}},
                          Case{"failed, Email Support", false, 1, AlertStyle::warning, failed, failedDetail, {mail}},
                          Case{"failed, dismissed", false, std::nullopt, AlertStyle::warning, failed, failedDetail, {}}}) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each record is emptied before the next run; otherwise
        // the single-alert check would fail from the second case on.
        clipboard->works = c.clipboardWorks;
        clipboard->texts.clear();
        alerts->requests.clear();
        alerts->answer = c.answer;
        urlOpener->opened.clear();
        log.clear();

        coordinator->copySupportSummary();

        // The clipboard is handed the text in the failing cases too, so what differs there is the
        // alert, not the attempt. Mail depends only on the answer: pressing button 1 opens it even
        // when copying failed.
        EXPECT_EQ(clipboard->texts, std::vector<std::string>{diagnosticsText});
        EXPECT_EQ(log, CallLog{"activate"});
        ASSERT_EQ(alerts->requests.size(), 1U);
        const AlertRequest& alert = alerts->requests[0];
        EXPECT_EQ(alert.style, c.style);
        EXPECT_EQ(alert.messageText, c.message);
        EXPECT_EQ(alert.informativeText, c.detail);
        EXPECT_EQ(alert.buttonTitles, (QStringList{QStringLiteral("OK"), QStringLiteral("Email Support")}));
        EXPECT_EQ(urlOpener->opened, c.opened);
    }
}

}  // namespace
}  // namespace vindrel
