#pragma once

#include <QtWidgets/QMainWindow>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "VindrelApp/Settings/SettingsPane.hpp"
#include "VindrelApp/Settings/SettingsViewController.hpp"

class QAction;
class QToolBar;

namespace vindrel {

class AppSettingsRepository;

// The settings window: closing asks `shouldClose` and only hides the window, so its state survives.
class SettingsWindow final : public QMainWindow {
public:
    std::function<bool()> shouldClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Owns the settings window, its toolbar of four panes and the one view controller that hosts them. Made once,
// on the first request to show settings, and kept: every later request shows the same window with its state.
// Main thread.
class SettingsWindowController {
public:
    static constexpr int contentWidth = 640;
    static constexpr int contentHeight = 520;
    static constexpr int minimumContentWidth = 620;
    static constexpr int minimumContentHeight = 340;

    // `environment` chooses the first pane (VINDREL_SETTINGS_PANE).
    SettingsWindowController(std::shared_ptr<AppSettingsRepository> repository, SettingsWindowServices services,
                             const std::map<std::string, std::string>& environment);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    // "Vindrel Settings".
    static const std::string& windowTitle();

    // Brings the controls up to date, shows the window and, when it was not on screen, restores its size and
    // leaves no control focused (once the current event is handled).
    void showWindow();
    // The toolbar's action: selects the pane an identifier names; any other identifier is ignored.
    void selectToolbarPane(const std::string& toolbarIdentifier);

    SettingsWindow& window() const { return *window_; }
    SettingsViewController& settingsViewController() const { return *settingsViewController_; }
    QToolBar& settingsToolbar() const { return *settingsToolbar_; }
    QAction& toolbarAction(SettingsPane pane) const { return *toolbarActions_.at(pane); }

private:
    void placeAtCenter();
    void restoreContentSize();
    void select(SettingsPane pane);

    std::unique_ptr<SettingsWindow> window_;
    QToolBar* settingsToolbar_;
    SettingsViewController* settingsViewController_;
    std::map<SettingsPane, QAction*> toolbarActions_;
};

}  // namespace vindrel
