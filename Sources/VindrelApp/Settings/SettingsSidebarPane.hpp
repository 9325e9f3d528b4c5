#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <functional>
#include <utility>
#include <vector>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"
#include "VindrelCore/Presentation/SidebarSettingsPresentation.hpp"

class QAbstractButton;
class QRadioButton;

namespace vindrel {

class SettingsSegmentedControl;

// The "sidebar" pane: how the sidebar is reached (three modes standing for the inactive mode and the
// edge-reveal switch together), the screen edge and the displays it lists windows from. The two mode fields
// are rewritten only when the user picks another mode, so combinations the buttons cannot express survive
// an unrelated edit.
class SettingsSidebarPane {
public:
    SettingsSidebarPane();
    ~SettingsSidebarPane();
    SettingsSidebarPane(const SettingsSidebarPane&) = delete;
    SettingsSidebarPane& operator=(const SettingsSidebarPane&) = delete;

    QScrollArea* view() const { return view_; }
    std::function<void()> onChange;

    // Shows the settings; never calls `onChange`.
    void apply(const AppSettings& settings);
    // Writes the pane's values into `settings`.
    void update(AppSettings& settings) const;

    const std::vector<std::pair<SidebarAccessMode, QRadioButton*>>& accessModeButtons() const { return accessModeButtons_; }
    SettingsSegmentedControl& screenEdgeControl() const { return *screenEdgeControl_; }
    SettingsSegmentedControl& displayScopeControl() const { return *displayScopeControl_; }

private:
    void accessModeChanged(const QAbstractButton* sender);
    void controlChanged();
    void select(SidebarAccessMode mode);
    void updatePresentation();
    SidebarAccessMode selectedAccessMode() const;

    QPointer<QScrollArea> view_;
    std::vector<std::pair<SidebarAccessMode, QRadioButton*>> accessModeButtons_;
    SettingsSegmentedControl* screenEdgeControl_;
    SettingsSegmentedControl* displayScopeControl_;
    // The mode last shown by `apply`; read when no button is on.
    SidebarAccessMode appliedAccessMode_;
};

}  // namespace vindrel
