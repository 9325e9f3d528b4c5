#pragma once

#include <QtCore/QString>

#include "VindrelApp/Support/PanelTextLabel.hpp"

namespace vindrel {

// A label that assistive technology does not read: the control beside it carries its own label and help, so
// the visible text is not read twice. It shows its text literally and is cut at the tail.
class SettingsAccessibilityHiddenLabel final : public PanelTextLabel {
public:
    explicit SettingsAccessibilityHiddenLabel(const QString& text, int maximumLines = 1, QWidget* parent = nullptr);

    // A wrapping label asks for its whole text on one line, up to its maximum width.
    QSize sizeHint() const override;
};

}  // namespace vindrel
