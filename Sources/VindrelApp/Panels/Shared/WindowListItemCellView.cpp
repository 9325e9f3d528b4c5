#include "VindrelApp/Panels/Shared/WindowListItemCellView.hpp"

#include <QtGui/QFontMetricsF>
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

QFont WindowListItemCellView::titleFont() { return PanelFonts::system(13, QFont::Normal); }

QFont WindowListItemCellView::highlightFont() {
    QFont font = PanelFonts::system(13, QFont::DemiBold);
    font.setUnderline(true);
    return font;
}

QFont WindowListItemCellView::detailFont() { return PanelFonts::system(9, QFont::Normal); }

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

    // The title, cut at the tail with the highlights that still show.
    QString shown = title_;
    QList<QTextLayout::FormatRange> formats = titleFormats();
    if (lineWidth(shown, titleFont(), formats) > available) {
        const QString ellipsis(QChar(0x2026));
        const double ellipsisWidth = titleMetrics.horizontalAdvance(ellipsis);
        QTextLayout probe(title_, titleFont());
        int cut = static_cast<int>(titleMetrics.elidedText(title_, Qt::ElideRight, available).size()) - 1;
        cut = std::clamp(cut, 0, static_cast<int>(title_.size()));
        while (cut > 0 && (!probe.isValidCursorPosition(cut) ||
                           lineWidth(title_.left(cut), titleFont(), formats) + ellipsisWidth > available)) {
            --cut;
        }
        shown = title_.left(cut) + ellipsis;
        QList<QTextLayout::FormatRange> kept;
        for (QTextLayout::FormatRange format : formats) {
            if (format.start >= cut) continue;
            format.length = std::min(format.length, cut - format.start);
            kept.append(format);
        }
        formats = kept;
    }
    QTextLayout titleLayout(shown, titleFont());
    titleLayout.setFormats(formats);
    layOutLine(titleLayout);
    painter.save();
    painter.setPen(titleColor);
    painter.setClipRect(QRectF(textLeft, cellRect.top(), available, cellRect.height()));
    titleLayout.draw(&painter, QPointF(textLeft, top));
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
