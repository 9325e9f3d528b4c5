#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/Settings/SettingsLoginItemAccess.hpp"
#include "VindrelApp/Settings/SettingsStatusColor.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"
#include "VindrelCore/Persistence/ApplicationPaths.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"

class QCheckBox;
class QLabel;
class QPushButton;
class QWidget;

namespace vindrel {

class Clipboard;
class FileRevealer;
class SettingsDisclosureControl;
class SymbolImageView;

// What the General pane reaches outside the settings file. The shell wires each to the application's
// service; tests pass fakes. A missing function answers false (or does nothing).
struct SettingsGeneralPaneServices {
    // The Accessibility trust check, and the request (with the system prompt when asked) answering the trust.
    std::function<bool()> isAccessibilityTrusted;
    std::function<bool(bool prompt)> requestAccessibility;
    // The settings openers: true when a settings page opened.
    std::function<bool()> openPrivacySettings;
    std::function<bool()> openLoginItemsSettings;
    // The update-channel preference, kept in the user defaults, never in the settings file.
    std::function<bool()> receivesPreviewUpdates;
    std::function<void(bool)> setReceivesPreviewUpdates;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<FileRevealer> files;
    // The system the texts name, and the version the support summary reports.
    HostPlatformDescription host;
    std::string version;
    // What the desktop does with the shortcuts now (the window manager, which shortcut another program holds);
    // none: the pane says nothing of them. Read again whenever the shortcuts' status changes.
    std::function<DesktopShortcutAdvisor::DesktopShortcutFacts()> desktopShortcuts;
    std::shared_ptr<NotificationCenter> notificationCenter;
};

// The "general" pane: Accessibility, Launch at Login, preview updates and the Troubleshooting group (support
// summary, developer mode with the settings file's path, restoring every default). Of the settings file it
// edits the developer-mode and Launch at Login fields; its one-shot actions report through `onStatus`.
class SettingsGeneralPane {
public:
    SettingsGeneralPane(ApplicationPaths paths, SettingsLoginItemAccess loginItemAccess,
                        SettingsGeneralPaneServices services);
    ~SettingsGeneralPane();
    SettingsGeneralPane(const SettingsGeneralPane&) = delete;
    SettingsGeneralPane& operator=(const SettingsGeneralPane&) = delete;

    QScrollArea* view() const { return view_; }
    // After a user edit of a settings field.
    std::function<void()> onChange;
    // "Restore All Defaults…" was pressed; the owner confirms and resets.
    std::function<void()> onRestoreDefaults;
    // A one-shot action's message, its colour, and whether the owner may clear it at once (true) or must keep
    // it on show (false).
    std::function<void(const std::string& message, SettingsStatusColor color, bool clears)> onStatus;
    // "Show Shortcuts" was pressed beside a shortcut that does not reach the application.
    std::function<void()> onShowShortcuts;

    // Shows `settings` with `savedSettings` as the last saved ones; never calls `onChange`.
    void apply(const AppSettings& settings, const AppSettings& savedSettings);
    // While the settings file cannot be saved, every control that would store anything (in the file or beside
    // it) is disabled; they keep showing the settings as applied.
    void setReadOnly(bool readOnly);
    // Reads the trust again (the shell's trust poll calls this too).
    void refreshAccessibilityStatus();
    // Says which saved shortcut does not reach the application on this desktop, if any.
    void refreshShortcutAvailability();
    // Registers or unregisters with the login-item service; the message for the user, none when there is
    // nothing to say.
    std::optional<std::string> applyLaunchAtLoginPreference(bool enabled);

    // Actions, as the buttons run them.
    void repairAccessibilityPermission();
    void retryLaunchAtLogin();
    void openLoginItemsSettings();
    void togglePreviewUpdates();
    void copySupportSummary();
    void revealSupportFolder();
    void restoreDefaults();

    QCheckBox& developerModeButton() const { return *developerModeButton_; }
    QCheckBox& launchAtLoginButton() const { return *launchAtLoginButton_; }
    QCheckBox& previewUpdatesButton() const { return *previewUpdatesButton_; }
    QPushButton& restoreDefaultsButton() const { return *restoreDefaultsButton_; }
    QPushButton& retryLoginItemButton() const { return *retryLoginItemButton_; }
    QPushButton& openLoginItemsSettingsButton() const { return *openLoginItemsSettingsButton_; }
    QPushButton& accessibilityActionButton() const { return *accessibilityActionButton_; }
    QPushButton& copySupportSummaryButton() const { return *copySupportSummaryButton_; }
    QPushButton& revealSupportFolderButton() const { return *revealSupportFolderButton_; }
    QLabel& permissionStatusLabel() const { return *permissionStatusLabel_; }
    QLabel& shortcutAvailabilityLabel() const { return *shortcutAvailabilityLabel_; }
    QPushButton& showShortcutsButton() const { return *showShortcutsButton_; }
    SymbolImageView& permissionStatusIcon() const { return *permissionStatusIcon_; }
    QLabel& launchAtLoginStatusLabel() const { return *launchAtLoginStatusLabel_; }
    QLabel& developerModeStatusLabel() const { return *developerModeStatusLabel_; }
    QLabel& settingsPathLabel() const { return *settingsPathLabel_; }
    QWidget& developerDetailsStack() const { return *developerDetailsStack_; }
    QWidget& troubleshootingContentStack() const { return *troubleshootingContentStack_; }
    SettingsDisclosureControl& troubleshootingDisclosure() const { return *troubleshootingDisclosure_; }
    const AppSettings& savedSettings() const { return savedSettings_; }
    const std::optional<std::string>& loginItemFailure() const { return loginItemFailure_; }

    // The message when the login-item service cannot register this copy of the program.
    static std::string unavailableLaunchAtLoginMessage();

private:
    QWidget* makeLaunchAtLoginStack();
    QWidget* makeTroubleshootingContentStack();
    QWidget* makeDeveloperDetailsStack();
    void updateDeveloperModePresentation();
    void refreshLaunchAtLoginStatus();
    void settingControlDidChange(const QObject* sender);
    void showTroubleshootingContent();
    void report(const std::string& message, SettingsStatusColor color, bool clears);

    ApplicationPaths paths_;
    SettingsLoginItemAccess loginItemAccess_;
    SettingsGeneralPaneServices services_;
    AppSettings savedSettings_;
    std::optional<std::string> loginItemFailure_;
    std::optional<bool> failedLoginPreference_;
    bool accessibilityTrusted_ = false;
    bool readOnly_ = false;

    // The controls live in the view, which lives exactly as long as the pane.
    QPointer<QScrollArea> view_;
    QPushButton* retryLoginItemButton_;
    SymbolImageView* permissionStatusIcon_;
    QLabel* permissionStatusLabel_;
    QPushButton* accessibilityActionButton_;
    QWidget* shortcutAvailabilityRow_ = nullptr;
    QLabel* shortcutAvailabilityLabel_ = nullptr;
    QPushButton* showShortcutsButton_ = nullptr;
    QCheckBox* launchAtLoginButton_;
    QLabel* launchAtLoginStatusLabel_;
    QCheckBox* previewUpdatesButton_;
    QPushButton* openLoginItemsSettingsButton_;
    SettingsDisclosureControl* troubleshootingDisclosure_;
    QWidget* troubleshootingContentStack_;
    QPushButton* copySupportSummaryButton_;
    QCheckBox* developerModeButton_;
    QLabel* developerModeStatusLabel_;
    QWidget* developerDetailsStack_;
    QLabel* settingsPathLabel_;
    QPushButton* revealSupportFolderButton_;
    QPushButton* restoreDefaultsButton_;
    NotificationObserverToken hotkeyStatusObserver_;
};

}  // namespace vindrel
