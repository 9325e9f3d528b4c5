#pragma once

#include <QtWidgets/QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "VindrelApp/Settings/SettingsGeneralPane.hpp"
#include "VindrelApp/Settings/SettingsLoginItemAccess.hpp"
#include "VindrelApp/Settings/SettingsPane.hpp"
#include "VindrelApp/Settings/SettingsStatusColor.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"
#include "VindrelCore/Domain/Settings/SettingsDraft.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidationError.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"

class QLabel;
class QPushButton;
class QStackedLayout;

namespace vindrel {

class AlertPresenter;
class AppSettingsRepository;
class ApplicationBundleLookup;
class SettingsRulesPane;
class SettingsShortcutsPane;
class SettingsSidebarPane;
class WorkspaceInterface;

// Everything the settings window reaches beyond the settings repository.
struct SettingsWindowServices {
    // Every alert of the window: the close guard, restoring defaults and recovery.
    std::shared_ptr<AlertPresenter> alerts;
    // Where the repository posts; the window observes it there.
    std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared();
    // The Rules pane's running applications and installed applications.
    std::shared_ptr<WorkspaceInterface> workspace;
    std::shared_ptr<ApplicationBundleLookup> applications;
    // The recorders' key translation.
    XKeyCodeLookup keyCodeLookup;
    // The running window manager and the shortcuts another program holds; none: only the general advice.
    std::function<DesktopShortcutAdvisor::DesktopShortcutFacts()> desktopShortcuts;
    SettingsLoginItemAccess loginItemAccess;
    SettingsGeneralPaneServices general;
};

// The settings window's content: the four panes, a footer with one status line and the recovery button. Every
// accepted change is validated and saved at once; invalid shortcuts and an unreadable settings file hold the
// save back and say why. Settings saved elsewhere are merged into what is on screen without losing the user's
// edits, and closing or quitting with changes that cannot be saved asks first. Main thread.
class SettingsViewController final : public QWidget {
public:
    SettingsViewController(std::shared_ptr<AppSettingsRepository> repository, SettingsPane initialPane,
                           SettingsWindowServices services, QWidget* parent = nullptr);
    ~SettingsViewController() override;

    // Set by the window: asks it to select a pane and its toolbar button.
    std::function<void(SettingsPane)> onPaneSelectionRequested;

    void selectPane(SettingsPane pane);
    // Brings settings saved elsewhere into the controls, keeping the user's unsaved edits.
    void synchronizeSettings();
    // The close and quit guard: may save, ask the user, or refuse.
    bool shouldCloseWindow();

    // Saves the controls now; false when nothing could be written (the footer says why).
    bool saveSettings();
    // Asks, then stages and saves every default but the onboarding flag.
    void restoreDefaultSettings();
    // The footer's "Recover Settings…".
    void recoverSettings();

    SettingsPane selectedPane() const { return selectedPane_; }
    bool isDirty() const { return dirty_; }
    const SettingsDraft& settingsDraft() const { return settingsDraft_; }
    SettingsGeneralPane& generalPane() const { return *generalPane_; }
    SettingsShortcutsPane& shortcutsPane() const { return *shortcutsPane_; }
    SettingsSidebarPane& sidebarPane() const { return *sidebarPane_; }
    SettingsRulesPane& rulesPane() const { return *rulesPane_; }
    QWidget& paneView(SettingsPane pane) const { return *paneViews_.at(pane); }
    QLabel& saveStatusLabel() const { return *saveStatusLabel_; }
    QWidget& footer() const { return *footer_; }
    QPushButton& recoveryButton() const { return *recoveryButton_; }
    // The footer's colour, for tests and the screen reader's benefit.
    SettingsStatusColor saveStatusColor() const { return saveStatusColor_; }

private:
    void loadView();
    QWidget* configureFooter();
    void wireAutomaticSaving();
    void loadSettingsFromStore();
    void preparePaneForFirstDisplay(SettingsPane pane);
    void settingsDidChange();
    AppSettings settingsFromControls(const std::string& recent, const std::string& reverseRecent) const;
    std::optional<AppSettings> settingsFromControlsForDirtyCheck() const;
    void showValidationError(const HotkeySettingsValidationError& error);
    void updateDirtyStatus();
    void updateFooterPresentation();
    void updateReadOnlyState();
    void applyToPanes(const AppSettings& settings, const AppSettings& savedSettings);
    void repositoryDidChange(const Notification& notification);
    // Ends an edit in progress, so what it typed counts (switching panes, closing).
    void endEditing();

    std::shared_ptr<AppSettingsRepository> repository_;
    SettingsWindowServices services_;
    std::unique_ptr<SettingsGeneralPane> generalPane_;
    std::unique_ptr<SettingsShortcutsPane> shortcutsPane_;
    std::unique_ptr<SettingsSidebarPane> sidebarPane_;
    std::unique_ptr<SettingsRulesPane> rulesPane_;
    QWidget* paneContainer_ = nullptr;
    QStackedLayout* paneLayout_ = nullptr;
    std::map<SettingsPane, QWidget*> paneViews_;
    std::set<SettingsPane> preparedPanes_;
    SettingsPane selectedPane_;
    QLabel* saveStatusLabel_ = nullptr;
    QWidget* footer_ = nullptr;
    QPushButton* recoveryButton_ = nullptr;
    SettingsStatusColor saveStatusColor_ = SettingsStatusColor::secondaryLabel;
    SettingsDraft settingsDraft_;
    bool viewLoaded_ = false;
    bool isApplyingSettings_ = false;
    bool isSavingSettings_ = false;
    bool dirty_ = false;
    std::optional<std::string> saveFailureMessage_;
    std::optional<std::pair<std::string, SettingsStatusColor>> operationStatus_;
    NotificationObserverToken settingsObserver_;
};

}  // namespace vindrel
