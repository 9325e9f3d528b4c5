#include "VindrelApp/Support/HighlightedLine.hpp"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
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
