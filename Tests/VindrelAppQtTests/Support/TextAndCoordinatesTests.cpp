/*
 * Checks the helpers that put foreign text on screen and the conversion between Qt's coordinates
 * and the bottom-left based screen space. The text tests go from cleaning a string, through labels
 * that limit their line count, to HighlightedLine, which cuts a title to a given room. The drawing
 * tests paint black on a white image and search for the outermost pixels that are not white, so
 * they measure what is really drawn.
 */
#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <algorithm>
#include <cmath>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelApp/Support/HighlightedLine.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/ScreenCoordinates.hpp"

using namespace vindrel;

TEST(PlainTextTests, SingleLinesKeepTheirLengthSoHighlightsStayValid) {
    // Nine characters go in and nine come out: the line feed, the tab, the carriage return, the
    // control character and the line separator each become one space. Positions computed on the
    // original text therefore still fit the line.
    const QString text = QStringLiteral("a\nb\tc\r\x01\u2028d");
    const QString line = PlainText::singleLine(text);
    EXPECT_EQ(line.size(), text.size());
    EXPECT_EQ(line, QStringLiteral("a b c   d"));
}

TEST(PlainTextTests, HostileTextIsShownLiterally) {
    const QString hostile = QString::fromUtf8(qt_test_support::hostileText());
    QLabel label;
    PlainText::setLabelText(label, hostile);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    const QString rich = PlainText::forRichTextWidget(hostile);
    EXPECT_FALSE(rich.contains(QStringLiteral("<a "))) << rich.toStdString();
    EXPECT_FALSE(rich.contains(QStringLiteral("<img"))) << rich.toStdString();
    // The markup survives as visible characters: the angle brackets are escaped, while the quotes
    // stay as they are.
    EXPECT_TRUE(rich.contains(QStringLiteral("&lt;a href=\"file:///etc/passwd\"&gt;"))) << rich.toStdString();
    EXPECT_TRUE(PlainText::forRichTextWidget(QString()).isEmpty());
    // A button takes a single ampersand as the mark of a shortcut letter, so a literal one has to
    // be doubled.
    EXPECT_EQ(PlainText::forButton(QStringLiteral("Quit R&D")), QStringLiteral("Quit R&&D"));
}

TEST(PanelTextLabelTests, OneLineLabelsCutAtTheTailAndWrappingLabelsStopAtTheirLineCount) {
    // The constructor's argument is the largest number of lines the label may show.
    PanelTextLabel single(1);
    single.setText(QStringLiteral("first line\nsecond line that is long enough to be cut somewhere"));
    EXPECT_EQ(single.visibleLines(120).size(), 1);
    EXPECT_TRUE(single.isTruncated(120));
    EXPECT_TRUE(single.visibleLines(120).front().endsWith(QChar(0x2026)));
    // With enough width nothing counts as cut, although the text holds a line break: the break
    // alone does not make a one-line label truncated.
    EXPECT_FALSE(single.isTruncated(2000));

    PanelTextLabel wrapping(3);
    wrapping.setText(QString(QStringLiteral("word ")).repeated(80));
    EXPECT_EQ(wrapping.visibleLines(200).size(), 3);
    EXPECT_TRUE(wrapping.isTruncated(200));
    PanelTextLabel shortText(3);
    shortText.setText(QStringLiteral("short"));
    EXPECT_EQ(shortText.visibleLines(200).size(), 1);
    // The height follows the lines the text fills, one against three here, and not the limit of
    // three that both labels share.
    EXPECT_LT(shortText.heightForWidth(200), wrapping.heightForWidth(200));
}

TEST(ScreenCoordinatesTests, ConvertsAboutThePrimaryScreensBottomLeft) {
    // A primary screen that does not start at the desktop's origin.
    const ScreenCoordinates coordinates(QRectF(100, 50, 1280, 800));
    // The bottom left of the primary screen is (100, 850) in Qt's coordinates and becomes the
    // origin, with y growing upwards. The frame's bottom edge is at 50 + 100 = 150, so x is 100 -
    // 100 = 0 and y is 850 - 150 = 700.
    const WindowFrame frame = coordinates.toScreenSpace(QRectF(100, 50, 200, 100));
    EXPECT_EQ(frame, (WindowFrame{0, 700, 200, 100}));
    EXPECT_EQ(coordinates.toQt(frame), QRectF(100, 50, 200, 100));
    EXPECT_EQ(coordinates.toScreenSpace(QPointF(100, 850)), QPointF(0, 0));
    // A point has no height to subtract: x is 1380 + 100 = 1480 and y is 850 - 800 = 50.
    EXPECT_EQ(coordinates.toQt(QPointF(1380, 800)), QPointF(1480, 50));
    // A screen above the primary has y beyond the primary's height.
    EXPECT_EQ(coordinates.toScreenSpace(QRectF(100, -718, 1024, 768)).y, 800);
}

// A line is drawn only inside its room: whole, cut with an ellipsis, or not at all when not even the ellipsis
// fits (a title in a cell as narrow as the icon strip).
TEST(HighlightedLineTests, NothingIsDrawnBeyondTheRoom) {
    const QFont font;
    const QString title = QStringLiteral("notes-12.txt");
    const double ellipsis = QFontMetricsF(font).horizontalAdvance(QChar(0x2026));
    // The rooms are one far wider than the title, one with space for the ellipsis and a little
    // more, one a pixel too narrow for the ellipsis, and none at all.
    for (const double room : {1000.0, ellipsis + 20, ellipsis - 1, 0.0}) {
        QImage image(200, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            // The painter has a block of its own so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            painter.setPen(Qt::black);
            HighlightedLine::draw(painter, title, font, {}, QPointF(10, 5), room);
        }
        int rightmost = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != QColor(Qt::white).rgba()) rightmost = std::max(rightmost, x);
        EXPECT_LE(rightmost, 10 + static_cast<int>(std::ceil(room))) << "room " << room;
        // An empty picture leaves rightmost at -1 and would pass the check above, so where the
        // ellipsis fits something must also have been drawn.
        if (room >= ellipsis) {
            EXPECT_GE(rightmost, 10) << "room " << room;
        }
    }
}

// A title with right-to-left text is cut in its logical order, so its start stays on screen (at the right end of a
// right-to-left title, the ellipsis at its left) instead of a bare ellipsis.
TEST(HighlightedLineTests, RightToLeftTitlesKeepTheirStartWhenCut) {
    const QFont font;
    const QString ellipsis(QChar(0x2026));
    const double ellipsisWidth = QFontMetricsF(font).horizontalAdvance(ellipsis);
    struct Case {
        const char* name;
        QString title;
    };
    const Case cases[] = {
        {"Arabic", QStringLiteral("مرحبا بالعالم - تقرير المبيعات السنوي للشركة.pdf")},
        {"Hebrew", QStringLiteral("שלום עולם - דוח מכירות שנתי של החברה")},
        {"Arabic then Latin", QStringLiteral("ملاحظات الاجتماع - Meeting notes 2026 - Writer")},
        {"Latin then Hebrew", QStringLiteral("Inbox - תיבת הדואר הנכנס של המשרד - Mail")},
    };
    for (const Case& testCase : cases) {
        const QString& title = testCase.title;
        const double natural = HighlightedLine::width(title, font, {});
        for (const double available : {40.0, 90.0, 150.0, 200.0}) {
            SCOPED_TRACE(std::string(testCase.name) + " at " + std::to_string(static_cast<int>(available)));
            // The cut is only worth checking when the whole title does not fit.
            ASSERT_GT(natural, available);
            const QString shown = HighlightedLine::bidirectionalCut(title, font, {}, available);
            ASSERT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
            // Without the ellipsis, the rest must be a prefix of the title in logical order,
            // whichever side of the screen it appears on.
            const QString kept = shown.chopped(1);
            EXPECT_TRUE(title.startsWith(kept)) << shown.toStdString();
            EXPECT_GE(kept.size(), available >= 90 ? 6 : 1) << shown.toStdString();
            // The half pixel allows for rounding in the font's measurements.
            EXPECT_LE(HighlightedLine::width(shown, font, {}), available + 0.5) << shown.toStdString();

            // More than the ellipsis is drawn, all of it inside the room.
            QImage image(400, 40, QImage::Format_ARGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.setPen(Qt::black);
                HighlightedLine::draw(painter, title, font, {}, QPointF(10, 5), available);
            }
            // Both start beyond the opposite edge, so the first drawn pixel sets both. If nothing
            // is drawn the difference is -1 - 400 = -401, which fails the last check.
            int leftmost = image.width();
            int rightmost = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != QColor(Qt::white).rgba()) {
                        leftmost = std::min(leftmost, x);
                        rightmost = std::max(rightmost, x);
                    }
            EXPECT_GE(leftmost, 10);
            EXPECT_LE(rightmost, 10 + static_cast<int>(std::ceil(available)));
            EXPECT_GT(rightmost - leftmost, ellipsisWidth + 10);
        }
    }
}
