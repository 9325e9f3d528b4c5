#pragma once

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>
#include <vector>

#include "VindrelCore/Support/TextRange.hpp"

class QPainter;

// One line of list text whose search matches are drawn in a heavier, underlined font, cut at the tail with an
// ellipsis when it does not fit. Shared by every list cell that marks matches.
namespace vindrel::HighlightedLine {

// A format per range that lies within the text (UTF-16 ranges, empty ones skipped).
QList<QTextLayout::FormatRange> formats(const QString& text, const std::vector<TextRange>& ranges,
                                        const QFont& highlightFont);

// The line's width without a limit.
double width(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats);

// The line as drawn within `available` points when it holds right-to-left characters: whole, or cut after the
// last whole character (in logical order) that leaves room for an ellipsis, then the ellipsis, so the title's start
// stays visible in either direction; empty when not even the ellipsis fits. Other text is returned whole: `draw`
// cuts it at the right edge.
QString bidirectionalCut(const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
                         double available);

// Draws the line with its top-left at `origin` within `available` points: when too wide, up to the last whole
// character that leaves room for an ellipsis, then the ellipsis. Right-aligned lines end at origin.x + available.
void draw(QPainter& painter, const QString& text, const QFont& font, const QList<QTextLayout::FormatRange>& formats,
          QPointF origin, double available, bool alignRight = false);

}  // namespace vindrel::HighlightedLine
