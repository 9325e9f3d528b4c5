#pragma once

#include <QtCore/QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/Panels/Sidebar/SidebarResultsModel.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarSelectionHost.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelApp/WindowManagement/WindowActivationCoordinator.hpp"
#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Shortcuts/WindowListKeyboardAction.hpp"
#include "VindrelCore/Domain/Windowing/WindowAction.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelCore/Support/Task.hpp"
#include "VindrelPlatform/System/WorkspaceInterface.hpp"
#include "VindrelPlatform/Windowing/WindowListRegistry.hpp"

class QAction;
class QMenu;

namespace vindrel {

class AlertPresenter;
class DiagnosticCaptureController;
class Logger;
class SystemBeep;
class WindowSwitchFeedbackDiagnostics;

// Turns every way of choosing a sidebar row (a click, Return, Super-digit, the context menu) into its
// effect: a window brought forward through the sidebar's own activation coordinator, a running application
// brought forward, or a window action through the registry. It keeps no selection of its own: each
// operation reads the table's at that moment. It builds the rows' context menu, reports failures, logs every
// window activation and records it in a running diagnostics capture. Main thread only; its tasks hold it
// weakly and do nothing once it is gone.
class SidebarSelectionCoordinator final : public QObject {
public:
    using FeedbackPresenter = std::function<void(const std::string& message, const std::string& title)>;

    struct Collaborators {
        std::shared_ptr<WindowListRegistry> registryService;
        // How the activation coordinator reaches the world besides the registry.
        WindowActivationCoordinator::Operations activationOperations;
        // Runs the activation and window-action tasks; its clock times activations.
        std::shared_ptr<MainExecutor> executor;
        // Brings running applications forward.
        std::shared_ptr<WorkspaceInterface> workspace;
        // None: message boxes placed over the table's panel.
        std::shared_ptr<AlertPresenter> alerts;
        // None: the desktop's bell.
        std::shared_ptr<SystemBeep> beep;
        // None: the lists' shared transient feedback.
        FeedbackPresenter showFeedback;
        // None: the shared tally.
        WindowSwitchFeedbackDiagnostics* feedbackDiagnostics = nullptr;
        // None: the application's shared controller, whenever it is installed.
        std::shared_ptr<DiagnosticCaptureController> capture;
        // How the context menu names its shortcuts' keys.
        ShortcutNaming shortcutNaming;
    };

    SidebarSelectionCoordinator(std::shared_ptr<SidebarResultsModel> resultsModel, Collaborators collaborators);
    ~SidebarSelectionCoordinator() override;
    SidebarSelectionCoordinator(const SidebarSelectionCoordinator&) = delete;
    SidebarSelectionCoordinator& operator=(const SidebarSelectionCoordinator&) = delete;

    // Hooks of the view controller; each does nothing until set.
    // Just before a window or application is brought forward (the panel gives up the keyboard).
    std::function<void()> prepareForItemActivation = [] {};
    // Rebuild the rows, keeping the selection.
    std::function<void()> refresh = [] {};
    std::function<void()> openSettings = [] {};
    std::function<void()> quitVindrel = [] {};
    std::function<void()> contextMenuWillOpen = [] {};
    std::function<void()> contextMenuDidClose = [] {};

    // The table; its owner clears it before the table goes away.
    void setTable(SidebarSelectionHost* table) { table_ = table; }
    SidebarSelectionHost* table() const { return table_; }
    const WindowActivationCoordinator& activationCoordinator() const { return *activationCoordinator_; }

    // A row was clicked.
    void activateRow(std::int64_t row);
    // A list key was pressed in the table.
    void performKeyboardAction(const WindowListKeyboardAction& action);
    // On the selected window row, else the first window row.
    void performWindowAction(WindowAction action);
    // None for a header or a row outside the list.
    std::unique_ptr<QMenu> makeContextMenu(std::int64_t row);

    // The context menu's commands and its open and close.
    void activateSelectionFromMenu();
    void performWindowActionFromMenu(const QAction& item);
    void openSettingsFromMenu();
    void quitVindrelFromMenu();
    void menuWillOpen();
    void menuDidClose();

    static const Logger& logger();

private:
    struct PendingActivation;
    using Lifetime = std::weak_ptr<SidebarSelectionCoordinator*>;

    std::optional<std::int64_t> selectedRow() const;
    void selectAndReveal(std::int64_t row);
    std::int64_t pageNavigationStep() const;
    void activateItem(std::int64_t row);
    void activateWindow(const WindowItem& item);
    void openApplication(const ApplicationRecord& application);
    void showFeedback(const std::string& message, const std::string& title) const;
    DiagnosticCaptureController* diagnosticCapture() const;

    static Task<void> runActivation(Lifetime lifetime, std::shared_ptr<PendingActivation> activation);
    static Task<void> runWindowAction(Lifetime lifetime, WindowAction action, WindowItem item);

    std::shared_ptr<SidebarResultsModel> resultsModel_;
    Collaborators collaborators_;
    std::shared_ptr<WindowActivationCoordinator> activationCoordinator_;
    SidebarSelectionHost* table_ = nullptr;
    // Expires with the coordinator: its tasks hold it weakly.
    std::shared_ptr<SidebarSelectionCoordinator*> lifetime_;
};

}  // namespace vindrel
