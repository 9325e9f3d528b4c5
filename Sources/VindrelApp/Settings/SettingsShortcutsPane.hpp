#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <functional>
#include <memory>
#include <optional>

#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Domain/Shortcuts/DesktopShortcutAdvisor.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidationError.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"

class QCheckBox;
class QLabel;
class QPushButton;

namespace vindrel {

class SettingsSegmentedControl;
class ShortcutRecorderControl;

// The "shortcuts" pane: whether global shortcuts are on, the Recent Windows and Current App Windows
// shortcuts, and which desktops the recent lists include. It saves nothing: every user edit is reported
// through `onChange`, and saved values come back through `apply`. Its status line says in red why the
// shortcuts are refused, else in orange which common desktop shortcuts they replace, or what on this desktop
// keeps one from arriving and how to free it.
class SettingsShortcutsPane {
public:
    explicit SettingsShortcutsPane(XKeyCodeLookup keyCodeLookup = {},
                                   std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared());
    ~SettingsShortcutsPane();
    SettingsShortcutsPane(const SettingsShortcutsPane&) = delete;
    SettingsShortcutsPane& operator=(const SettingsShortcutsPane&) = delete;

    // The page; the pane owns it wherever it is placed.
    QScrollArea* view() const { return view_; }
    // Called after every user edit.
    std::function<void()> onChange;

    // Shows the settings; never calls `onChange`.
    void apply(const AppSettings& settings);
    // Why the controls' shortcuts cannot be saved; none when they can.
    std::optional<HotkeySettingsValidationError> currentValidationError() const;
    // The selected scope; the default when no valid segment is selected.
    SwitcherDesktopScope selectedDesktopScope() const;
    bool keyboardShortcutsEnabled() const;
    // How the recorders and the status line name a shortcut's keys; takes effect at the next `apply`.
    void setShortcutNaming(const ShortcutNaming& naming);
    // What the desktop does with the shortcuts (the running window manager, the ones another program holds):
    // the status line then names what keeps a shortcut from arriving and how to free it, and follows every
    // change of the shortcuts' status.
    void setDesktopShortcuts(std::function<DesktopShortcutAdvisor::DesktopShortcutFacts()> facts);
    const ShortcutNaming& shortcutNaming() const { return shortcutNaming_; }

    QCheckBox& enabledButton() const { return *enabledButton_; }
    ShortcutRecorderControl& recentRecorder() const { return *recentRecorder_; }
    ShortcutRecorderControl& reverseRecentRecorder() const { return *reverseRecentRecorder_; }
    QPushButton& defaultsButton() const { return *defaultsButton_; }
    QLabel& statusLabel() const { return *statusLabel_; }
    SettingsSegmentedControl& desktopScopeControl() const { return *desktopScopeControl_; }

private:
    void controlChanged();
    void restoreDefaults();
    void updatePresentation();

    // The controls live in the view, which lives exactly as long as the pane, so their callbacks may hold it.
    QPointer<QScrollArea> view_;
    QCheckBox* enabledButton_;
    ShortcutRecorderControl* recentRecorder_;
    ShortcutRecorderControl* reverseRecentRecorder_;
    QPushButton* defaultsButton_;
    QLabel* statusLabel_;
    SettingsSegmentedControl* desktopScopeControl_;
    ShortcutNaming shortcutNaming_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
    std::function<DesktopShortcutAdvisor::DesktopShortcutFacts()> desktopShortcuts_;
    NotificationObserverToken hotkeyStatusObserver_;
    NotificationObserverToken recordingEndObserver_;
};

}  // namespace vindrel
