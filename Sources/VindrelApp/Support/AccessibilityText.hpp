#pragma once

#include <QtCore/QString>

class QWidget;

// The platform's accessibility label and help are Qt's accessible name and description.
namespace vindrel::AccessibilityText {

void set(QWidget& widget, const QString& label, const QString& help);

}  // namespace vindrel::AccessibilityText
