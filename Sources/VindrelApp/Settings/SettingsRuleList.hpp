#pragma once

#include <QtCore/QModelIndexList>
#include <QtCore/QString>
#include <algorithm>
#include <functional>
#include <vector>

class QLabel;
class QListView;
class QToolButton;
class QWidget;

namespace vindrel {

// The list scaffold both rule editors share: a bordered list, a centred empty-state label over it, and a plus
// and a minus button below.
namespace SettingsRuleList {

struct Configuration {
    QString listAccessibilityLabel;
    QString emptyText;
    QString addLabel;
    QString removeLabel;
    int listHeight = 0;
};

struct Widgets {
    QListView* list = nullptr;
    QLabel* emptyLabel = nullptr;
    QToolButton* addButton = nullptr;
    QToolButton* removeButton = nullptr;
};

// Lays the scaffold out in `editor` (which must have no layout yet).
Widgets build(QWidget& editor, const Configuration& configuration);

// A 26 by 22 button showing a symbol, labelled for tooltips and assistive technology.
QToolButton* iconButton(const char* symbolName, const QString& label, QWidget* parent);

// The minus button follows the selection; the empty label follows the count.
void refreshControls(const Widgets& widgets, std::size_t count);

// Once the list has its model: the buttons run `add` and `remove`, and the controls follow the selection and
// `count` from now on.
void connect(const Widgets& widgets, QWidget& editor, std::function<std::size_t()> count, std::function<void()> add,
             std::function<void()> remove);

// Removes the selected rows, highest index first; indexes outside the list are skipped. Whether anything was
// selected.
template <typename Entry>
bool removeSelectedRows(std::vector<Entry>& entries, const QModelIndexList& selection) {
    if (selection.isEmpty()) return false;
    std::vector<int> rows;
    for (const auto& index : selection) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        if (row >= 0 && static_cast<std::size_t>(row) < entries.size()) entries.erase(entries.begin() + row);
    }
    return true;
}

}  // namespace SettingsRuleList

}  // namespace vindrel
