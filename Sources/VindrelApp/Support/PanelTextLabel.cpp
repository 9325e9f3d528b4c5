/*
 * Measures, breaks and paints a text label that is cut to a limited number of lines. layoutAt
 * turns the stored text, font and line limit into lines for a given width; heightForWidth,
 * visibleLines, isTruncated and painting go through it, so measured and painted lines follow the
 * same breaks. Nothing is cached between calls, so a setter stores its value and asks for a
 * repaint, adding updateGeometry where the size hints can change.
 */
#include "VindrelApp/Support/PanelTextLabel.hpp"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <algorithm>
#include <cmath>

#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

PanelTextLabel::PanelTextLabel(int maximumLines, QWidget* parent)
    : QWidget(parent), font_(QWidget::font()), colorRole_(PanelColors::label), maximumLines_(std::max(1, maximumLines)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The policy flag has to agree with hasHeightForWidth, so setMaximumLines updates it as well
    // when the limit changes.
    if (maximumLines_ > 1) {
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
}

void PanelTextLabel::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

void PanelTextLabel::setLabelFont(const QFont& font) {
    font_ = font;
    updateGeometry();
    update();
}

// The role is called at every paint, so it must hold a callable: invoking an empty std::function
// throws.
void PanelTextLabel::setColorRole(ColorRole role) {
    colorRole_ = std::move(role);
    update();
}

// Alignment moves the lines inside the widget without changing their size, so a repaint is enough.
void PanelTextLabel::setCentered(bool centered) {
    centered_ = centered;
    update();
}

void PanelTextLabel::setTrailingAligned(bool trailing) {
    trailing_ = trailing;
    update();
}

void PanelTextLabel::setMaximumLines(int lines) {
    maximumLines_ = std::max(1, lines);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(maximumLines_ > 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

PanelTextLabel::Layout PanelTextLabel::layoutAt(int width) const {
    const QFontMetricsF metrics(font_);
    const double available = std::max(0, width);
    Layout result;
    if (maximumLines_ == 1) {
        const QString line = PlainText::singleLine(text_);
        const QString cut = metrics.elidedText(line, Qt::ElideRight, available);
        // elidedText returns a fitting text unchanged, so any difference means that something was
        // cut.
        result.truncated = cut != line;
        result.lines.append(cut);
        return result;
    }
    QTextLayout layout(text_, font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lastStart = 0;
    for (int index = 0; index < maximumLines_; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(available);
        lastStart = line.textStart();
        if (index + 1 == maximumLines_) {
            // The last allowed line takes the rest of the text, cut at its end.
            const QString rest = PlainText::singleLine(text_.mid(lastStart)).trimmed();
            // Eliding starts from the whole remaining text, not the wrapped line, so the ellipsis
            // can fall inside a word. With two lines and "one two three four" (18 units), a second
            // line starting at 8 with length 6 ends at 14; since 14 < 18 and "three four" is too
            // wide, the cut form is used.
            const QString cut = metrics.elidedText(rest, Qt::ElideRight, available);
            result.truncated = line.textStart() + line.textLength() < text_.size() && cut != rest;
            result.lines.append(result.truncated ? cut : PlainText::singleLine(text_.mid(lastStart, line.textLength())).trimmed());
        } else {
            result.lines.append(PlainText::singleLine(text_.mid(line.textStart(), line.textLength())).trimmed());
        }
    }
    layout.endLayout();
    // At least one entry is kept, so the height computed from the line count never drops below one
    // line.
    if (result.lines.isEmpty()) result.lines.append(QString());
    return result;
}

QStringList PanelTextLabel::visibleLines(int width) const { return layoutAt(width).lines; }

bool PanelTextLabel::isTruncated(int width) const { return layoutAt(width).truncated; }

double PanelTextLabel::naturalWidth() const {
    return QFontMetricsF(font_).horizontalAdvance(PlainText::singleLine(text_));
}

QSize PanelTextLabel::sizeHint() const {
    const QFontMetricsF metrics(font_);
    const int lineHeight = static_cast<int>(std::ceil(metrics.height()));
    const int width = static_cast<int>(std::ceil(naturalWidth()));
    if (maximumLines_ == 1) return {width, lineHeight};
    // A wrapping label asks for its whole text on one line, up to its maximum width (400 without one).
    const int preferred = std::min(width, maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : 400);
    return {preferred, heightForWidth(preferred)};
}

// The zero width lets a layout squeeze the label below its text width, where eliding takes over.
QSize PanelTextLabel::minimumSizeHint() const {
    const QFontMetricsF metrics(font_);
    return {0, static_cast<int>(std::ceil(metrics.height()))};
}

int PanelTextLabel::heightForWidth(int width) const {
    // Box layouts ask at their own full width, even for a label they will align at its narrower hint; the label is
    // never wider than its maximum, so it needs the height of that width.
    width = std::min(width, maximumWidth());
    const QFontMetricsF metrics(font_);
    const auto lines = static_cast<double>(layoutAt(width).lines.size());
    // The leading after the last line is not needed. With height 15, leading 2 and so line spacing
    // 17, three lines take 3 * 17 - 2 = 49.
    return static_cast<int>(std::ceil(lines * metrics.lineSpacing() - metrics.leading()));
}

void PanelTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(colorRole_(palette()));
    const QFontMetricsF metrics(font_);
    const QStringList lines = visibleLines(width());
    const double total = static_cast<double>(lines.size()) * metrics.lineSpacing() - metrics.leading();
    // Centres the block of lines vertically: 49 in a widget 60 high starts at 5.5. A widget
    // shorter than the block gives a negative start, so both ends overflow equally.
    double y = (height() - total) / 2.0;
    for (const QString& line : lines) {
        const QRectF box(0, y, width(), metrics.height());
        // Centring wins when both alignment flags are set.
        const Qt::Alignment horizontal = centered_ ? Qt::AlignHCenter : (trailing_ ? Qt::AlignRight : Qt::AlignLeft);
        painter.drawText(box, horizontal | Qt::AlignTop, line);
        y += metrics.lineSpacing();
    }
}

}  // namespace vindrel
