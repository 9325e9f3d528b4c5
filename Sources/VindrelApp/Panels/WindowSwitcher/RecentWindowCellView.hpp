#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QTextLayout>
#include <optional>
#include <string>
#include <vector>

#include "VindrelApp/Panels/Shared/WindowListItemCellView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/RecentWindowCellPresentation.hpp"

class QPainter;
class QPalette;

namespace vindrel {

// The cell of every switcher row, painted by the result table's delegate: the application name right-aligned
// in a column of one shared width, then the window part (icon and title) starting 6 points inside the
// column's right edge. In search mode the matched characters of both are semibold and underlined. The cell
// keeps what it shows as a value and does nothing when asked to show the same again.
class RecentWindowCellView {
public:
    using BackgroundStyle = WindowListItemCellView::BackgroundStyle;

    static constexpr int applicationLeadingInset = 12;
    static constexpr int windowCellOverlap = 6;

    RecentWindowCellView();

    // False when this content was already shown and nothing was done.
    bool configure(const WindowItem& item, const QIcon& icon, double applicationColumnWidth,
                   const std::optional<SearchMatchHighlights>& highlights);

    // The regular 12-pixel font of the application column.
    static QFont applicationFont();
    static QFont applicationHighlightFont();
    // The shared column width for these names, measured in applicationFont.
    static double applicationColumnWidth(const std::vector<std::string>& names);

    BackgroundStyle backgroundStyle() const { return backgroundStyle_; }
    void setBackgroundStyle(BackgroundStyle style);

    // The width the row gives the cell; decides whether the title's tooltip is needed.
    void setCellWidth(double width);
    double cellWidth() const { return cellWidth_; }

    const std::optional<RecentWindowCellPresentation>& presentation() const { return presentation_; }
    const WindowListItemCellView& windowCell() const { return windowCell_; }
    const QString& applicationText() const { return applicationText_; }
    const QString& applicationToolTip() const { return applicationToolTip_; }
    double columnWidth() const { return columnWidth_; }
    const QList<QTextLayout::FormatRange>& applicationFormats() const { return applicationFormats_; }
    bool applicationWasHighlighted() const { return applicationWasHighlighted_; }
    // How many times the application text was rebuilt with highlight formats (or to clear them).
    int applicationFormatRebuilds() const { return applicationFormatRebuilds_; }
    // The row is one element for assistive technology; the window part is hidden from it.
    const QString& accessibilityLabel() const { return accessibilityLabel_; }
    const QString& accessibilityHelp() const { return accessibilityHelp_; }

    // Where the window part lies within a row of this rectangle.
    QRect windowCellRect(const QRect& cellRect) const;
    void paint(QPainter& painter, const QRect& cellRect, const QPalette& palette) const;

private:
    void updateColors();

    WindowListItemCellView windowCell_;
    std::optional<RecentWindowCellPresentation> presentation_;
    bool applicationWasHighlighted_ = false;
    BackgroundStyle backgroundStyle_ = BackgroundStyle::normal;
    QString applicationText_;
    QString applicationToolTip_;
    double columnWidth_ = 0;
    double cellWidth_ = 0;
    QList<QTextLayout::FormatRange> applicationFormats_;
    int applicationFormatRebuilds_ = 0;
    QString accessibilityLabel_;
    QString accessibilityHelp_;
};

}  // namespace vindrel
