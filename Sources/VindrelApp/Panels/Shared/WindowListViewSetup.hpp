#pragma once

#include <QtCore/QPoint>
#include <QtCore/QString>

class QListView;
class QWidget;

// What the window lists' item views share.
namespace vindrel::WindowListViewSetup {

// One selected row at a time, no frame, no horizontal scrolling, no editing, the selection moved only where
// the list says (it scrolls explicitly), and a transparent background over the panel's surface.
void configure(QListView& view);

// Shows a row's tooltip as plain text, or hides the tooltip when there is none.
void showToolTip(const QString& text, const QPoint& globalPosition, QWidget* view);

}  // namespace vindrel::WindowListViewSetup
