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
    EXPECT_TRUE(rich.contains(QStringLiteral("&lt;a href=\"file:///etc/passwd\"&gt;"))) << rich.toStdString();
    EXPECT_TRUE(PlainText::forRichTextWidget(QString()).isEmpty());
    EXPECT_EQ(PlainText::forButton(QStringLiteral("Quit R&D")), QStringLiteral("Quit R&&D"));
}

TEST(PanelTextLabelTests, OneLineLabelsCutAtTheTailAndWrappingLabelsStopAtTheirLineCount) {
    PanelTextLabel single(1);
    single.setText(QStringLiteral("first line\nsecond line that is long enough to be cut somewhere"));
    EXPECT_EQ(single.visibleLines(120).size(), 1);
    EXPECT_TRUE(single.isTruncated(120));
    EXPECT_TRUE(single.visibleLines(120).front().endsWith(QChar(0x2026)));
    EXPECT_FALSE(single.isTruncated(2000));

    PanelTextLabel wrapping(3);
    wrapping.setText(QString(QStringLiteral("word ")).repeated(80));
    EXPECT_EQ(wrapping.visibleLines(200).size(), 3);
    EXPECT_TRUE(wrapping.isTruncated(200));
    PanelTextLabel shortText(3);
    shortText.setText(QStringLiteral("short"));
    EXPECT_EQ(shortText.visibleLines(200).size(), 1);
    EXPECT_LT(shortText.heightForWidth(200), wrapping.heightForWidth(200));
}

TEST(ScreenCoordinatesTests, ConvertsAboutThePrimaryScreensBottomLeft) {
    // A primary screen that does not start at the desktop's origin.
    const ScreenCoordinates coordinates(QRectF(100, 50, 1280, 800));
    const WindowFrame frame = coordinates.toScreenSpace(QRectF(100, 50, 200, 100));
    EXPECT_EQ(frame, (WindowFrame{0, 700, 200, 100}));
    EXPECT_EQ(coordinates.toQt(frame), QRectF(100, 50, 200, 100));
    EXPECT_EQ(coordinates.toScreenSpace(QPointF(100, 850)), QPointF(0, 0));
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
    for (const double room : {1000.0, ellipsis + 20, ellipsis - 1, 0.0}) {
        QImage image(200, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setPen(Qt::black);
            HighlightedLine::draw(painter, title, font, {}, QPointF(10, 5), room);
        }
        int rightmost = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != QColor(Qt::white).rgba()) rightmost = std::max(rightmost, x);
        EXPECT_LE(rightmost, 10 + static_cast<int>(std::ceil(room))) << "room " << room;
        if (room >= ellipsis) {
            EXPECT_GE(rightmost, 10) << "room " << room;
        }
    }
}
