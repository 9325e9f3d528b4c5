#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

class QScrollArea;
class QWidget;

namespace vindrel {

class SettingsAccessibilityHiddenLabel;

// The builders every settings pane is made of, so the panes share spacing, fonts and behaviour. Each returns a
// new widget without a parent; the views passed in become its children. Sizes are logical pixels.
namespace SettingsLayout {

// A scrolling page: the views top-down, 24 from the sides, 18 from the top and bottom, 16 apart. Separators
// (horizontal lines) and `fullWidthViews` span the content width; the others keep their natural width at the
// leading edge. A short page starts at the top.
QScrollArea* page(const QList<QWidget*>& views, const QList<QWidget*>& fullWidthViews = {});

// A titled group: the title (12 px semibold), 8 below it the views 6 apart; `fullWidthViews` span its width.
QWidget* section(const QString& title, const QList<QWidget*>& views, const QList<QWidget*>& fullWidthViews = {});

// A label of fixed width `labelWidth`, then the control, centred vertically, 14 apart.
QWidget* fieldRow(const QString& label, QWidget* control, int labelWidth);

// A 13 px label, right-aligned and cut at the tail, that assistive technology skips.
SettingsAccessibilityHiddenLabel* fieldLabel(const QString& text);

// A 12 px secondary-coloured wrapping text of at most `maximumLines` lines and at most 520 px wide, that
// assistive technology skips.
SettingsAccessibilityHiddenLabel* helperText(const QString& text, int maximumLines);

// The control behind an empty column `labelWidth` wide, so it lines up with the controls of field rows.
QWidget* indentedControl(QWidget* control, int labelWidth);

}  // namespace SettingsLayout

}  // namespace vindrel
