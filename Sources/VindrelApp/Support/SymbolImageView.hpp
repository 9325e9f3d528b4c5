#pragma once

#include <QtWidgets/QWidget>
#include <functional>
#include <string>

namespace vindrel {

// A symbol drawn in a colour resolved from the palette at each paint, centred in the view.
class SymbolImageView final : public QWidget {
public:
    using ColorRole = std::function<QColor(const QPalette&)>;

    SymbolImageView(int side, ColorRole tint, QWidget* parent = nullptr);

    void setSymbolName(std::string name);
    const std::string& symbolName() const { return symbolName_; }
    QSize sizeHint() const override { return {side_, side_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side_;
    ColorRole tint_;
    std::string symbolName_;
};

}  // namespace vindrel
