#include <gtest/gtest.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "VindrelApp/About/AboutWindowController.hpp"
#include "VindrelApp/AppLifecycle/ApplicationWindowCoordinator.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Settings/SettingsWindowController.hpp"
#include "VindrelAppQtTests/Panels/WindowSwitcher/SwitcherControllerHarness.hpp"
#include "VindrelAppQtTests/Settings/SettingsWindowTestSupport.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/SupportSummary.hpp"

namespace vindrel {
namespace {

using qt_test_support::SwitcherControllerHarness;

// Every call that matters for the order of a presentation, in one line each.
using CallLog = std::vector<std::string>;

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
        const QWidget* window = QWidget::find(static_cast<WId>(windowNumber));
        log_.push_back(std::string("front ") + (window != nullptr && window->isVisible() ? "shown" : "unknown"));
    }

private:
    CallLog& log_;
};

class FakeSidebar final : public SidebarPanelControlling {
public:
    FakeSidebar(CallLog& log, std::function<void()> openSettingsAction, std::function<void()> copySummaryAction,
                std::function<void()> quitAction)
        : openSettings(std::move(openSettingsAction)),
          copySupportSummary(std::move(copySummaryAction)),
          quit(std::move(quitAction)),
          log_(log) {}
    void showSidebar(bool, bool, bool, SidebarPresentationStateMachine::Source, bool) override {}
    void showSidebarFromEdgeReveal() override {}
    void showSidebarIcons(bool) override {}
    void collapseSidebar() override {}
    void hidePanel(bool) override {}
    void settingsDidChange(bool) override {}
    void sidebarPointerDidMove(bool, ScreenPoint) override {}
    void prepareForEdgeReveal() override {}
    void historyDidChange() override {}
    void settleTransientPresentation() override { log_.push_back("sidebar settle"); }
    bool isPanelVisible() const override { return visible; }

    bool visible = false;
    std::function<void()> openSettings;
    std::function<void()> copySupportSummary;
    std::function<void()> quit;

private:
    CallLog& log_;
};

class FakeClipboard final : public ClipboardWriter {
public:
    bool works = true;
    std::vector<std::string> texts;
    bool setText(const std::string& text) override {
        texts.push_back(text);
        return works;
    }
};

class RecordingUrlOpener final : public UrlOpener {
public:
    std::vector<std::string> opened;
    bool open(const std::string& address) override {
        opened.push_back(address);
        return true;
    }
};

struct ApplicationWindowCoordinatorTests : ::testing::Test {
    ApplicationWindowCoordinatorTests() {
        world.publish({});
        ApplicationWindowCoordinator::Dependencies dependencies;
        dependencies.executor = world.executor;
        dependencies.ownApplication = application;
        dependencies.registerOwnWindow = [this](std::uint32_t window) { registered.push_back(window); };
        dependencies.unregisterOwnWindow = [this](std::uint32_t window) { unregistered.push_back(window); };
        dependencies.makeSidebar = [this](std::function<void()> openSettings, std::function<void()> copySummary,
                                          std::function<void()> quit) {
            auto made = std::make_shared<FakeSidebar>(log, std::move(openSettings), std::move(copySummary), std::move(quit));
            sidebars.push_back(made);
            return made;
        };
        dependencies.switcher.viewController = world.makeDependencies();
        dependencies.switcher.ownApplication = application;
        dependencies.switcher.showFeedback = [](const std::string&, const std::string&) {};
        dependencies.settings = settingsWorld.services();
        dependencies.settings.notificationCenter = world.center;
        dependencies.onboarding.isAccessibilityTrusted = [] { return true; };
        dependencies.onboarding.requestAccessibility = [](bool) { return true; };
        dependencies.onboarding.openAccessibilitySettings = [] { return true; };
        dependencies.onboarding.openLoginItemsSettings = [] { return true; };
        dependencies.onboarding.loginItemStatus = [] { return LaunchAtLoginSystemStatus::notRegistered; };
        dependencies.diagnostics.executor = world.executor;
        dependencies.diagnostics.capture = capture;
        dependencies.diagnostics.notificationCenter = world.center;
        dependencies.diagnostics.alerts = alerts;
        dependencies.diagnostics.clipboard = clipboard;
        dependencies.assets = [](const QString&, QSize size) -> std::optional<QPixmap> { return QPixmap(size); };
        dependencies.clipboard = clipboard;
        dependencies.alerts = alerts;
        dependencies.urlOpener = urlOpener;
        coordinator = std::make_unique<ApplicationWindowCoordinator>(
            world.settings, world.registry, [this] { return diagnosticsText; }, [this] { ++startUsingCalls; },
            [this] { ++sessionCancels; }, [this] { ++quitCalls; }, std::move(dependencies));
    }
    ~ApplicationWindowCoordinatorTests() override {
        coordinator.reset();
        world.settle();
    }

    FakeSidebar& sidebar() { return static_cast<FakeSidebar&>(coordinator->sidebarPanel()); }
    void advanceOneTurn() { world.executor->advance(0); }

    SwitcherControllerHarness world{false};
    settings_window_test_support::SettingsWorld settingsWorld;
    CallLog log;
    std::shared_ptr<RecordingOwnApplication> application = std::make_shared<RecordingOwnApplication>(log);
    WindowQueryDiagnostics hub{world.executor->clock()};
    std::shared_ptr<DiagnosticCaptureController> capture =
        DiagnosticCaptureController::create({world.executor, nullptr, world.center, nullptr, &hub});
    std::shared_ptr<qt_test_support::ScriptedAlertPresenter> alerts =
        std::make_shared<qt_test_support::ScriptedAlertPresenter>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<RecordingUrlOpener> urlOpener = std::make_shared<RecordingUrlOpener>();
    std::vector<std::shared_ptr<FakeSidebar>> sidebars;
    std::vector<std::uint32_t> registered;
    std::vector<std::uint32_t> unregistered;
    std::string diagnosticsText = "Vindrel diagnostics";
    int startUsingCalls = 0;
    int sessionCancels = 0;
    int quitCalls = 0;
    std::unique_ptr<ApplicationWindowCoordinator> coordinator;
};

TEST_F(ApplicationWindowCoordinatorTests, EveryWindowIsMadeOnFirstUseAndKept) {
    EXPECT_EQ(coordinator->switcher(), nullptr);
    EXPECT_EQ(coordinator->sidebar(), nullptr);
    coordinator->refreshDiagnostics();
    coordinator->refreshSettingsAccessibilityStatus();
    EXPECT_TRUE(coordinator->settingsWindowAllowsTermination()) << "no settings window: quitting is allowed";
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
    const auto diagnosticsNumber = static_cast<std::uint32_t>(diagnosticsWindow->winId());
    coordinator->closeDiagnostics();
    EXPECT_EQ(coordinator->diagnostics(), nullptr);
    EXPECT_NE(std::find(unregistered.begin(), unregistered.end(), diagnosticsNumber), unregistered.end())
        << "a window that is gone is no longer ours";
    coordinator->showDiagnostics();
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

    const std::shared_ptr<FakeSidebar> kept = sidebars.front();
    coordinator.reset();
    kept->openSettings();
    kept->copySupportSummary();
    EXPECT_EQ(clipboard->texts.size(), 1U) << "the coordinator is gone: its actions do nothing";
}

TEST_F(ApplicationWindowCoordinatorTests, AWindowComesForwardInOneFixedOrder) {
    WindowSwitcherPanelController& switcher = coordinator->windowSwitcher();
    sidebar();
    const std::uint64_t generation = switcher.presentationGeneration();
    log.clear();
    world.registry->refreshes.clear();

    coordinator->showAbout();

    QWidget& window = coordinator->about()->window();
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

TEST_F(ApplicationWindowCoordinatorTests, ClosingTheLastWindowIsHandledOneTurnLater) {
    struct Case {
        const char* name;
        bool sidebarVisible;
        CallLog expected;
    };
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
        clipboard->works = c.clipboardWorks;
        clipboard->texts.clear();
        alerts->requests.clear();
        alerts->answer = c.answer;
        urlOpener->opened.clear();
        log.clear();

        coordinator->copySupportSummary();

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
