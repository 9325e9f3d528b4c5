#include "VindrelApp/Panels/Shared/WindowListItemCellView.hpp"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <algorithm>

#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

namespace {

// One line of `text` with `formats`, laid out without a width limit.
void layOutLine(QTextLayout& layout) {
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setNumColumns(static_cast<int>(layout.text().size()));
    layout.endLayout();
}

double lineWidth(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats) {
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    layOutLine(layout);
    return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

}  // namespace

WindowListItemCellView::WindowListItemCellView(Style style) : style_(style) {}

void WindowListItemCellView::setTitle(const QString& title) { title_ = PlainText::singleLine(title); }

namespace {

// The three fonts, made again only when the application's font changes (rows are painted often).
struct CellFonts {
    bool made = false;
    QFont base;
    QFont title;
    QFont highlight;
    QFont detail;
};

const CellFonts& cellFonts() {
    static CellFonts fonts;
    const QFont application = QGuiApplication::font();
    if (!fonts.made || !(fonts.base == application)) {
        fonts.made = true;
        fonts.base = application;
        fonts.title = PanelFonts::system(13, QFont::Normal);
        fonts.highlight = PanelFonts::system(13, QFont::DemiBold);
        fonts.highlight.setUnderline(true);
        fonts.detail = PanelFonts::system(9, QFont::Normal);
    }
    return fonts;
}

}  // namespace

QFont WindowListItemCellView::titleFont() { return cellFonts().title; }

QFont WindowListItemCellView::highlightFont() { return cellFonts().highlight; }

QFont WindowListItemCellView::detailFont() { return cellFonts().detail; }

QList<QTextLayout::FormatRange> WindowListItemCellView::titleFormats() const {
    QList<QTextLayout::FormatRange> formats;
    const auto length = static_cast<std::int64_t>(title_.size());
    for (const TextRange& range : titleHighlights) {
        if (range.location < 0 || range.length <= 0 || range.length > length - range.location) continue;
        QTextLayout::FormatRange format;
        format.start = static_cast<int>(range.location);
        format.length = static_cast<int>(range.length);
        format.format.setFont(highlightFont());
        format.format.setFontUnderline(true);
        formats.append(format);
    }
    return formats;
}

double WindowListItemCellView::measuredTitleWidth() const { return lineWidth(title_, titleFont(), titleFormats()); }

void WindowListItemCellView::updateTitleToolTip(double cellWidth) {
    // The title's room: the cell less the icon and insets (never below 0); the label is never wider.
    const double available = std::max(0.0, cellWidth - reservedWidth);
    const bool truncated = !title_.isEmpty() && measuredTitleWidth() > 0.5 + available;
    std::optional<QString> wanted = truncated ? std::optional<QString>(title_) : std::nullopt;
    if (wanted != toolTip_) toolTip_ = std::move(wanted);
}

void WindowListItemCellView::paint(QPainter& painter, const QRect& cellRect, const QPalette& palette) const {
    const bool emphasized = backgroundStyle == BackgroundStyle::emphasized;
    const QColor titleColor = emphasized ? PanelColors::alternateSelectedText(palette) : PanelColors::label(palette);
    const QColor detailColor =
        emphasized ? PanelColors::alternateSelectedText(palette) : PanelColors::secondaryLabel(palette);

    const int centreY = cellRect.top() + cellRect.height() / 2;
    if (!icon.isNull()) {
        icon.paint(&painter, QRect(cellRect.left() + leadingInset, centreY - iconSide / 2, iconSide, iconSide));
    }

    const double textLeft = cellRect.left() + leadingInset + iconSide + iconTextGap;
    const double available = std::max(0.0, static_cast<double>(cellRect.width() - reservedWidth));
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF detailMetrics(detailFont());
    const double stackHeight = titleMetrics.height() + (detail.isEmpty() ? 0 : detailMetrics.height());
    const double top = centreY - stackHeight / 2.0;

    // The title, laid out once; when it is too wide it is drawn up to the last whole character that leaves room
    // for an ellipsis (highlights included), and the ellipsis after it.
    QTextLayout full(title_, titleFont());
    full.setFormats(titleFormats());
    layOutLine(full);
    painter.save();
    painter.setPen(titleColor);
    if (full.lineCount() > 0 && full.lineAt(0).naturalTextWidth() > available) {
        const QTextLine line = full.lineAt(0);
        const QString ellipsis(QChar(0x2026));
        const double room = available - titleMetrics.horizontalAdvance(ellipsis);
        int cut = room > 0 ? line.xToCursor(room, QTextLine::CursorOnCharacter) : 0;
        cut = std::clamp(cut, 0, static_cast<int>(title_.size()));
        while (cut > 0 && (!full.isValidCursorPosition(cut) || line.cursorToX(cut) > room)) --cut;
        const double cutX = cut > 0 ? line.cursorToX(cut) : 0;
        painter.save();
        painter.setClipRect(QRectF(textLeft, cellRect.top(), cutX, cellRect.height()), Qt::IntersectClip);
        full.draw(&painter, QPointF(textLeft, top));
        painter.restore();
        painter.setFont(titleFont());
        painter.drawText(QPointF(textLeft + cutX, top + titleMetrics.ascent()), ellipsis);
    } else {
        full.draw(&painter, QPointF(textLeft, top));
    }
    if (!detail.isEmpty()) {
        painter.setFont(detailFont());
        painter.setPen(detailColor);
        const QString detailLine =
            detailMetrics.elidedText(PlainText::singleLine(detail), Qt::ElideRight, available);
        painter.drawText(QPointF(textLeft, top + titleMetrics.height() + detailMetrics.ascent()), detailLine);
    }
    painter.restore();
}

}  // namespace vindrel
