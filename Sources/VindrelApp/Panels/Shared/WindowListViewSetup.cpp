/*
 * Gives the lists' views a common look and behaviour, and shows or hides row tooltips.
 */
#include "VindrelApp/Panels/Shared/WindowListViewSetup.hpp"

#include <QtWidgets/QListView>
#include <QtWidgets/QToolTip>

#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel::WindowListViewSetup {

void configure(QListView& view) {
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt would otherwise scroll by itself to the current item, competing with the list's own
    // scrolling.
    view.setAutoScroll(false);
    view.setSpacing(0);
    view.setFocusPolicy(Qt::StrongFocus);
    view.setAttribute(Qt::WA_MacShowFocusRect, false);
    view.setAutoFillBackground(false);
    // The viewport is a separate widget that paints its own background, so clearing the flag on
    // the view alone is not enough.
    view.viewport()->setAutoFillBackground(false);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    view.setPalette(palette);
}

void showToolTip(const QString& text, const QPoint& globalPosition, QWidget* view) {
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        // QToolTip renders text that looks like HTML as rich text, so a title with tags in it has
        // to be converted first.
        QToolTip::showText(globalPosition, PlainText::forRichTextWidget(text), view);
    }
}

}  // namespace vindrel::WindowListViewSetup
