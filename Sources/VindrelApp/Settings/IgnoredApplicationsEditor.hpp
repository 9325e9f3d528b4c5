#pragma once

#include <QtCore/QStringList>
#include <QtGui/QIcon>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "VindrelApp/Settings/SettingsRuleList.hpp"

class QAction;
class QListView;
class QMenu;

namespace vindrel {

class AlertPresenter;
class ApplicationBundleLookup;
class WorkspaceInterface;

// The list of applications whose windows the window lists leave out: one row per identifier with the
// application's icon and name, added from a menu of running applications or from their desktop entries,
// removed by selection. The list is kept normalised; every user edit that changes it calls `onChange`.
class IgnoredApplicationsEditor final : public QWidget {
public:
    IgnoredApplicationsEditor(std::shared_ptr<WorkspaceInterface> workspace,
                              std::shared_ptr<ApplicationBundleLookup> applications,
                              std::shared_ptr<AlertPresenter> alerts, QWidget* parent = nullptr);
    ~IgnoredApplicationsEditor() override;

    std::function<void()> onChange;
    // The open panel: the chosen desktop-entry files, none when cancelled. A file dialog over the application
    // folders unless replaced.
    std::function<std::optional<QStringList>()> chooseFiles;

    std::vector<std::string> bundleIdentifiers() const;
    // Normalises and shows the list; never calls `onChange`.
    void setBundleIdentifiers(const std::vector<std::string>& identifiers);

    // The add menu as it would pop up now; the caller owns it.
    QMenu* makeAddMenu(QWidget* parent = nullptr);
    void showAddMenu();
    void chooseApplication();
    void removeSelectedApplications();

    // The name and icon a row shows for an identifier, looked up once and kept until the list changes or the
    // editor is shown again.
    struct Display {
        QString name;
        QIcon icon;
    };
    const Display& display(const std::string& bundleIdentifier);

    QListView& tableView() const { return *widgets_.list; }
    const SettingsRuleList::Widgets& widgets() const { return widgets_; }

    // An identifier that may come from a desktop entry: a letter or digit, then letters, digits, ".", "_", "-".
    static bool isAcceptableIdentifier(const std::string& identifier);

protected:
    void showEvent(QShowEvent* event) override;

private:
    class Model;

    void addRunningApplication(const QAction& action);
    void addBundleIdentifiers(const std::vector<std::string>& identifiers);
    void reload();
    std::optional<QStringList> runOpenPanel();

    std::shared_ptr<WorkspaceInterface> workspace_;
    std::shared_ptr<ApplicationBundleLookup> applications_;
    std::shared_ptr<AlertPresenter> alerts_;
    std::vector<std::string> storedBundleIdentifiers_;
    std::unordered_map<std::string, Display> displays_;
    Model* model_;
    SettingsRuleList::Widgets widgets_;
};

}  // namespace vindrel
