#include "VindrelApp/Support/AccessibilityText.hpp"

#include <QtWidgets/QWidget>

namespace vindrel::AccessibilityText {

void set(QWidget& widget, const QString& label, const QString& help) {
    widget.setAccessibleName(label);
    widget.setAccessibleDescription(help);
}

}  // namespace vindrel::AccessibilityText
