#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <functional>
#include <memory>

#include "VindrelCore/Domain/Settings/AppSettings.hpp"

class QWidget;

namespace vindrel {

class AlertPresenter;
class ApplicationBundleLookup;
class IgnoredApplicationsEditor;
class SettingsDisclosureControl;
class WindowTitleRulesEditor;
class WorkspaceInterface;

// The "rules" pane: the ignored applications in a section of their own, and the window-title rules behind a
// disclosure that is open exactly while rules exist (decided again on every `apply`).
class SettingsRulesPane {
public:
    SettingsRulesPane(std::shared_ptr<WorkspaceInterface> workspace, std::shared_ptr<ApplicationBundleLookup> applications,
                      std::shared_ptr<AlertPresenter> alerts = nullptr);
    ~SettingsRulesPane();
    SettingsRulesPane(const SettingsRulesPane&) = delete;
    SettingsRulesPane& operator=(const SettingsRulesPane&) = delete;

    QScrollArea* view() const { return view_; }
    // An editor committed a change.
    std::function<void()> onChange;
    // The title rules' uncommitted text changed.
    std::function<void()> onDraftChange;

    // Hands both lists to the editors and decides the disclosure; never calls `onChange`.
    void apply(const AppSettings& settings);

    IgnoredApplicationsEditor& ignoredApplicationsEditor() const { return *ignoredApplicationsEditor_; }
    WindowTitleRulesEditor& titleRulesEditor() const { return *titleRulesEditor_; }
    SettingsDisclosureControl& disclosure() const { return *disclosure_; }
    QWidget& titleRulesContent() const { return *titleRulesContent_; }

    // "ignored applications" becomes "Ignored Applications".
    static QString capitalized(const QString& text);

private:
    void showTitleRulesContent();

    QPointer<QScrollArea> view_;
    IgnoredApplicationsEditor* ignoredApplicationsEditor_;
    WindowTitleRulesEditor* titleRulesEditor_;
    SettingsDisclosureControl* disclosure_;
    QWidget* titleRulesContent_;
};

}  // namespace vindrel
