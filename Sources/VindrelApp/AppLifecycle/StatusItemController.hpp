#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/AppLifecycle/StatusItemActions.hpp"
#include "VindrelApp/AppLifecycle/StatusMenuModel.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRuntimeStatus.hpp"
#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Presentation/RuntimeStatusReport.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"

class QAction;
class QMenu;
class QObject;
class QSystemTrayIcon;

namespace vindrel {

// The application's one permanent presence: an icon in the system tray whose menu (opened by either mouse
// button) follows the status-menu presentation at every configure; an open menu stays open meanwhile. The menu's
// eight status rows are kept so that the application can retitle them without a configure. Every command calls the
// latest closure of the actions it was given. Main thread only.
class StatusItemController {
public:
    struct Dependencies {
        // Runs the late check for a tray.
        std::shared_ptr<MainExecutor> executor;
        // Whether a tray host runs; QSystemTrayIcon::isSystemTrayAvailable unless a test replaces it.
        std::function<bool()> isTrayAvailable;
        // Shows a short message (message, title); the shared transient feedback unless a test replaces it.
        std::function<void(const std::string&, const std::string&)> showFeedback;
    };

    // How long after the first configure a missing tray is reported to the user.
    static constexpr TimeInterval trayWaitDuration = 5;
    static constexpr const char* noTrayTitle = "Vindrel Is Running";
    static constexpr const char* noTrayMessage = "No system tray was found. Start Vindrel again to open Settings.";
    static constexpr int iconPoints = 18;

    // `windowAccess`: how the menu and tooltip name the access the registry needs on this desktop;
    // `shortcutNaming`: how the tooltip names a shortcut's keys.
    explicit StatusItemController(Dependencies dependencies, WindowAccessTerms windowAccess = {},
                                  ShortcutNaming shortcutNaming = {});
    ~StatusItemController();
    StatusItemController(const StatusItemController&) = delete;
    StatusItemController& operator=(const StatusItemController&) = delete;

    void configure(const AppSettings& settings, bool keyboardShortcutsPaused, bool accessibilityTrusted,
                   bool softwareUpdatesConfigured, const WindowEngineStatus& windowEngineStatus,
                   StatusItemActions actions);
    // Retitles the six runtime rows that exist and the tooltip.
    void updateRuntimeStatus(const RuntimeStatusReport& report, const AppSettings& settings,
                             bool keyboardShortcutsPaused);
    // Retitles the two shortcut rows that exist.
    void updateHotkeyStatus(const GlobalHotkeyRuntimeStatus& status);
    // A menu command: the action's closure, nothing before the first configure.
    void perform(StatusItemAction action);

    // None before the first configure; the same icon afterwards.
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    QMenu* menu() const { return menu_; }
    const std::vector<StatusMenuEntry>& entries() const { return entries_; }
    // The menu item of a status row, none when the menu has no such row.
    QAction* row(StatusMenuRow row) const;
    // The tooltip as plain text.
    const std::string& toolTip() const { return toolTip_; }
    static QString accessibilityLabel();
    static QString accessibilityHelp();

    // The tray icon's glyph in a colour.
    static QImage renderIcon(int pixelSize, const QColor& color);
    // The glyph as the tray shows it: dark, inside a light outline, so it stands out on light and dark panels alike
    // whatever the application's own appearance (the tray's colours are not the application's).
    static QImage renderOutlinedIcon(int pixelSize);
    // The dark glyph's colour inside that outline.
    static QColor trayGlyphColor();
    // The outlined glyph at 1x and 2x.
    static QIcon trayIcon();

private:
    void configureButton(const AppSettings& settings, bool keyboardShortcutsPaused);
    void setToolTip(const std::string& text);
    // Adds an item for each line of the entries, bound to its command; showEntries gives them their words and states.
    void addEntries(QMenu& menu);
    void showEntries(QMenu& menu);
    void watchForMissingTray();
    void openMenuAtPointer();

    Dependencies dependencies_;
    WindowAccessTerms windowAccess_;
    ShortcutNaming shortcutNaming_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::optional<StatusItemActions> actions_;
    // Connections end with it, so a menu still being deleted never reaches a destroyed controller.
    std::unique_ptr<QObject> context_;
    QPointer<QMenu> menu_;
    std::vector<StatusMenuEntry> entries_;
    std::array<QPointer<QAction>, statusMenuRowCount> rows_{};
    std::string toolTip_;
    bool watchedForTray_ = false;
    ScheduledWork trayCheck_;
    std::shared_ptr<StatusItemController*> lifetime_;
};

}  // namespace vindrel
