#pragma once

#include <QtWidgets/QWidget>

namespace vindrel {

// The settings window's opaque background in the window colour of the current palette, so it follows light,
// dark and high-contrast palettes.
class SettingsBackgroundView final : public QWidget {
public:
    explicit SettingsBackgroundView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
};

}  // namespace vindrel
