#pragma once

#include <QtWidgets/QAbstractItemDelegate>

#include "VindrelApp/Panels/Shared/WindowListItemCellView.hpp"

namespace vindrel {

class SidebarTableAdapter;

// Paints a sidebar row: a header's small caption on the row's bottom edge with no background, or the shared
// row background (selection always emphasized) under the shared window cell. Row heights come from the
// adapter. The tooltip is the title, only while it is cut, and always plain text.
class SidebarTableDelegate final : public QAbstractItemDelegate {
public:
    static constexpr int headerInset = 12;
    static constexpr int headerBottomInset = 3;
    static constexpr double headerFontSize = 10;

    SidebarTableDelegate(SidebarTableAdapter& adapter, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void paintHeader(QPainter& painter, const QRect& rect, const QPalette& palette, const QString& title) const;

    SidebarTableAdapter& adapter_;
    // One cell, filled again for each row painted.
    mutable WindowListItemCellView cell_{WindowListItemCellView::Style::sidebarWindow};
};

}  // namespace vindrel
