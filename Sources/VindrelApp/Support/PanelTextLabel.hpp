#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <functional>

namespace vindrel {

// A label that always shows its text literally and is cut at the tail: one line (line breaks and control
// characters drawn as spaces) or up to `maximumLines` word-wrapped lines, the last one ending in an ellipsis
// when text remains. Its colour is resolved from the palette at each paint.
class PanelTextLabel : public QWidget {
public:
    using ColorRole = std::function<QColor(const QPalette&)>;

    explicit PanelTextLabel(int maximumLines = 1, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setLabelFont(const QFont& font);
    const QFont& labelFont() const { return font_; }
    void setColorRole(ColorRole role);
    void setCentered(bool centered);
    // Lines start at the right edge (a field label in front of its control).
    void setTrailingAligned(bool trailing);
    int maximumLines() const { return maximumLines_; }
    void setMaximumLines(int lines);

    // The lines drawn at `width`, already cut; one entry per visible line.
    QStringList visibleLines(int width) const;
    bool isTruncated(int width) const;
    // The width of the whole text on one line.
    double naturalWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maximumLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Layout {
        QStringList lines;
        bool truncated = false;
    };
    Layout layoutAt(int width) const;

    QString text_;
    QFont font_;
    ColorRole colorRole_;
    int maximumLines_;
    bool centered_ = false;
    bool trailing_ = false;
};

}  // namespace vindrel
