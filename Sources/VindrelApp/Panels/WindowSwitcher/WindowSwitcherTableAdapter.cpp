/*
 * Feeds the switcher's list from the results model and keeps one cell object for each row on
 * screen. A cell is made or reused when its row is asked for through cell(), stays in loaded_
 * while the row is visible and moves to reusable_ afterwards. When the results change,
 * updateApplicationColumn has to run before updateRows, because configure hands the measured width
 * to each cell. rowCount_ is what the table was last told; it can differ from the size of the
 * results until updateRows runs, so lookups have to mind both.
 */
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableAdapter.hpp"

#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherResultsModel.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableDelegate.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

WindowSwitcherTableAdapter::WindowSwitcherTableAdapter(const WindowSwitcherResultsModel& resultsModel,
                                                       std::shared_ptr<ApplicationIconSource> iconSource,
                                                       WindowSwitcherIconProvider::Loader iconLoader, QObject* parent)
    : QAbstractListModel(parent), resultsModel_(resultsModel), iconProvider_(std::move(iconSource), std::move(iconLoader)) {
    // A cell configured before its icon was loaded is configured again when the icon arrives;
    // otherwise it would keep its first icon until the next update.
    iconProvider_.setIconsArrived([this] { reconfigureLoadedCells(); });
}

WindowSwitcherTableAdapter::~WindowSwitcherTableAdapter() = default;

void WindowSwitcherTableAdapter::attach(WindowResultTableView& table) {
    table_ = &table;
    table.setModel(this);
    // setItemDelegate takes no ownership, so the table is made the delegate's parent and deletes
    // it.
    table.setItemDelegate(new WindowSwitcherTableDelegate(*this, &table));
}

int WindowSwitcherTableAdapter::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

QVariant WindowSwitcherTableAdapter::data(const QModelIndex& index, int role) const {
    const auto& results = resultsModel_.results();
    // The row is checked against the results themselves, because the list may have become shorter
    // since the table was told its count.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= results.size()) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole) return {};
    // Read by assistive technology: from the cell when the row is on screen, else from the result.
    if (auto found = loaded_.find(index.row()); found != loaded_.end() && found->second->presentation()) {
        return role == Qt::AccessibleDescriptionRole ? found->second->accessibilityHelp()
                                                     : found->second->accessibilityLabel();
    }
    const auto presentation = RecentWindowCellPresentation::make(results[static_cast<std::size_t>(index.row())].item, 0,
                                                                 applicationColumnWidth_, std::nullopt);
    return PlainText::fromUtf8(role == Qt::AccessibleDescriptionRole ? presentation.accessibilityHelp()
                                                                     : presentation.accessibilityLabel());
}

// Answers whether the cell's content changed: true makes the callers repaint the row, false lets
// them skip it. The row is not checked here, so every caller first makes sure that it lies within
// the results.
bool WindowSwitcherTableAdapter::configure(RecentWindowCellView& cell, int row) {
    const SearchResult& result = resultsModel_.results()[static_cast<std::size_t>(row)];
    const QIcon icon = iconProvider_.icon(result.item);
    const std::optional<SearchMatchHighlights> highlights =
        resultsModel_.resultsMode().isSearch() ? result.highlights : std::nullopt;
    return cell.configure(result.item, icon, applicationColumnWidth_, highlights);
}

// Gives back the cells of rows outside first to last, both included, and of rows at or past
// rowCount_. With the range 3 to 9 and 8 rows, the cells of rows 2 and 8 go to the pool and that
// of row 7 stays.
void WindowSwitcherTableAdapter::recycleCellsOutside(int first, int last) {
    for (auto entry = loaded_.begin(); entry != loaded_.end();) {
        if (entry->first < first || entry->first > last || entry->first >= rowCount_) {
            reusable_.push_back(std::move(entry->second));
            entry = loaded_.erase(entry);
        } else {
            ++entry;
        }
    }
}

// Looks for a cell in this order: the one already showing the row, one from the pool, a new one.
// The adapter keeps ownership, and a later call may give the same cell to another row, so callers
// must not hold on to the pointer.
RecentWindowCellView* WindowSwitcherTableAdapter::cell(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= resultsModel_.results().size() || row >= rowCount_) return nullptr;
    if (auto found = loaded_.find(row); found != loaded_.end()) return found->second.get();
    // Rows that left the screen give their cells back first.
    if (table_) {
        const auto [first, last] = table_->visibleRowRange();
        recycleCellsOutside(first, last);
    }
    bool created = false;
    std::unique_ptr<RecentWindowCellView> cell;
    if (!reusable_.empty()) {
        cell = std::move(reusable_.back());
        reusable_.pop_back();
    } else {
        cell = std::make_unique<RecentWindowCellView>();
        created = true;
        ++createdCellCount_;
    }
    const bool changed = configure(*cell, row);
    // One event per newly shown row: a new cell with new content counts as 1 created, 1
    // configured, 0 skipped, and a pooled cell that already had this content as 0, 0, 1.
    report({{DiagnosticMetric::createdRowCount, created ? 1.0 : 0.0},
            {DiagnosticMetric::configuredRowCount, changed ? 1.0 : 0.0},
            {DiagnosticMetric::skippedRowCount, changed ? 0.0 : 1.0}});
    RecentWindowCellView* shown = cell.get();
    loaded_.emplace(row, std::move(cell));
    return shown;
}

void WindowSwitcherTableAdapter::updateRows(WindowResultTableView& table) {
    table_ = &table;
    const int count = static_cast<int>(resultsModel_.results().size());
    // The reset is used for the first update alone, because it makes a view drop its selection and
    // current row, which later updates have to keep.
    if (!hasDisplayedRows_) {
        beginResetModel();
        for (auto& [row, cell] : loaded_) reusable_.push_back(std::move(cell));
        loaded_.clear();
        rowCount_ = count;
        endResetModel();
        lastUpdate_ = {count, 1, 0, 0};
        report({{DiagnosticMetric::rowCount, static_cast<double>(count)}, {DiagnosticMetric::fullReloadCount, 1.0}});
        hasDisplayedRows_ = true;
        return;
    }
    // Going from 10 rows to 14 announces rows 10 to 13 as inserted, and going back announces the
    // same rows as removed, wherever in the list the results really changed. The cells
    // reconfigured below make up for the difference.
    if (count > rowCount_) {
        beginInsertRows(QModelIndex(), rowCount_, count - 1);
        rowCount_ = count;
        endInsertRows();
    } else if (count < rowCount_) {
        beginRemoveRows(QModelIndex(), count, rowCount_ - 1);
        rowCount_ = count;
        endRemoveRows();
    }
    // Done once the count is settled, so that each cell left in loaded_ has a row within the
    // results when configure reads it.
    const auto [first, last] = table.visibleRowRange();
    recycleCellsOutside(first, last);
    int configured = 0;
    int skipped = 0;
    for (auto& [row, cell] : loaded_) {
        if (configure(*cell, row)) {
            ++configured;
            const QModelIndex changed = index(row, 0);
            emit dataChanged(changed, changed);
        } else {
            ++skipped;
        }
    }
    lastUpdate_ = {count, 0, configured, skipped};
    report({{DiagnosticMetric::rowCount, static_cast<double>(count)},
            {DiagnosticMetric::fullReloadCount, 0.0},
            {DiagnosticMetric::configuredRowCount, static_cast<double>(configured)},
            {DiagnosticMetric::skippedRowCount, static_cast<double>(skipped)}});
}

void WindowSwitcherTableAdapter::reconfigureLoadedCells() {
    const std::size_t count = resultsModel_.results().size();
    for (auto& [row, cell] : loaded_) {
        if (row >= rowCount_ || static_cast<std::size_t>(row) >= count) continue;
        if (!configure(*cell, row)) continue;
        const QModelIndex changed = index(row, 0);
        emit dataChanged(changed, changed);
    }
}

void WindowSwitcherTableAdapter::updateApplicationColumn() {
    const bool search = resultsModel_.resultsMode().isSearch();
    // In search the names are the snapshot's alone: typing over the snapshot already gathered changes nothing.
    if (search && measuredSearchSnapshot_ == resultsModel_.snapshotGeneration()) return;
    std::set<std::string> names;
    if (search) {
        for (const WindowItem& window : resultsModel_.snapshot().windows) names.insert(window.applicationName);
        measuredSearchSnapshot_ = resultsModel_.snapshotGeneration();
    } else {
        for (const SearchResult& result : resultsModel_.results()) names.insert(result.item.applicationName);
        // The measured names now come from a recent list, so the next search has to gather its own
        // again, even over the same snapshot.
        measuredSearchSnapshot_.reset();
    }
    if (names == measuredApplicationNames_) return;
    measuredApplicationNames_ = std::move(names);
    applicationColumnWidth_ = RecentWindowCellView::applicationColumnWidth(
        std::vector<std::string>(measuredApplicationNames_.begin(), measuredApplicationNames_.end()));
}

void WindowSwitcherTableAdapter::report(const DiagnosticMetrics& metrics) const {
    const std::shared_ptr<DiagnosticCaptureController> target = capture ? capture : DiagnosticCaptureController::shared();
    if (!target) return;
    target->record(DiagnosticEventName::rowsUpdated, diagnosticInteraction, [&metrics] { return metrics; });
}

}  // namespace vindrel
