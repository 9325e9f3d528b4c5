#pragma once

#include <QtCore/QString>

class QWidget;

// The platform's accessibility label and help are Qt's accessible name and description. The value, hiding a
// widget and reading a composite widget as one element have no Qt setter; they are kept as properties of the
// widget that the application's accessibility factory reads whenever an assistive technology asks.
namespace vindrel::AccessibilityText {

void set(QWidget& widget, const QString& label, const QString& help);

// The value assistive technology reads (a shortcut's spelled-out text, "Collapsed"...).
void setValue(QWidget& widget, const QString& value);
QString value(const QWidget& widget);

// A decorative or duplicated text: invisible to assistive technology, with its children.
void setHidden(QWidget& widget);
bool isHidden(const QWidget& widget);

// The widget reads as one element: its children are not visited.
void setSingleElement(QWidget& widget);
bool isSingleElement(const QWidget& widget);

}  // namespace vindrel::AccessibilityText
