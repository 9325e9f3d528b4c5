#pragma once

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <string>

#include "VindrelApp/About/ShortcutSummaryStack.hpp"
#include "VindrelApp/Support/ApplicationAssets.hpp"

class QLabel;
class QPushButton;
class QWidget;

namespace vindrel {

class AppSettingsRepository;
class PanelTextLabel;

// The About window: icon, name, version line, description, the shortcut summary and "Done". The window is
// made once and kept; its content is rebuilt from the settings at every showing, so a changed shortcut or
// developer mode is never shown stale.
class AboutWindowController {
public:
    static constexpr int contentWidth = 540;
    static constexpr int contentHeight = 500;

    AboutWindowController(const AppSettingsRepository& settingsRepository, std::string platformName,
                          ApplicationAssets::Lookup assets = ApplicationAssets::bundled(),
                          ShortcutNaming shortcutNaming = {},
                          std::function<DesktopShortcutAdvisor::DesktopShortcutFacts()> desktopShortcuts = {});
    ~AboutWindowController();
    AboutWindowController(const AboutWindowController&) = delete;
    AboutWindowController& operator=(const AboutWindowController&) = delete;

    // Rebuilds the content, then shows the window in front.
    void showWindow();
    void close();

    QWidget& window() const { return *window_; }
    QLabel& iconView() const { return *iconView_; }
    PanelTextLabel& nameLabel() const { return *nameLabel_; }
    PanelTextLabel& versionLabel() const { return *versionLabel_; }
    PanelTextLabel& descriptionLabel() const { return *descriptionLabel_; }
    const ShortcutSummaryStack& shortcuts() const { return shortcuts_; }
    QPushButton& doneButton() const { return *doneButton_; }

private:
    void loadView();

    const AppSettingsRepository& settingsRepository_;
    std::string platformName_;
    ApplicationAssets::Lookup assets_;
    ShortcutNaming shortcutNaming_;
    // What the desktop does with the shortcuts now; none: the summary knows nothing of the desktop.
    std::function<DesktopShortcutAdvisor::DesktopShortcutFacts()> desktopShortcuts_;
    std::unique_ptr<QWidget> window_;
    QPointer<QWidget> content_;
    QLabel* iconView_ = nullptr;
    PanelTextLabel* nameLabel_ = nullptr;
    PanelTextLabel* versionLabel_ = nullptr;
    PanelTextLabel* descriptionLabel_ = nullptr;
    ShortcutSummaryStack shortcuts_;
    QPushButton* doneButton_ = nullptr;
};

// An image that assistive technologies skip.
void makeDecorative(QLabel& image);

}  // namespace vindrel
