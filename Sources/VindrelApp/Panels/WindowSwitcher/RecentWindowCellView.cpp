/*
 * Turns one window item into the stored values a switcher row shows, and paints the row from them.
 * The configure method builds a presentation value, stops if it equals the stored one, and
 * otherwise refreshes the texts, the window part and the highlight formats. Painting reads those
 * values together with the font, palette and background style of the moment. Fonts and measured
 * name widths sit in function-local statics shared by all cells without a lock, so this belongs on
 * the GUI thread.
 */
#include "VindrelApp/Panels/WindowSwitcher/RecentWindowCellView.hpp"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <algorithm>
#include <unordered_map>

#include "VindrelApp/Support/HighlightedLine.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

namespace {

struct ApplicationFonts {
    bool made = false;
    QFont base;
    QFont regular;
    QFont highlight;
};

// Made again only when the application's font changes.
const ApplicationFonts& applicationFonts() {
    static ApplicationFonts fonts;
    const QFont application = QGuiApplication::font();
    // The flag covers the first call: a default-constructed base could already equal the
    // application font, and regular and highlight would then stay unset.
    if (!fonts.made || !(fonts.base == application)) {
        fonts.made = true;
        fonts.base = application;
        fonts.regular = PanelFonts::system(12, QFont::Normal);
        fonts.highlight = PanelFonts::system(12, QFont::DemiBold);
        fonts.highlight.setUnderline(true);
    }
    return fonts;
}

}  // namespace

RecentWindowCellView::RecentWindowCellView() : windowCell_(WindowListItemCellView::Style::sidebarWindow) {}

QFont RecentWindowCellView::applicationFont() { return applicationFonts().regular; }

QFont RecentWindowCellView::applicationHighlightFont() { return applicationFonts().highlight; }

namespace {

// Names already measured in the current application font. Application names recur (every window list
// change measures the whole set again), and shaping a name is the costly part. Bounded: cleared when full.
struct NameWidths {
    static constexpr std::size_t capacity = 8192;
    QFont font;
    std::unordered_map<std::string, double> widths;
};

}  // namespace

double RecentWindowCellView::applicationColumnWidth(const std::vector<std::string>& names) {
    static NameWidths cache;
    const QFont font = applicationFont();
    // Widths hold for one font only, so a changed font replaces the whole cache before any lookup.
    if (!(cache.font == font)) cache = NameWidths{font, {}};
    const QFontMetricsF metrics(font);
    return RecentWindowCellPresentation::applicationColumnWidth(names, [&metrics](const std::string& name) {
        if (auto found = cache.widths.find(name); found != cache.widths.end()) return found->second;
        // The name is reduced to one line before measuring, as configure does with the text it
        // paints; the raw name remains the key.
        const double width = metrics.horizontalAdvance(PlainText::singleLine(QString::fromStdString(name)));
        // With 8192 names stored, the next new name empties the map and is then stored alone. Its
        // width is already in a local, so the result is unaffected.
        if (cache.widths.size() >= NameWidths::capacity) cache.widths.clear();
        cache.widths.emplace(name, width);
        return width;
    });
}

bool RecentWindowCellView::configure(const WindowItem& item, const QIcon& icon, double applicationColumnWidth,
                                     const std::optional<SearchMatchHighlights>& highlights) {
    RecentWindowCellPresentation next =
        RecentWindowCellPresentation::make(item, icon.cacheKey(), applicationColumnWidth, highlights);
    // An empty optional never equals a value, so the first call always goes through.
    if (presentation_ == next) return false;
    presentation_ = std::move(next);
    // From here on the stored value must be read, because next has been moved from.
    const RecentWindowCellPresentation& shown = *presentation_;

    applicationText_ = PlainText::singleLine(PlainText::fromUtf8(shown.application));
    applicationToolTip_ = applicationText_;
    columnWidth_ = shown.width;

    windowCell_.titleHighlights = shown.titleRanges();
    windowCell_.icon = icon;
    windowCell_.setTitle(PlainText::fromUtf8(shown.title));
    windowCell_.detail.clear();
    // The title's room is what remains right of the column: a 400-wide cell with a 100-wide column
    // leaves 400 - (12 + 100 - 6) = 294. Before setCellWidth has run the cell width is 0, and the
    // clamp keeps the result from going negative.
    windowCell_.updateTitleToolTip(std::max(0.0, cellWidth_ - (applicationLeadingInset + columnWidth_ - windowCellOverlap)));
    windowCell_.accessibilityLabel = PlainText::fromUtf8(shown.windowAccessibilityLabel());
    windowCell_.accessibilityHelp = PlainText::fromUtf8(shown.accessibilityHelp());

    accessibilityLabel_ = PlainText::fromUtf8(shown.accessibilityLabel());
    accessibilityHelp_ = windowCell_.accessibilityHelp;
    // This comes after the presentation and the application text are stored, since the formats are
    // built from both.
    updateColors();
    return true;
}

void RecentWindowCellView::setBackgroundStyle(BackgroundStyle style) {
    // Colours are resolved at paint time, so only the window part needs to know; the highlight formats
    // carry no colour and stay as they are.
    backgroundStyle_ = style;
    windowCell_.backgroundStyle = style;
}

void RecentWindowCellView::setCellWidth(double width) {
    if (width == cellWidth_) return;
    // The width is kept even when nothing is shown yet, so that the first configure can use it for
    // the tooltip.
    cellWidth_ = width;
    if (presentation_) {
        windowCell_.updateTitleToolTip(
            std::max(0.0, cellWidth_ - (applicationLeadingInset + columnWidth_ - windowCellOverlap)));
    }
}

void RecentWindowCellView::updateColors() {
    windowCell_.backgroundStyle = backgroundStyle_;
    // The label's colour follows the background at paint time; only its highlight formats are kept here.
    static const std::vector<TextRange> none;
    const std::vector<TextRange>& ranges = presentation_ ? presentation_->applicationRanges() : none;
    // A row that was highlighted before must still pass with empty ranges, or its old formats
    // would stay on the new text. Only a row plain both before and now skips the rebuild.
    if (ranges.empty() && !applicationWasHighlighted_) return;
    applicationWasHighlighted_ = !ranges.empty();
    applicationFormats_ = HighlightedLine::formats(applicationText_, ranges, applicationHighlightFont());
    ++applicationFormatRebuilds_;
}

QRect RecentWindowCellView::windowCellRect(const QRect& cellRect) const {
    // The fraction of the column width is dropped: for a row starting at 0 and a column of 100.7,
    // left is 0 + 12 + 100 - 6 = 106. As QRect::right() is left + width - 1, the next line adds 1,
    // giving a 400-wide row 294 for the window part.
    const int left = cellRect.left() + applicationLeadingInset + static_cast<int>(columnWidth_) - windowCellOverlap;
    return {left, cellRect.top(), std::max(0, cellRect.right() + 1 - left), cellRect.height()};
}

void RecentWindowCellView::paint(QPainter& painter, const QRect& cellRect, const QPalette& palette) const {
    // An empty name or a zero column skips only the label; the window part below is painted
    // regardless.
    if (columnWidth_ > 0 && !applicationText_.isEmpty()) {
        const bool emphasized = backgroundStyle_ == BackgroundStyle::emphasized;
        const QFont font = applicationFont();
        const QFontMetricsF metrics(font);
        // Centres the line vertically: a row 30 high with a font 14 high starts the text 8 below
        // the row's top.
        const double top = cellRect.top() + (cellRect.height() - metrics.height()) / 2.0;
        painter.save();
        painter.setPen(emphasized ? PanelColors::alternateSelectedText(palette) : PanelColors::secondaryLabel(palette));
        HighlightedLine::draw(painter, applicationText_, font, applicationFormats_,
                              QPointF(cellRect.left() + applicationLeadingInset, top), columnWidth_, true);
        painter.restore();
    }
    windowCell_.paint(painter, windowCellRect(cellRect), palette);
}

}  // namespace vindrel
