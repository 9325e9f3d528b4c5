/*
 * Drives the diagnostics window controller through recording, marking, exporting, discarding and
 * copying, and checks the button states and texts it shows. The fixture wires the window to a real
 * capture controller and archive writer, but replaces the clock, the worker, the alerts, the
 * clipboard and the file chooser with versions a test controls. Nothing advances by itself: a test
 * moves time with the manual executor, runs archive work with drain() and then runs the executor
 * so that the window shows the outcome. The archives go to a temporary folder.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/Diagnostics/DeveloperDiagnosticsWindowController.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelAppQtTests/QtTestSupport.hpp"

using namespace vindrel;

namespace {

// A refused text is not stored, and the returned flag is what lets the window report the failure.
class FakeClipboard final : public ClipboardWriter {
public:
    bool works = true;
    std::vector<std::string> texts;
    bool setText(const std::string& text) override {
        if (works) texts.push_back(text);
        return works;
    }
};

struct DeveloperDiagnosticsWindowTests : ::testing::Test {
    test_support::TemporaryDirectory folder;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    WindowQueryDiagnostics hub{executor->clock()};
    // The capture controller gets the address of hub, so hub must stay declared before it: members
    // are destroyed in reverse order.
    std::shared_ptr<DiagnosticCaptureController> capture =
        DiagnosticCaptureController::create({executor, nullptr, center, nullptr, &hub});
    std::shared_ptr<qt_test_support::ScriptedAlertPresenter> alerts = std::make_shared<qt_test_support::ScriptedAlertPresenter>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    bool exportFails = false;
    std::shared_ptr<DiagnosticArchiveWriter> writer;
    std::vector<QString> proposedNames;
    std::string report = "report 1";
    // Declared last so that it is destroyed first, while the members its callbacks reach through
    // this still exist.
    std::unique_ptr<DeveloperDiagnosticsWindowController> window;

    DeveloperDiagnosticsWindowTests() {
        DiagnosticArchiveWriter::Steps steps;
        // The flag is read on each call, so one writer can fail an export and then complete the
        // next. Without the flag the real file builder runs.
        steps.files = [this](const DiagnosticRecordingSnapshot& snapshot, const DiagnosticEnvironment& environment) {
            if (exportFails) throw std::runtime_error("disk full");
            return DiagnosticExport::files(snapshot, environment);
        };
        // In manual mode the archive work waits for drain(), which gives a test time to look at
        // the window while an export is pending.
        writer = std::make_shared<DiagnosticArchiveWriter>(executor, steps, SerialWorker::Mode::manual);
        DeveloperDiagnosticsWindowController::Dependencies dependencies;
        dependencies.executor = executor;
        dependencies.capture = capture;
        dependencies.archiveWriter = writer;
        dependencies.notificationCenter = center;
        dependencies.alerts = alerts;
        dependencies.clipboard = clipboard;
        dependencies.currentTimeText = [] { return QStringLiteral("3:04:05 PM"); };
        dependencies.operatingSystemName = "Debian GNU/Linux";
        // Records the full proposal, then keeps just its file name: a proposal in the home folder
        // is still written to the temporary folder.
        dependencies.chooseDestination = [this](const QString& proposed) -> std::optional<std::filesystem::path> {
            proposedNames.push_back(proposed);
            return folder / std::filesystem::path(proposed.toStdString()).filename();
        };
        // The report is fetched through this at each call, so a test can change the text after the
        // window is built.
        window = std::make_unique<DeveloperDiagnosticsWindowController>([this] { return report; }, dependencies);
    }

    // record, mark, export/discard enabled and the capture line.
    std::string state() const {
        const auto on = [](const QPushButton& button) { return button.isEnabled() ? "on" : "off"; };
        return window->recordButton().text().toStdString() + "(" + on(window->recordButton()) + ") mark:" +
               on(window->markButton()) + " export:" + on(window->exportButton()) + " discard:" +
               on(window->discardButton()) + " | " + window->captureStatus().text().toStdString();
    }
    // Leaves a stopped recording with one event, the mark. It must start with no recording
    // present, or the first toggle would raise the replace question.
    void recordAndStop() {
        window->toggleCapture();
        capture->markIssue();
        window->toggleCapture();
    }
};

}  // namespace

TEST_F(DeveloperDiagnosticsWindowTests, CaptureStatesAsTheWindowShowsThem) {
    EXPECT_EQ(state(), "Record 60 Seconds(on) mark:off export:off discard:off | No recording");
    EXPECT_EQ(window->textView().toPlainText(), QStringLiteral("report 1"));
    EXPECT_EQ(window->statusLabel().text(), QStringLiteral("Last refreshed 3:04:05 PM"));

    window->showWindow();
    window->toggleCapture();
    EXPECT_FALSE(window->window().isVisible()) << "out of the way while the problem is reproduced";
    EXPECT_EQ(state(), "Stop Recording(on) mark:on export:off discard:off | Recording - stops automatically after 60 seconds");
    window->markIssue();
    // Reaching exactly 60 seconds ends the recording without a second toggle, which is why the
    // line says "Time limit reached" and not "Stopped". The one event is the mark made above.
    executor->advance(60);
    EXPECT_EQ(state(), "Record 60 Seconds(on) mark:off export:on discard:on | Time limit reached - 1 events - local only");

    window->discardRecording();
    EXPECT_EQ(state(), "Record 60 Seconds(on) mark:off export:off discard:off | No recording");
}

TEST_F(DeveloperDiagnosticsWindowTests, ReplacingAStoppedRecordingAsksFirst) {
    recordAndStop();
    const auto first = capture->recording()->sessionID();
    // The answer is an index into the alert's button titles: 0 is "Replace" and 1 is "Cancel".
    alerts->answer = 1;  // Cancel
    window->toggleCapture();
    ASSERT_EQ(alerts->requests.size(), 1U);
    EXPECT_EQ(alerts->requests[0].messageText, QStringLiteral("Replace the previous recording?"));
    EXPECT_EQ(alerts->requests[0].buttonTitles, (QStringList{QStringLiteral("Replace"), QStringLiteral("Cancel")}));
    EXPECT_EQ(capture->recording()->sessionID(), first);
    EXPECT_TRUE(window->exportButton().isEnabled());
    alerts->answer = 0;
    window->toggleCapture();
    EXPECT_NE(capture->recording()->sessionID(), first);
    EXPECT_TRUE(capture->isRecording());
}

TEST_F(DeveloperDiagnosticsWindowTests, AFailedExportSaysSoAndTheRecordingStays) {
    recordAndStop();
    // Answer 0 accepts the alert shown before an export, so the export goes on to ask for a
    // destination.
    alerts->answer = 0;
    exportFails = true;
    window->exportRecording();
    ASSERT_EQ(alerts->requests.size(), 1U);
    EXPECT_NE(alerts->requests[0].informativeText.indexOf(QStringLiteral("the app and Debian GNU/Linux versions")), -1);
    // The archive is named after the first eight characters of the session identifier, so an
    // identifier starting with 1a2b3c4d gives vindrel-diagnostics-1a2b3c4d.zip.
    const std::string id = capture->recording()->sessionID().uuidString().substr(0, 8);
    const std::string name = "vindrel-diagnostics-" + id + ".zip";
    // Offered in the home folder, not in the folder the program was started from.
    EXPECT_EQ(proposedNames, (std::vector<QString>{QDir::homePath() + QString::fromStdString("/" + name)}));
    EXPECT_TRUE(window->isExporting());
    EXPECT_EQ(state(), "Record 60 Seconds(off) mark:off export:off discard:off | Stopped - 1 events - local only");
    window->exportRecording();
    EXPECT_EQ(alerts->requests.size(), 1U) << "no second export while one runs";

    // The order matters: drain() runs the archive step, which throws here, and the executor then
    // runs the follow-up that updates the window.
    writer->drain();
    executor->runUntilIdle();
    EXPECT_EQ(window->statusLabel().text(), QStringLiteral("Export failed. Choose another location and try again."));
    EXPECT_EQ(state(), "Record 60 Seconds(on) mark:off export:on discard:on | Stopped - 1 events - local only");

    exportFails = false;
    window->exportRecording();
    writer->drain();
    executor->runUntilIdle();
    EXPECT_EQ(window->statusLabel().text(), QStringLiteral("Recording exported locally"));
    EXPECT_TRUE(std::filesystem::exists(folder / name));
    ASSERT_EQ(proposedNames.size(), 2U);
    EXPECT_EQ(proposedNames[1].toStdString(), (folder / name).string()) << "then where the last one went";
    EXPECT_TRUE(capture->recording()->snapshot()) << "kept for another export";
}

TEST_F(DeveloperDiagnosticsWindowTests, ClosingTheWindowMidExportFinishesTheArchive) {
    recordAndStop();
    alerts->answer = 0;
    window->exportRecording();
    const std::string id = capture->recording()->sessionID().uuidString().substr(0, 8);
    // With the test's own pointer and the window gone, a writer that is still alive can only be
    // held by the pending export.
    std::weak_ptr<DiagnosticArchiveWriter> weakWriter = writer;
    writer.reset();
    window.reset();  // developer mode turned off
    ASSERT_FALSE(weakWriter.expired()) << "the running export holds its writer";
    // The temporary pointer from lock() keeps the writer alive until drain() has returned.
    weakWriter.lock()->drain();
    executor->runUntilIdle();
    EXPECT_TRUE(std::filesystem::exists(folder / ("vindrel-diagnostics-" + id + ".zip")));
    EXPECT_TRUE(weakWriter.expired()) << "released once the export is done";
}

TEST_F(DeveloperDiagnosticsWindowTests, CopyReportCopiesTheTextOnScreen) {
    // No refresh follows the change, so the window still shows "report 1" from its construction,
    // and that is the text the copy must take.
    report = "report 2";
    window->copyReport();
    EXPECT_EQ(clipboard->texts, (std::vector<std::string>{"report 1"}));
    EXPECT_EQ(window->statusLabel().text(), QStringLiteral("Report copied 3:04:05 PM"));
    clipboard->works = false;
    window->refresh();
    window->copyReport();
    EXPECT_EQ(window->statusLabel().text(), QStringLiteral("Could not copy the report. Try again."));
}
