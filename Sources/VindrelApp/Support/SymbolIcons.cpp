/*
 * Turns a symbol name into a square pixmap in one tint. pixmap asks themeName for the desktop
 * theme's icon name and, if the theme has that icon, paints it and recolours it through its alpha.
 * Otherwise drawFallback draws the symbol on a 24 by 24 grid, which pixmap has scaled to the pixel
 * size beforehand.
 */
#include "VindrelApp/Support/SymbolIcons.hpp"

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <array>
#include <cmath>
#include <utility>

namespace vindrel::SymbolIcons {

namespace {

// The array size must match the entries: a larger one would leave empty pairs at the end, and an
// empty symbol name would match those. Every symbol here also has a branch in drawFallback, for
// themes without the icon.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> themeNames{{
    {"magnifyingglass", "edit-find"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"lock.shield", "security-high"},
    {"macwindow", "window-new"},
    {"rectangle.on.rectangle", "window-duplicate"},
    {"clock.arrow.circlepath", "document-open-recent"},
    {"info.circle.fill", "dialog-information"},
    {"window", "window-new"},
    {"plus", "list-add"},
    {"minus", "list-remove"},
    {"app", "application-x-executable"},
    {"checkmark.circle.fill", "emblem-ok"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"slider.horizontal.3", "preferences-system"},
    {"keyboard", "input-keyboard"},
    {"sidebar.left", "view-split-left-right"},
    {"list.bullet.rectangle", "view-list-details"},
}};

// A triangle standing on its base, from its apex at the top centre down to `bottom`, `halfWidth` either side.
QPainterPath warningTriangle(double top, double bottom, double halfWidth) {
    // The apex sits at x 12, the middle of the grid. A top of 2.5, bottom of 20.5 and half width
    // of 10 put the base corners at (22, 20.5) and (2, 20.5).
    QPainterPath triangle;
    triangle.moveTo(12, top);
    triangle.lineTo(12 + halfWidth, bottom);
    triangle.lineTo(12 - halfWidth, bottom);
    triangle.closeSubpath();
    return triangle;
}

// Our own drawings, on a 24 by 24 grid.
void drawFallback(QPainter& painter, std::string_view symbol, const QColor& tint) {
    // Branches start with this pen and no fill, and replace them where they need to. The round cap
    // makes drawPoint leave a round dot as wide as the pen.
    QPen pen(tint, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (symbol == "magnifyingglass") {
        painter.drawEllipse(QRectF(3, 3, 13, 13));
        painter.drawLine(QPointF(14, 14), QPointF(21, 21));
    } else if (symbol == "exclamationmark.triangle") {
        painter.drawPath(warningTriangle(2.5, 20.5, 10));
        painter.drawLine(QPointF(12, 9), QPointF(12, 14));
        painter.drawPoint(QPointF(12, 17.5));
    } else if (symbol == "lock.shield") {
        QPainterPath shield;
        shield.moveTo(12, 2);
        shield.lineTo(20, 5);
        shield.cubicTo(20, 13, 17, 19, 12, 22);
        shield.cubicTo(7, 19, 4, 13, 4, 5);
        shield.closeSubpath();
        painter.drawPath(shield);
        painter.setPen(QPen(tint, 1.6));
        painter.drawRect(QRectF(9, 11, 6, 5));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so
        // this is the upper half of the ellipse: the shackle above the lock's body.
        painter.drawArc(QRectF(9.8, 7.5, 4.4, 6), 0, 180 * 16);
    } else if (symbol == "rectangle.on.rectangle") {
        painter.drawRoundedRect(QRectF(7, 3, 14, 11), 2, 2);
        painter.drawRoundedRect(QRectF(3, 9, 14, 11), 2, 2);
    } else if (symbol == "clock.arrow.circlepath") {
        // Starting at 30 degrees and sweeping 300 leaves a gap of 60 degrees centred on three
        // o'clock.
        painter.drawArc(QRectF(3, 3, 18, 18), 30 * 16, 300 * 16);
        painter.drawLine(QPointF(12, 7), QPointF(12, 12));
        painter.drawLine(QPointF(12, 12), QPointF(15.5, 14));
    } else if (symbol == "info.circle.fill") {
        painter.setBrush(tint);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(1, 1, 22, 22));
        // Clear mode erases to transparent wherever the pen covers, so the pen's black never
        // shows. The mode stays set on return, so anything drawn later with this painter would
        // erase too.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, 2.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(12, 11), QPointF(12, 17.5));
        painter.drawPoint(QPointF(12, 6.8));
    } else if (symbol == "plus" || symbol == "minus") {
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        if (symbol == "plus") painter.drawLine(QPointF(12, 5), QPointF(12, 19));
    } else if (symbol == "app") {
        painter.drawRoundedRect(QRectF(3, 3, 18, 18), 4.5, 4.5);
        painter.drawRoundedRect(QRectF(8, 8, 8, 8), 1.5, 1.5);
    } else if (symbol == "checkmark.circle.fill" || symbol == "exclamationmark.triangle.fill") {
        painter.setBrush(tint);
        painter.setPen(Qt::NoPen);
        if (symbol == "checkmark.circle.fill") {
            painter.drawEllipse(QRectF(1, 1, 22, 22));
        } else {
            painter.drawPath(warningTriangle(1.5, 21.5, 11));
        }
        // The mark is cut out of the filled shape.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (symbol == "checkmark.circle.fill") {
            painter.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
        } else {
            painter.drawLine(QPointF(12, 8.5), QPointF(12, 14));
            painter.drawPoint(QPointF(12, 18));
        }
    } else if (symbol == "slider.horizontal.3") {
        // Each pair is a track's y and its knob's x: the first draws a line at y 6 with a filled
        // knob at x 15.
        for (const auto& [y, knob] : {std::pair{6.0, 15.0}, std::pair{12.0, 8.0}, std::pair{18.0, 13.0}}) {
            painter.drawLine(QPointF(3, y), QPointF(21, y));
            painter.setBrush(tint);
            painter.drawEllipse(QPointF(knob, y), 2.2, 2.2);
            painter.setBrush(Qt::NoBrush);
        }
    } else if (symbol == "keyboard") {
        painter.drawRoundedRect(QRectF(2, 6, 20, 13), 2.5, 2.5);
        painter.setPen(QPen(tint, 1.8, Qt::SolidLine, Qt::RoundCap));
        for (double x : {6.0, 9.5, 13.0, 16.5}) painter.drawPoint(QPointF(x, 10));
        // The second row of keys is shifted by 1.5 units to look staggered.
        for (double x : {7.5, 11.0, 14.5}) painter.drawPoint(QPointF(x, 13));
        painter.drawLine(QPointF(8, 16), QPointF(16, 16));
    } else if (symbol == "sidebar.left") {
        painter.drawRoundedRect(QRectF(2.5, 4, 19, 16), 2.5, 2.5);
        painter.drawLine(QPointF(9, 4), QPointF(9, 20));
        painter.setPen(QPen(tint, 1.5, Qt::SolidLine, Qt::RoundCap));
        // The short lines end at x 7, inside the pane left of the divider at x 9.
        for (double y : {8.0, 11.0, 14.0}) painter.drawLine(QPointF(4.5, y), QPointF(7, y));
    } else if (symbol == "list.bullet.rectangle") {
        painter.drawRoundedRect(QRectF(2.5, 3.5, 19, 17), 2.5, 2.5);
        painter.setPen(QPen(tint, 1.6, Qt::SolidLine, Qt::RoundCap));
        for (double y : {8.5, 12.0, 15.5}) {
            painter.drawPoint(QPointF(6.5, y));
            painter.drawLine(QPointF(9.5, y), QPointF(17.5, y));
        }
    } else if (symbol == "macwindow" || symbol == "window") {
        painter.drawRoundedRect(QRectF(2.5, 4, 19, 16), 2.5, 2.5);
        painter.drawLine(QPointF(2.5, 8.5), QPointF(21.5, 8.5));
    } else {
        painter.drawRoundedRect(QRectF(3, 3, 18, 18), 4, 4);
    }
}

}  // namespace

QString themeName(std::string_view symbolName) {
    for (const auto& [symbol, name] : themeNames) {
        if (symbol == symbolName) return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    // The empty name makes pixmap skip the theme lookup and go straight to the drawing.
    return {};
}

QPixmap pixmap(std::string_view symbolName, int side, const QColor& tint, double devicePixelRatio) {
    // A side of 15 at ratio 1.25 is 18.75, rounded to 19 pixels. The minimum of 1 keeps the pixmap
    // from being null, which a painter could not draw on.
    const int pixels = std::max(1, static_cast<int>(std::lround(side * devicePixelRatio)));
    QPixmap result(pixels, pixels);
    // A new pixmap's content is undefined, and both the recolouring and the cut-out marks rely on
    // a transparent background.
    result.fill(Qt::transparent);
    const QString name = themeName(symbolName);
    const QIcon themed = name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!themed.isNull()) {
        themed.paint(&painter, QRect(0, 0, pixels, pixels));
        // One colour for every symbol, whatever colours the theme drew.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // SourceIn keeps the alpha already painted and replaces its colour, so soft edges survive
        // while empty areas stay empty.
        painter.fillRect(QRect(0, 0, pixels, pixels), tint);
    } else {
        // For 27 pixels the factor is 1.125, so grid coordinate 24 lands on the far edge.
        painter.scale(pixels / 24.0, pixels / 24.0);
        drawFallback(painter, symbolName, tint);
    }
    painter.end();
    // The ratio is set after painting because the code above works in device pixels; set earlier,
    // it would make the painter scale a second time.
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

}  // namespace vindrel::SymbolIcons
