/*
 * Lays out and paints one window row from values its owner sets: icon, title with match ranges,
 * detail and background style. Title measuring and painting share the same fonts and format
 * ranges, so the tooltip test works on the text as it is drawn. The fonts are cached for all rows.
 * The tooltip is stored state: painting does not refresh it, so updateTitleToolTip() has to run
 * again after the title, its highlights or the cell width change.
 */
#include "VindrelApp/Panels/Shared/WindowListItemCellView.hpp"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <algorithm>

#include "VindrelApp/Support/HighlightedLine.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

WindowListItemCellView::WindowListItemCellView(Style style) : style_(style) {}

// Stored already reduced to one line; the ranges in titleHighlights are applied to this text.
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
    // The flag covers the first call, when the default-made base font could already equal the
    // application's and the others would stay unset.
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
    return HighlightedLine::formats(title_, titleHighlights, highlightFont());
}

// Measured with the highlight formats because semibold matches can be wider than the same text in
// the normal weight.
double WindowListItemCellView::measuredTitleWidth() const { return HighlightedLine::width(title_, titleFont(), titleFormats()); }

void WindowListItemCellView::updateTitleToolTip(double cellWidth) {
    // The title's room: the cell less the icon and insets (never below 0); the label is never wider.
    const double available = std::max(0.0, cellWidth - reservedWidth);
    // Half a pixel of overrun is tolerated: a cell 250 wide leaves 250 - 50 = 200, so a title of
    // 200.4 gets no tooltip and one of 200.6 does.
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

    // 12 + 20 + 6 = 38 from the cell's left edge, even without an icon, so the titles of all rows
    // line up.
    const double textLeft = cellRect.left() + leadingInset + iconSide + iconTextGap;
    const double available = std::max(0.0, static_cast<double>(cellRect.width() - reservedWidth));
    const QFontMetricsF titleMetrics(titleFont());
    const QFontMetricsF detailMetrics(detailFont());
    // An empty detail adds no height, which centres the title alone in the row.
    const double stackHeight = titleMetrics.height() + (detail.isEmpty() ? 0 : detailMetrics.height());
    const double top = centreY - stackHeight / 2.0;

    // The pen and font set below must not carry over to whatever the caller paints next.
    painter.save();
    painter.setPen(titleColor);
    HighlightedLine::draw(painter, title_, titleFont(), titleFormats(), QPointF(textLeft, top), available);
    if (!detail.isEmpty()) {
        painter.setFont(detailFont());
        painter.setPen(detailColor);
        const QString detailLine =
            detailMetrics.elidedText(PlainText::singleLine(detail), Qt::ElideRight, available);
        // drawText takes the baseline, hence the ascent added to the detail line's top.
        painter.drawText(QPointF(textLeft, top + titleMetrics.height() + detailMetrics.ascent()), detailLine);
    }
    painter.restore();
}

}  // namespace vindrel
