#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QTextLayout>
#include <optional>
#include <vector>

#include "VindrelCore/Support/TextRange.hpp"

class QPainter;
class QPalette;

namespace vindrel {

// The window part of a list row, painted by the list's item delegate: the application icon, a one-line title
// whose search matches are semibold and underlined, and a small detail line. Colours follow the row's
// background (emphasized rows use the selected-text colour); the title's tooltip exists only while the title
// is cut.
class WindowListItemCellView {
public:
    enum class Style { sidebarWindow };
    enum class BackgroundStyle { normal, emphasized };

    static constexpr int iconSide = 20;
    static constexpr int leadingInset = 12;
    static constexpr int iconTextGap = 6;
    static constexpr int trailingInset = 12;
    // Everything in a row's width that is not title: 12 + 20 + 6 + 12.
    static constexpr int reservedWidth = leadingInset + iconSide + iconTextGap + trailingInset;

    explicit WindowListItemCellView(Style style = Style::sidebarWindow);

    Style style() const { return style_; }
    QIcon icon;
    // Plain texts; shown on one line each.
    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    QString detail;
    // UTF-16 ranges of the title drawn as matches; a range that does not lie within the title is ignored.
    std::vector<TextRange> titleHighlights;
    BackgroundStyle backgroundStyle = BackgroundStyle::normal;
    // Read by the list's accessibility: the cell is one element.
    QString accessibilityLabel;
    QString accessibilityHelp;

    static QFont titleFont();
    static QFont highlightFont();
    static QFont detailFont();

    // The title's format ranges for the current highlights.
    QList<QTextLayout::FormatRange> titleFormats() const;
    // The title's width with its highlights, on one line.
    double measuredTitleWidth() const;
    // Recomputes the tooltip for a cell of this width.
    void updateTitleToolTip(double cellWidth);
    const std::optional<QString>& toolTip() const { return toolTip_; }

    void paint(QPainter& painter, const QRect& cellRect, const QPalette& palette) const;

private:
    Style style_;
    QString title_;
    std::optional<QString> toolTip_;
};

}  // namespace vindrel
