#include <gtest/gtest.h>

#include <QtWidgets/QLabel>

#include "VindrelAppQtTests/QtTestSupport.hpp"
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
