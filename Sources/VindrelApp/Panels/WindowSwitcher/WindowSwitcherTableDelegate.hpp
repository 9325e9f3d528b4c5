#pragma once

#include <QtWidgets/QAbstractItemDelegate>

namespace vindrel {

class WindowSwitcherTableAdapter;

// Paints a switcher row: the shared row background (the selection always drawn emphasized) under the row's
// cell. Shows the application name, or the cut title, as the tooltip of the part under the pointer.
class WindowSwitcherTableDelegate final : public QAbstractItemDelegate {
public:
    WindowSwitcherTableDelegate(WindowSwitcherTableAdapter& adapter, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    WindowSwitcherTableAdapter& adapter_;
};

}  // namespace vindrel
