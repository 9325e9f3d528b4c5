#pragma once

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/About/ShortcutSummaryStack.hpp"
#include "VindrelApp/Support/ApplicationAssets.hpp"
#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Presentation/LaunchAtLoginPresentation.hpp"

class QLabel;
class QPushButton;
class QWidget;

namespace vindrel {

class AppSettingsRepository;
class PanelTextLabel;

// What the welcome window asks of the system. Each answer is read when needed.
struct OnboardingServices {
    std::function<bool()> isAccessibilityTrusted;
    // Asks for trust, prompting when asked to; the answer is ignored and the state read again.
    std::function<bool(bool prompt)> requestAccessibility;
    // Each answers whether a settings page opened.
    std::function<bool()> openAccessibilitySettings;
    std::function<bool()> openLoginItemsSettings;
    // This application's login-item registration as the system reports it.
    std::function<LaunchAtLoginSystemStatus()> loginItemStatus;
    // How this desktop names the access the registry needs and whether a settings page grants it.
    WindowAccessTerms windowAccess;
    // How the shortcut summary names the keys.
    ShortcutNaming shortcutNaming;
    // How the Launch at Login texts name the registration; none: the operating system's Login Items.
    std::optional<LaunchAtLoginTerms> launchAtLogin;
    // The family of systems the product is described for.
    std::string platformName = "Linux";
    // What the desktop does with the shortcuts now (the window manager, which shortcut another program holds);
    // none: the window knows nothing of the desktop. Read again whenever the shortcuts' status changes.
    std::function<DesktopShortcutAdvisor::DesktopShortcutFacts()> desktopShortcuts;
    std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared();
};

// The welcome window: a hero picture, the Accessibility and Launch at Login sections, the shortcut summary,
// "Open Settings" and "Start Using Vindrel". Made once and kept; its content is rebuilt from the settings and
// the system's state at every showing.
class OnboardingWindowController {
public:
    static constexpr int contentWidth = 700;
    static constexpr int contentHeight = 730;

    OnboardingWindowController(AppSettingsRepository& settingsRepository, std::function<void()> openSettings,
                               std::function<void()> startUsing, OnboardingServices services,
                               std::string operatingSystemName,
                               ApplicationAssets::Lookup assets = ApplicationAssets::bundled());
    ~OnboardingWindowController();
    OnboardingWindowController(const OnboardingWindowController&) = delete;
    OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

    void showWindow();
    void close();

    // Actions.
    void requestAccessibilityPermission();
    void openAccessibilityPrivacySettings();
    void refreshPermissionStatus();
    void openLoginItemsSettingsFromOnboarding();
    void openSettingsFromOnboarding();
    void completeOnboarding();
    void refreshStartupStatus();
    // The shortcut summary's footnote and the window manager's name, from the desktop's facts of now.
    void refreshShortcutStatus();
    LaunchAtLoginTerms launchAtLoginTerms() const;

    QWidget& window() const { return *window_; }
    QLabel& heroView() const { return *heroView_; }
    // The asset the hero shows, "AppIcon" or empty for the application's icon when the others are missing.
    const QString& heroAssetName() const { return heroAssetName_; }
    PanelTextLabel& permissionStatusLabel() const { return *permissionStatusLabel_; }
    QPushButton& accessibilityPermissionButton() const { return *accessibilityPermissionButton_; }
    QPushButton& openAccessibilitySettingsButton() const { return *openAccessibilitySettingsButton_; }
    QPushButton& refreshAccessibilityStatusButton() const { return *refreshAccessibilityStatusButton_; }
    QWidget& permissionButtonStack() const { return *permissionButtonStack_; }
    QWidget& startupStack() const { return *startupStack_; }
    PanelTextLabel& startupStatusLabel() const { return *startupStatusLabel_; }
    QPushButton& openLoginItemsSettingsButton() const { return *openLoginItemsSettingsButton_; }
    const ShortcutSummaryStack& shortcuts() const { return shortcuts_; }
    QPushButton& openSettingsButton() const { return *openSettingsButton_; }
    QPushButton& startUsingButton() const { return *startUsingButton_; }

private:
    class HeroView;

    void loadView();
    QWidget* makeHeroView(QWidget* parent);
    QWidget* makePermissionStack(QWidget* parent);
    QWidget* makeStartupStack(QWidget* parent);
    void refreshImage();
    void showStartupNote(const QString& text, bool failed);

    AppSettingsRepository& settingsRepository_;
    std::function<void()> openSettings_;
    std::function<void()> startUsing_;
    OnboardingServices services_;
    std::string operatingSystemName_;
    ApplicationAssets::Lookup assets_;
    std::unique_ptr<QWidget> window_;
    QPointer<QWidget> content_;
    QLabel* heroView_ = nullptr;
    QString heroAssetName_;
    PanelTextLabel* permissionStatusLabel_ = nullptr;
    QPushButton* accessibilityPermissionButton_ = nullptr;
    QPushButton* openAccessibilitySettingsButton_ = nullptr;
    QPushButton* refreshAccessibilityStatusButton_ = nullptr;
    QWidget* permissionButtonStack_ = nullptr;
    QWidget* startupStack_ = nullptr;
    PanelTextLabel* startupStatusLabel_ = nullptr;
    QPushButton* openLoginItemsSettingsButton_ = nullptr;
    ShortcutSummaryStack shortcuts_;
    QPushButton* openSettingsButton_ = nullptr;
    QPushButton* startUsingButton_ = nullptr;
    // The last failed save of "Start Using", shown in the startup status until a save succeeds.
    std::optional<QString> saveFailure_;
    NotificationObserverToken hotkeyStatusObserver_;
};

}  // namespace vindrel
