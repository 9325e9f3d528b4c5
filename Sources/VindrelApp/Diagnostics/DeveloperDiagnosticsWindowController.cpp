/*
 * Runs the diagnostics window, which shows a text report, controls a timed capture and saves a
 * finished capture as a zip archive. The constructor fills in the collaborators the caller left
 * empty, builds the widgets, then subscribes to the capture's state changes. Button clicks only
 * ask the capture to start, stop, mark or discard; the buttons and the capture line follow when
 * its notification leads to captureChanged(), which reads the state afresh. An export works on a
 * snapshot copied before its dialogs open, and its writer is also held in a list outside the
 * controller. Callbacks that can outlive the controller reach it through a weak reference to
 * lifetime_.
 */
#include "VindrelApp/Diagnostics/DeveloperDiagnosticsWindowController.hpp"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QTime>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <vector>

#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/ShellWindow.hpp"

namespace vindrel {

namespace {

// Writers of exports still running, kept on the main thread so that closing the window (or turning
// developer mode off) never ends an export, and the last reference always goes on the main thread.
std::vector<std::shared_ptr<DiagnosticArchiveWriter>>& exportsInFlight() {
    // Built on first use and returned by reference, so adding and removing act on the same list.
    static std::vector<std::shared_ptr<DiagnosticArchiveWriter>> writers;
    return writers;
}

// Takes out one entry per call, found by address. The pointer is only compared, never followed, so
// a caller need not own the writer.
void releaseExport(const DiagnosticArchiveWriter* writer) {
    auto& writers = exportsInFlight();
    const auto found = std::find_if(writers.begin(), writers.end(),
                                    [writer](const auto& candidate) { return candidate.get() == writer; });
    if (found == writers.end()) return;
    // Moved out first: destroying a writer waits for its worker, which must not see the list half changed.
    auto released = std::move(*found);
    // The entry is gone from the list before `released` goes out of scope at the closing brace,
    // and only there can the writer be destroyed, if this was its last reference.
    writers.erase(found);
}

PanelTextLabel* secondaryLabel(QWidget* parent) {
    auto* label = new PanelTextLabel(1, parent);
    label->setLabelFont(PanelFonts::system(12));
    label->setColorRole(PanelColors::secondaryLabel);
    return label;
}

QPushButton* pushButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// The steps depend on their order: the defaults come first because the later steps use them, and
// the widgets must exist before captureChanged() and refresh() write to them.
DeveloperDiagnosticsWindowController::DeveloperDiagnosticsWindowController(ReportProvider reportProvider,
                                                                           Dependencies dependencies)
    : reportProvider_(std::move(reportProvider)),
      dependencies_(std::move(dependencies)),
      window_(std::make_unique<QWidget>(nullptr, Qt::Window)),
      lifetime_(std::make_shared<DeveloperDiagnosticsWindowController*>(this)) {
    // May still be null afterwards, so each use of the capture below checks it; the window then
    // shows its report with the recording buttons other than Record disabled.
    if (!dependencies_.capture) dependencies_.capture = DiagnosticCaptureController::shared();
    if (!dependencies_.archiveWriter)
        dependencies_.archiveWriter = std::make_shared<DiagnosticArchiveWriter>(dependencies_.executor);
    if (!dependencies_.notificationCenter) dependencies_.notificationCenter = NotificationCenter::shared();
    if (!dependencies_.alerts) dependencies_.alerts = std::make_shared<MessageBoxAlertPresenter>();
    if (!dependencies_.clipboard) dependencies_.clipboard = std::make_shared<SystemClipboardWriter>();
    if (!dependencies_.currentTimeText) dependencies_.currentTimeText = localTimeText;
    if (!dependencies_.environment) dependencies_.environment = DiagnosticEnvironment::current;
    if (!dependencies_.chooseDestination) {
        // The callback takes the window's pointer rather than the controller's, as it needs only a
        // parent for the dialog.
        QWidget* window = window_.get();
        dependencies_.chooseDestination = [window](const QString& proposedPath) -> std::optional<std::filesystem::path> {
            const QString chosen = QFileDialog::getSaveFileName(window, QString(), proposedPath,
                                                                QStringLiteral("Zip archives (*.zip)"));
            // Qt reports a cancelled dialog as an empty name; it becomes nullopt, which ends the
            // export without a message.
            if (chosen.isEmpty()) return std::nullopt;
            return std::filesystem::path(chosen.toStdString());
        };
    }

    window_->setWindowTitle(QStringLiteral("Developer Diagnostics"));
    window_->resize(contentWidth, contentHeight);
    window_->setMinimumSize(560, 420);
    makeContentView();

    if (dependencies_.capture) {
        // Subscribes to this capture object alone. The callback holds lifetime_ weakly, so a
        // notification that arrives after the controller is gone finds nothing to lock and does
        // nothing.
        captureObserver_ = dependencies_.notificationCenter->addObserver(
            DiagnosticCaptureController::stateDidChange, dependencies_.capture.get(),
            [weak = std::weak_ptr<DeveloperDiagnosticsWindowController*>(lifetime_)](const Notification&) {
                if (auto self = weak.lock()) (*self)->captureChanged();
            });
    }
    // No notification has come yet, so the buttons and the capture line get their first state
    // here. A recording that was already running shows at once.
    captureChanged();
    refresh();
}

// Destroying the members also drops lifetime_, which silences the callbacks still pending. An
// export under way goes on, since exportsInFlight() holds its writer.
DeveloperDiagnosticsWindowController::~DeveloperDiagnosticsWindowController() = default;

// Runs once, from the constructor. The widgets are children of window_, which deletes them, so the
// plain pointers kept in members are valid only as long as the window.
void DeveloperDiagnosticsWindowController::makeContentView() {
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    auto* title = new PanelTextLabel(1, window_.get());
    title->setText(QStringLiteral("Developer Diagnostics"));
    title->setLabelFont(PanelFonts::system(18, QFont::DemiBold));
    auto* subtitle = secondaryLabel(window_.get());
    subtitle->setText(QStringLiteral("Runtime status for hotkeys, permissions, windows, displays, recent memory, and focus."));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto* refreshButton = pushButton(QStringLiteral("Refresh"), window_.get());
    refreshButton->setFixedWidth(86);
    auto* copyButton = pushButton(QStringLiteral("Copy Report"), window_.get());
    copyButton->setFixedWidth(104);
    // The window is the context object of this and the other connections, so they end with it and
    // no click can reach `this` afterwards.
    QObject::connect(refreshButton, &QPushButton::clicked, window_.get(), [this] { refreshButtonClicked(); });
    QObject::connect(copyButton, &QPushButton::clicked, window_.get(), [this] { copyReport(); });
    header->addWidget(refreshButton, 0, Qt::AlignTop);
    header->addWidget(copyButton, 0, Qt::AlignTop);
    layout->addLayout(header);

    auto* capture = new QVBoxLayout();
    capture->setSpacing(4);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    recordButton_ = pushButton(QStringLiteral("Record 60 Seconds"), window_.get());
    markButton_ = pushButton(QStringLiteral("Mark Issue"), window_.get());
    exportButton_ = pushButton(QStringLiteral("Export Recording..."), window_.get());
    discardButton_ = pushButton(QStringLiteral("Discard"), window_.get());
    QObject::connect(recordButton_, &QPushButton::clicked, window_.get(), [this] { toggleCapture(); });
    QObject::connect(markButton_, &QPushButton::clicked, window_.get(), [this] { markIssue(); });
    QObject::connect(exportButton_, &QPushButton::clicked, window_.get(), [this] { exportRecording(); });
    QObject::connect(discardButton_, &QPushButton::clicked, window_.get(), [this] { discardRecording(); });
    for (auto* button : {recordButton_, markButton_, exportButton_, discardButton_}) buttons->addWidget(button);
    buttons->addStretch(1);
    captureStatus_ = secondaryLabel(window_.get());
    capture->addLayout(buttons);
    capture->addWidget(captureStatus_);
    layout->addLayout(capture);

    textView_ = new QPlainTextEdit(window_.get());
    textView_->setReadOnly(true);
    // Must follow setReadOnly(), which sets interaction flags of its own; in the other order
    // selecting by keyboard would be lost.
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPixelSize(12);
    textView_->setFont(monospaced);
    textView_->document()->setDocumentMargin(12);
    layout->addWidget(textView_, 1);

    statusLabel_ = secondaryLabel(window_.get());
    layout->addWidget(statusLabel_);
}

// The report is read again before each showing, so a reopened window does not present the text of
// its last use.
void DeveloperDiagnosticsWindowController::showWindow() {
    refresh();
    ShellWindow::present(*window_);
}

void DeveloperDiagnosticsWindowController::close() { window_->close(); }

// Without a provider the report is empty. Setting the text replaces the whole document, so a
// selection in it is lost.
void DeveloperDiagnosticsWindowController::refresh() {
    textView_->setPlainText(QString::fromStdString(reportProvider_ ? reportProvider_() : std::string()));
    statusLabel_->setText(QStringLiteral("Last refreshed ") + dependencies_.currentTimeText());
}

void DeveloperDiagnosticsWindowController::copyReport() {
    // The text on screen, as last refreshed.
    if (dependencies_.clipboard->setText(textView_->toPlainText().toStdString()))
        statusLabel_->setText(QStringLiteral("Report copied ") + dependencies_.currentTimeText());
    else
        statusLabel_->setText(QStringLiteral("Could not copy the report. Try again."));
}

// The one place that derives the buttons and the capture line from the capture and isExporting_.
// Whatever changes that flag must call it afterwards. With a finished recording and an export
// running, for example, Record, Export and Discard are all disabled until the export's callback
// clears the flag.
void DeveloperDiagnosticsWindowController::captureChanged() {
    const auto& capture = dependencies_.capture;
    const bool recording = capture && capture->isRecording();
    const std::optional<DiagnosticRecordingSnapshot> snapshot =
        capture && capture->recording() ? capture->recording()->snapshot() : std::nullopt;
    recordButton_->setText(recording ? QStringLiteral("Stop Recording") : QStringLiteral("Record 60 Seconds"));
    recordButton_->setEnabled(!isExporting_);
    markButton_->setEnabled(recording);
    exportButton_->setEnabled(snapshot.has_value() && !isExporting_);
    discardButton_->setEnabled(snapshot.has_value() && !isExporting_);
    // Recording is tested first, so the line about a finished recording appears only once the
    // capture has stopped. A stop at the time limit with 1200 events reads "Time limit reached -
    // 1200 events - local only".
    if (recording) {
        captureStatus_->setText(QStringLiteral("Recording - stops automatically after 60 seconds"));
    } else if (snapshot) {
        captureStatus_->setText(stopReasonText(snapshot->stopReason) + QStringLiteral(" - ") +
                                QString::number(static_cast<qulonglong>(snapshot->events.size())) +
                                QStringLiteral(" events - local only"));
    } else {
        captureStatus_->setText(QStringLiteral("No recording"));
    }
}

QString DeveloperDiagnosticsWindowController::stopReasonText(DiagnosticStopReason reason) {
    switch (reason) {
        case DiagnosticStopReason::userStopped: return QStringLiteral("Stopped");
        case DiagnosticStopReason::timeLimit: return QStringLiteral("Time limit reached");
        case DiagnosticStopReason::capacityLimit: return QStringLiteral("Capture limit reached");
        case DiagnosticStopReason::sleep: return QStringLiteral("Stopped before sleep");
        case DiagnosticStopReason::clockDiscontinuity: return QStringLiteral("Clock changed");
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // can warn when a new reason is left out.
    return QStringLiteral("Stopped");
}

// One button both starts and stops. Stopping returns early and leaves the window open, so the
// result can be exported; only a start goes on to hide it.
void DeveloperDiagnosticsWindowController::toggleCapture() {
    const auto capture = dependencies_.capture;
    if (!capture) return;
    if (capture->isRecording()) {
        capture->stop(DiagnosticStopReason::userStopped);
        return;
    }
    if (capture->recording() && capture->recording()->snapshot()) {
        AlertRequest request;
        request.style = AlertStyle::warning;
        request.messageText = QStringLiteral("Replace the previous recording?");
        request.informativeText = QStringLiteral("The previous recording has not been retained on disk unless you exported it.");
        request.buttonTitles = {QStringLiteral("Replace"), QStringLiteral("Cancel")};
        request.escapeButton = 1;
        // Button 0 is Replace. Cancel, Escape and an alert that ends without an answer all differ
        // from 0 and keep the previous recording.
        if (dependencies_.alerts->present(request) != std::optional<int>(0)) return;
    }
    capture->start(recordingLimits());
    // Out of the way while the user reproduces the problem.
    window_->hide();
}

void DeveloperDiagnosticsWindowController::markIssue() {
    if (dependencies_.capture) dependencies_.capture->markIssue();
}

// Asks for no confirmation, unlike starting over an existing recording.
void DeveloperDiagnosticsWindowController::discardRecording() {
    if (dependencies_.capture) dependencies_.capture->discard();
}

// Asks twice, first for consent to the contents and then for a place, and hands the work to the
// writer, which reports back through a callback. Declining either question leaves everything as it
// was.
void DeveloperDiagnosticsWindowController::exportRecording() {
    const auto capture = dependencies_.capture;
    if (!capture || !capture->recording() || isExporting_) return;
    // Copied before the alert and the dialog open: the archive holds the recording that was there
    // at the click, even if it is discarded or replaced meanwhile.
    const std::optional<DiagnosticRecordingSnapshot> snapshot = capture->recording()->snapshot();
    if (!snapshot) return;

    AlertRequest request;
    request.style = AlertStyle::informational;
    request.messageText = QStringLiteral("Export Diagnostic Recording");
    request.informativeText =
        QStringLiteral("The archive includes the app and ") + PlainText::fromUtf8(dependencies_.operatingSystemName) +
        QStringLiteral(" versions, event timings, counts, and outcomes. It does not include window titles, typed text, "
                       "file paths, or screenshots. Nothing is uploaded.");
    request.buttonTitles = {QStringLiteral("Choose Location..."), QStringLiteral("Cancel")};
    request.escapeButton = 1;
    if (dependencies_.alerts->present(request) != std::optional<int>(0)) return;

    // The dialog opens where the last archive went, else in the home folder: never in whatever folder the program
    // happened to be started from.
    std::error_code error;
    // The error_code form does not throw, and a folder that has gone counts as not standing. After
    // an export to /media/disk/a.zip the next dialog opens in /media/disk, or in the home folder
    // once that disk is unmounted.
    const bool lastFolderStands = !lastExportFolder_.empty() && std::filesystem::is_directory(lastExportFolder_, error);
    const std::filesystem::path folder =
        lastFolderStands ? lastExportFolder_ : std::filesystem::path(QDir::homePath().toStdString());
    const auto destination = dependencies_.chooseDestination(QString::fromStdString(
        (folder / DiagnosticArchiveWriter::proposedFileName(snapshot->sessionID)).string()));
    // The alert and the dialog ran event loops: an export may have started meanwhile.
    if (!destination || isExporting_) return;
    // Remembered before the outcome is known, so a retry after a failed export opens in the same
    // folder.
    lastExportFolder_ = destination->parent_path();

    // Set before captureChanged(), which reads it to disable the buttons, and before the writer
    // starts. It also turns away a second export in the checks above.
    isExporting_ = true;
    captureChanged();
    std::shared_ptr<DiagnosticArchiveWriter> writer = dependencies_.archiveWriter;
    // Listed before the export starts, so the callback finds the entry whenever it runs.
    exportsInFlight().push_back(writer);
    // The callback carries a bare address: a shared reference inside it could become the last one
    // and be dropped wherever the callback is destroyed.
    const DiagnosticArchiveWriter* key = writer.get();
    std::weak_ptr<DeveloperDiagnosticsWindowController*> weak = lifetime_;
    writer->exportArchive(*snapshot, dependencies_.environment(), *destination,
                          [weak, key](std::optional<DiagnosticArchiveError> failure) {
                              // The controller may be gone by now; then only the reporting is
                              // skipped.
                              if (auto self = weak.lock()) {
                                  DeveloperDiagnosticsWindowController& controller = **self;
                                  controller.statusLabel_->setText(
                                      failure ? QStringLiteral("Export failed. Choose another location and try again.")
                                              : QStringLiteral("Recording exported locally"));
                                  // Cleared on failure as well as success, and before
                                  // captureChanged(), so the buttons come back and the user can
                                  // try again.
                                  controller.isExporting_ = false;
                                  controller.captureChanged();
                              }
                              // Outside the condition, since the entry must go even when the
                              // controller no longer exists.
                              releaseExport(key);
                          });
}

// Gives the current time in the system locale's short form with seconds, so that two refreshes
// within a minute can be told apart.
QString DeveloperDiagnosticsWindowController::localTimeText() {
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::ShortFormat);
    // Short formats stop at minutes; seconds go right after them.
    if (!format.contains(QLatin1Char('s'))) {
        const qsizetype minutes = format.indexOf(QStringLiteral("mm"));
        // The 2 is the length of "mm": "HH:mm" becomes "HH:mm:ss", and "h:mm AP" becomes "h:mm:ss
        // AP", with the day half still last. A format without "mm" is used as it stands.
        if (minutes >= 0) format.insert(minutes + 2, QStringLiteral(":ss"));
    }
    return locale.toString(QTime::currentTime(), format);
}

}  // namespace vindrel
