#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VindrelApp/Panels/WindowSwitcher/RecentWindowCellView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherIconProvider.hpp"
#include "VindrelCore/Diagnostics/DiagnosticInteraction.hpp"
#include "VindrelCore/Diagnostics/DiagnosticMetrics.hpp"

namespace vindrel {

class DiagnosticCaptureController;
class WindowResultTableView;
class WindowSwitcherResultsModel;

// The rows of the switcher's result table, from the results model: one cell per visible row, all rows 28
// pixels high. The first update resets the table; every later one announces only a change of the row count
// at the tail and reconfigures the cells already on screen in place, repainting only those whose content
// changed, so a keystroke over a thousand windows costs what the visible rows cost. It also measures one
// application-column width for all rows and owns the icon cache. Each update is reported as "rowsUpdated"
// while a diagnostics capture records. Main thread.
class WindowSwitcherTableAdapter final : public QAbstractListModel {
public:
    static constexpr int rowHeight = 28;
    static constexpr const char* cellIdentifier = "RecentWindowCell";

    // What the last update did, as reported.
    struct UpdateCounts {
        int rowCount = 0;
        int fullReloadCount = 0;
        int configuredRowCount = 0;
        int skippedRowCount = 0;
        bool operator==(const UpdateCounts&) const = default;
    };

    explicit WindowSwitcherTableAdapter(const WindowSwitcherResultsModel& resultsModel,
                                        std::shared_ptr<ApplicationIconSource> iconSource = {},
                                        WindowSwitcherIconProvider::Loader iconLoader = {},
                                        QObject* parent = nullptr);
    ~WindowSwitcherTableAdapter() override;

    // Makes this the table's model and installs the row delegate.
    void attach(WindowResultTableView& table);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The cell of a visible row, configured when it is first shown; none for a row outside the results.
    RecentWindowCellView* cell(int row);
    // Brings the table up to date with the results.
    void updateRows(WindowResultTableView& table);
    // Measures the application column again when the set of names changed: in search every window of the
    // snapshot (so typing never moves the column), in the recent lists the listed windows.
    void updateApplicationColumn();

    double applicationColumnWidth() const { return applicationColumnWidth_; }
    WindowSwitcherIconProvider& iconProvider() { return iconProvider_; }
    bool hasDisplayedRows() const { return hasDisplayedRows_; }
    const UpdateCounts& lastUpdate() const { return lastUpdate_; }
    // Cells made so far (a cell is reused once its row leaves the screen).
    int createdCellCount() const { return createdCellCount_; }
    std::size_t loadedCellCount() const { return loaded_.size(); }

    // The interaction the update events belong to; none: nothing is reported.
    std::optional<DiagnosticInteraction> diagnosticInteraction;
    // The capture reported to; none: the application's.
    std::shared_ptr<DiagnosticCaptureController> capture;

private:
    bool configure(RecentWindowCellView& cell, int row);
    void recycleCellsOutside(int first, int last);
    // Icons that arrived reach the cells on screen.
    void reconfigureLoadedCells();
    void report(const DiagnosticMetrics& metrics) const;

    const WindowSwitcherResultsModel& resultsModel_;
    WindowSwitcherIconProvider iconProvider_;
    double applicationColumnWidth_ = 0;
    std::set<std::string> measuredApplicationNames_;
    // The snapshot whose names were last gathered for search; none after a recent list.
    std::optional<std::uint64_t> measuredSearchSnapshot_;
    bool hasDisplayedRows_ = false;
    // The row count the table was told.
    int rowCount_ = 0;
    QPointer<WindowResultTableView> table_;
    std::map<int, std::unique_ptr<RecentWindowCellView>> loaded_;
    std::vector<std::unique_ptr<RecentWindowCellView>> reusable_;
    UpdateCounts lastUpdate_;
    int createdCellCount_ = 0;
};

}  // namespace vindrel
