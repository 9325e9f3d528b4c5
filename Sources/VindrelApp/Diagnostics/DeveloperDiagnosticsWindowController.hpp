#pragma once

#include <QtCore/QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VindrelApp/Diagnostics/DiagnosticArchiveWriter.hpp"
#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/ClipboardWriter.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vindrel {

class PanelTextLabel;

// The developer-mode window: the runtime diagnostics report with Refresh and Copy Report, and the local
// recorder: record up to 60 seconds, mark an issue, export the stopped recording as a zip archive where the
// user chooses, or discard it. Nothing leaves the machine. Main thread only.
class DeveloperDiagnosticsWindowController {
public:
    using ReportProvider = std::function<std::string()>;

    struct Dependencies {
        std::shared_ptr<MainExecutor> executor;
        // The application's shared controller unless given.
        std::shared_ptr<DiagnosticCaptureController> capture;
        // A writer of this window's own unless given.
        std::shared_ptr<DiagnosticArchiveWriter> archiveWriter;
        std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared();
        // Message boxes unless given.
        std::shared_ptr<AlertPresenter> alerts;
        // The save dialog unless given, opened on the proposed file (its folder and name): the chosen file, none
        // when cancelled.
        std::function<std::optional<std::filesystem::path>(const QString& proposedPath)> chooseDestination;
        // The system clipboard unless given.
        std::shared_ptr<ClipboardWriter> clipboard;
        // The local time as hours, minutes and seconds in the user's locale unless given.
        std::function<QString()> currentTimeText;
        // This build on this system unless given.
        std::function<DiagnosticEnvironment()> environment;
        // Named in the export confirmation as what the archive describes.
        std::string operatingSystemName = "Linux";
    };

    static constexpr int contentWidth = 680;
    static constexpr int contentHeight = 520;
    static DiagnosticRecordingLimits recordingLimits() { return DiagnosticRecordingLimits(60, 10000, 4194304); }

    DeveloperDiagnosticsWindowController(ReportProvider reportProvider, Dependencies dependencies);
    ~DeveloperDiagnosticsWindowController();
    DeveloperDiagnosticsWindowController(const DeveloperDiagnosticsWindowController&) = delete;
    DeveloperDiagnosticsWindowController& operator=(const DeveloperDiagnosticsWindowController&) = delete;

    // Shows the window in front with a fresh report.
    void showWindow();
    void close();
    void refresh();

    // Actions.
    void refreshButtonClicked() { refresh(); }
    void copyReport();
    void toggleCapture();
    void markIssue();
    void exportRecording();
    void discardRecording();

    QWidget& window() const { return *window_; }
    QPlainTextEdit& textView() const { return *textView_; }
    PanelTextLabel& statusLabel() const { return *statusLabel_; }
    PanelTextLabel& captureStatus() const { return *captureStatus_; }
    QPushButton& recordButton() const { return *recordButton_; }
    QPushButton& markButton() const { return *markButton_; }
    QPushButton& exportButton() const { return *exportButton_; }
    QPushButton& discardButton() const { return *discardButton_; }
    bool isExporting() const { return isExporting_; }

    static QString stopReasonText(DiagnosticStopReason reason);
    static QString localTimeText();

private:
    void makeContentView();
    void captureChanged();

    ReportProvider reportProvider_;
    Dependencies dependencies_;
    std::unique_ptr<QWidget> window_;
    QPlainTextEdit* textView_ = nullptr;
    PanelTextLabel* statusLabel_ = nullptr;
    PanelTextLabel* captureStatus_ = nullptr;
    QPushButton* recordButton_ = nullptr;
    QPushButton* markButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* discardButton_ = nullptr;
    bool isExporting_ = false;
    // Where the last export was saved; the next one is offered there.
    std::filesystem::path lastExportFolder_;
    NotificationObserverToken captureObserver_;
    // Held weakly by a running export, which only updates the window while it lives.
    std::shared_ptr<DeveloperDiagnosticsWindowController*> lifetime_;
};

}  // namespace vindrel
