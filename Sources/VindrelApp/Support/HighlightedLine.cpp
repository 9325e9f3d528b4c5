#include "VindrelApp/Support/HighlightedLine.hpp"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtCore/QTextBoundaryFinder>
#include <algorithm>
#include <cstdint>

namespace vindrel::HighlightedLine {

namespace {

void layOutLine(QTextLayout& layout) {
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setNumColumns(static_cast<int>(layout.text().size()));
    layout.endLayout();
}

bool hasRightToLeftCharacters(const QString& text) {
    for (const char32_t code : text.toUcs4()) {
        const auto direction = QChar::direction(code);
        if (direction == QChar::DirR || direction == QChar::DirAL) return true;
    }
    return false;
}

// The formats that fall within the first `length` UTF-16 units.
QList<QTextLayout::FormatRange> formatsWithin(const QList<QTextLayout::FormatRange>& formats, int length) {
    QList<QTextLayout::FormatRange> result;
    for (QTextLayout::FormatRange format : formats) {
        if (format.start >= length) continue;
        format.length = std::min(format.length, length - format.start);
        result.append(format);
    }
    return result;
}

// One line in the given paragraph direction: a cut title keeps the direction of the whole one.
void layOutLine(QTextLayout& layout, const QList<QTextLayout::FormatRange>& formats, Qt::LayoutDirection direction) {
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layOutLine(layout);
}

double widthOf(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
               Qt::LayoutDirection direction) {
    QTextLayout layout(text, font);
    layOutLine(layout, formats, direction);
    return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

// The longest run of whole characters from the text's logical start that fits in `room`. Cutting in logical order
// keeps a right-to-left title's start, which bidirectional text draws at its right end, where a cut at the
// visual right would keep its end or nothing at all.
int logicalCut(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
               Qt::LayoutDirection direction, double room) {
    std::vector<int> boundaries;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype position = finder.toNextBoundary(); position > 0; position = finder.toNextBoundary())
        boundaries.push_back(static_cast<int>(position));
    // Widths grow with the prefix, so the last boundary that fits is found by halving.
    std::size_t fitting = 0;
    std::size_t low = 0;
    std::size_t high = boundaries.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        const int cut = boundaries[middle];
        if (widthOf(text.left(cut), font, formatsWithin(formats, cut), direction) <= room) {
            fitting = middle + 1;
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return fitting == 0 ? 0 : boundaries[fitting - 1];
}

}  // namespace

QList<QTextLayout::FormatRange> formats(const QString& text, const std::vector<TextRange>& ranges,
                                        const QFont& highlightFont) {
    QList<QTextLayout::FormatRange> result;
    const auto length = static_cast<std::int64_t>(text.size());
    for (const TextRange& range : ranges) {
        if (range.location < 0 || range.length <= 0 || range.length > length - range.location) continue;
        QTextLayout::FormatRange format;
        format.start = static_cast<int>(range.location);
        format.length = static_cast<int>(range.length);
        format.format.setFont(highlightFont);
        format.format.setFontUnderline(true);
        result.append(format);
    }
    return result;
}

double width(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats) {
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    layOutLine(layout);
    return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

QString bidirectionalCut(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                         double available) {
    if (!hasRightToLeftCharacters(text)) return text;
    const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    if (widthOf(text, font, formats, direction) <= available) return text;
    const QString ellipsis(QChar(0x2026));
    const double room = available - QFontMetricsF(font).horizontalAdvance(ellipsis);
    if (room < 0) return {};
    return text.left(logicalCut(text, font, formats, direction, room)) + ellipsis;
}

void draw(QPainter& painter, const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
          QPointF origin, double available, bool alignRight) {
    QTextLayout full(text, font);
    full.setFormats(formats);
    layOutLine(full);
    if (full.lineCount() == 0) return;
    const QTextLine line = full.lineAt(0);
    const double natural = line.naturalTextWidth();
    if (natural <= available) {
        full.draw(&painter, alignRight ? QPointF(origin.x() + available - natural, origin.y()) : origin);
        return;
    }
    const QFontMetricsF metrics(font);
    const QString ellipsis(QChar(0x2026));
    const double room = available - metrics.horizontalAdvance(ellipsis);
    // Not even the ellipsis fits (a cell as narrow as the icon strip): nothing is drawn beyond the room.
    if (room < 0) return;
    if (hasRightToLeftCharacters(text)) {
        // The ellipsis ends the text in its own direction: at the left of a right-to-left title.
        const QString cutText = bidirectionalCut(text, font, formats, available);
        QTextLayout shown(cutText, font);
        layOutLine(shown, formatsWithin(formats, static_cast<int>(cutText.size()) - 1),
                   text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        if (shown.lineCount() == 0) return;
        const double shownWidth = shown.lineAt(0).naturalTextWidth();
        painter.save();
        painter.setClipRect(QRectF(origin.x(), origin.y(), available, metrics.height() * 2), Qt::IntersectClip);
        shown.draw(&painter, alignRight ? QPointF(origin.x() + available - shownWidth, origin.y()) : origin);
        painter.restore();
        return;
    }
    int cut = room > 0 ? line.xToCursor(room, QTextLine::CursorOnCharacter) : 0;
    cut = std::clamp(cut, 0, static_cast<int>(text.size()));
    while (cut > 0 && (!full.isValidCursorPosition(cut) || line.cursorToX(cut) > room)) --cut;
    const double cutX = cut > 0 ? line.cursorToX(cut) : 0;
    painter.save();
    painter.setClipRect(QRectF(origin.x(), origin.y(), std::max(0.0, cutX), metrics.height() * 2), Qt::IntersectClip);
    full.draw(&painter, origin);
    painter.restore();
    painter.save();
    painter.setFont(font);
    painter.drawText(QPointF(origin.x() + cutX, origin.y() + metrics.ascent()), ellipsis);
    painter.restore();
}

}  // namespace vindrel::HighlightedLine
