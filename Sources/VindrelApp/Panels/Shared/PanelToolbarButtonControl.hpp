#pragma once

#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <string>

namespace vindrel {

// The small button of the panel headers: nothing behind its symbol at rest, a faint fill under the pointer,
// a stronger one while pressed, a dimmed symbol when disabled.
class PanelToolbarButtonControl final : public QAbstractButton {
public:
    struct Appearance {
        QColor fill;
        QColor tint;
        bool operator==(const Appearance&) const = default;
    };

    explicit PanelToolbarButtonControl(QWidget* parent = nullptr);

    void setSymbolName(std::string name);
    bool isPointerInside() const { return pointerInside_; }
    bool isPressed() const { return isDown(); }
    // The fill and symbol colour of the current state.
    Appearance appearance() const;
    // Presses the button for assistive technology; false (and nothing sent) when disabled.
    bool accessibilityPerformPress();

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbolName_;
    bool pointerInside_ = false;
};

}  // namespace vindrel
