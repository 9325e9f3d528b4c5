/*
 * Feeds the sidebar list to Qt's item view, looking each row up in the shared results model
 * whenever the view or the delegate asks. Apart from prepared icons it keeps only the row count
 * last announced to the view, which changes solely inside the model reset in apply. Between a
 * rebuild of the results and the matching apply call, that count and the rows can disagree, so
 * lookups go through one function that checks both. Window and application rows share one text
 * builder, which keeps the painted cell and the item data roles saying the same thing.
 */
#include "VindrelApp/Panels/Sidebar/SidebarTableAdapter.hpp"

#include "VindrelApp/Panels/Shared/WindowListItemCellView.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarTableDelegate.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarWindowTableView.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Presentation/WindowListRowPresentation.hpp"

namespace vindrel {

namespace {

// What a row shows and says: its icon's lookup, title and accessibility texts.
struct ItemTexts {
    // Borrowed from the row's own record, so it lasts only until the results model replaces its
    // rows. Use the texts at once and do not keep them.
    const std::string* bundleIdentifier = nullptr;
    std::int32_t processIdentifier = 0;
    std::string title;
    std::string label;
    std::string help;
};

// A header matches neither branch and gives nullopt, which is how configureCell comes to refuse
// it. In a returned value the identifier pointer is always set.
std::optional<ItemTexts> itemTexts(const SidebarListRow& row) {
    if (const WindowItem* item = row.windowItem()) {
        ItemTexts texts{&item->identity.bundleIdentifier, item->identity.processIdentifier,
                        WindowListTitlePresentation::title(*item), {}, {}};
        // Built from the title already stored in texts, so the title has to be filled first.
        texts.label = WindowListAccessibilityPresentation::rowLabel(texts.title, "", std::nullopt);
        texts.help = WindowListAccessibilityPresentation::rowHelp(
            std::nullopt, "window", WindowListDetailPresentation::titleAvailabilityHelp(*item).value_or(""));
        return texts;
    }
    if (const ApplicationRecord* application = row.applicationRecord()) {
        // The application's own name, as it gives it.
        ItemTexts texts{&application->bundleIdentifier, application->processIdentifier, application->localizedName, {}, {}};
        texts.label = WindowListAccessibilityPresentation::rowLabel(texts.title, "", std::nullopt);
        texts.help = WindowListAccessibilityPresentation::rowHelp(std::nullopt, "window", "Activates the app.");
        return texts;
    }
    return std::nullopt;
}

}  // namespace

SidebarTableAdapter::SidebarTableAdapter(std::shared_ptr<const SidebarResultsModel> resultsModel,
                                         std::shared_ptr<ApplicationIconSource> iconSource, QObject* parent)
    : QAbstractListModel(parent), resultsModel_(std::move(resultsModel)), iconProvider_(std::move(iconSource)) {}

void SidebarTableAdapter::attach(SidebarWindowTableView& table) {
    table.setModel(this);
    // The table is the delegate's parent, which frees the delegate with it (setItemDelegate takes
    // no ownership) and lets the delegate find the table again while painting. The delegate itself
    // holds only a reference to this adapter.
    table.setItemDelegate(new SidebarTableDelegate(*this, &table));
    table.adapter = this;
}

// Checks the index against both the announced count and the real rows. If the view was told 10
// rows and the model now has 7, row 8 gives null instead of reading past the end; if the model
// grew to 12, row 10 stays null until the reset. The pointer is good until the next rebuild.
const SidebarListRow* SidebarTableAdapter::row(int index) const {
    const auto& rows = resultsModel_->rows();
    if (index < 0 || index >= rowCount_ || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    return &rows[static_cast<std::size_t>(index)];
}

// A flat list: only the invisible root has rows, so any valid parent answers zero.
int SidebarTableAdapter::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rowCount_; }

// A header stays enabled but lacks the selectable flag, so the view will not select it.
Qt::ItemFlags SidebarTableAdapter::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return shouldSelectRow(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

bool SidebarTableAdapter::shouldSelectRow(int index) const {
    const SidebarListRow* found = row(index);
    return found != nullptr && found->isSelectable();
}

double SidebarTableAdapter::heightOfRow(int index) const {
    const SidebarListRow* found = row(index);
    return found != nullptr ? SidebarTableUpdate::rowHeight(*found) : outOfRangeRowHeight;
}

std::optional<QString> SidebarTableAdapter::headerTitle(int index) const {
    const SidebarListRow* found = row(index);
    if (found == nullptr) return std::nullopt;
    const auto* header = std::get_if<SidebarListRow::Header>(&found->value);
    if (header == nullptr) return std::nullopt;
    return PlainText::fromUtf8(header->text);
}

QVariant SidebarTableAdapter::data(const QModelIndex& index, int role) const {
    const SidebarListRow* found = index.isValid() ? row(index.row()) : nullptr;
    if (found == nullptr) return {};
    if (const auto* header = std::get_if<SidebarListRow::Header>(&found->value)) {
        if (role == Qt::DisplayRole) return PlainText::fromUtf8(header->text);
        if (role == Qt::AccessibleTextRole)
            return PlainText::fromUtf8(WindowListAccessibilityPresentation::headerLabel(header->text));
        return {};
    }
    // Views ask for many roles, such as fonts and colours. Turning those away here avoids building
    // three strings for each of them.
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole &&
        role != Qt::DecorationRole)
        return {};
    const std::optional<ItemTexts> texts = itemTexts(*found);
    if (!texts) return {};
    switch (role) {
    case Qt::DisplayRole: return PlainText::fromUtf8(texts->title);
    case Qt::AccessibleTextRole: return PlainText::fromUtf8(texts->label);
    case Qt::AccessibleDescriptionRole: return PlainText::fromUtf8(texts->help);
    // Only the decoration role gets this far, because the check above let through no others.
    default:
        return iconProvider_.icon(*texts->bundleIdentifier, texts->processIdentifier);
    }
}

bool SidebarTableAdapter::configureCell(WindowListItemCellView& cell, int index) {
    const SidebarListRow* found = row(index);
    // When this yields nothing the cell is left untouched and still holds the previous row's
    // content, so a caller must not paint it after a false result.
    const std::optional<ItemTexts> texts = found ? itemTexts(*found) : std::nullopt;
    if (!texts) return false;
    cell.icon = iconProvider_.icon(*texts->bundleIdentifier, texts->processIdentifier);
    cell.setTitle(PlainText::fromUtf8(texts->title));
    // The sidebar has no search to highlight and shows no detail line.
    cell.titleHighlights.clear();
    // The delegate reuses one cell for many rows, so fields the sidebar leaves blank are cleared
    // rather than assumed empty.
    cell.detail.clear();
    cell.accessibilityLabel = PlainText::fromUtf8(texts->label);
    cell.accessibilityHelp = PlainText::fromUtf8(texts->help);
    return true;
}

void SidebarTableAdapter::apply(const SidebarTableUpdate& update) {
    // Done before the view hears of any change, so the lookups it makes in response no longer find
    // entries of vanished processes.
    iconProvider_.dropProcessEntries(resultsModel_->snapshotProcessIdentifiers());
    if (std::holds_alternative<SidebarTableUpdate::All>(update.reload)) {
        // The count moves between begin and end, where Qt expects it. The reset also drops the
        // view's selection, which the caller has to restore.
        beginResetModel();
        rowCount_ = static_cast<int>(resultsModel_->rows().size());
        endResetModel();
        ++resetCount_;
    } else if (const auto* rows = std::get_if<SidebarTableUpdate::Rows>(&update.reload)) {
        for (const std::int64_t changed : rows->indexes) {
            // Indexes beyond the announced count are skipped and not counted. A None update
            // reaches neither branch and emits nothing.
            if (changed < 0 || changed >= rowCount_) continue;
            const QModelIndex at = index(static_cast<int>(changed), 0);
            emit dataChanged(at, at);
            ++reloadedRowCount_;
        }
    }
}

}  // namespace vindrel
