#pragma once

#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QWidget>
#include <optional>
#include <vector>

#include "VindrelApp/Support/AlertPresenter.hpp"

namespace vindrel::qt_test_support {

// Answers alerts from a script and keeps what it was asked.
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    std::vector<AlertRequest> requests;
    std::optional<int> answer;

    std::optional<int> present(const AlertRequest& request) override {
        requests.push_back(request);
        return answer;
    }
};

// A palette whose colours are easy to find in rendered pixels.
inline QPalette distinctPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(255, 255, 255));
    palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    palette.setColor(QPalette::HighlightedText, QColor(255, 0, 0));
    palette.setColor(QPalette::Mid, QColor(0, 128, 0));
    return palette;
}

inline QImage transparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

inline QImage renderWidget(QWidget& widget) {
    QImage image = transparentImage(widget.width(), widget.height());
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The text Qt shows for a rich-text-guessing widget when the hostile text is escaped.
inline const char* hostileText() { return R"(<a href="file:///etc/passwd">x</a><img src="/tmp/x">)"; }

}  // namespace vindrel::qt_test_support
