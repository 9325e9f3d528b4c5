/*
 * Renders list rows and cells into off-screen images and checks pixels, geometry and title state,
 * so no window is needed. Painting goes onto white with a palette of distinct colours, which lets
 * a single pixel or a count of pixels tell which fill or text colour was used. The row tests
 * follow selection, hover and callbacks; the cell tests follow highlights, tooltips and text
 * colour.
 */
#include <gtest/gtest.h>

#include <QtGui/QPainter>

#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelApp/Panels/Shared/WindowListItemCellView.hpp"
#include "VindrelApp/Panels/Shared/WindowListRowView.hpp"

using namespace vindrel;

namespace {

// The row painted over white, read back at a point inside the inset background and at one outside it.
struct RowPixels {
    QColor inside;
    QColor outside;
};

RowPixels paintRow(WindowListRowView& row) {
    QImage image(200, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    row.draw(painter, QRectF(0, 0, 200, 30), qt_test_support::distinctPalette());
    // Ends painting before the pixels are read, as the painter is active on the image until then.
    painter.end();
    // x = 100 lies in the middle of the row; x = 3 lies left of the background, which begins at 6.
    return {QColor(image.pixel(100, 15)), QColor(image.pixel(3, 15))};
}

}  // namespace

TEST(WindowListRowViewTests, FillsByRendering) {
    const QColor white(255, 255, 255);
    // Blue at 0.12 over white; black at 0.055 over white.
    const QColor faintAccent(225, 225, 255);
    // 255 * (1 - 0.055) is 240.98, so 241 in each channel. For the accent, red and green are 255 *
    // 0.88 = 224.4.
    const QColor hoverTint(241, 241, 241);
    // Blending may round either way, so each channel may be off by one: 224 passes for the
    // expected 225.
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 && std::abs(a.blue() - b.blue()) <= 1;
    };

    WindowListRowView plain;
    EXPECT_EQ(paintRow(plain).inside, white) << "an unselected row without the pointer draws nothing";

    plain.setSelected(true);
    EXPECT_TRUE(near(paintRow(plain).inside, faintAccent)) << paintRow(plain).inside.name().toStdString();
    EXPECT_EQ(paintRow(plain).outside, white) << "inset 6 from the sides";

    WindowListRowView emphasized;
    emphasized.setAlwaysEmphasizesSelection(true);
    // Turning emphasis off has no effect while the row always emphasizes its selection.
    emphasized.setEmphasized(false);
    EXPECT_TRUE(emphasized.isEmphasized());
    emphasized.setSelected(true);
    EXPECT_EQ(paintRow(emphasized).inside, QColor(0, 0, 255));

    // Hovering a selected row draws only the selection; an unselected one gets the tint.
    emphasized.mouseEntered();
    EXPECT_EQ(paintRow(emphasized).inside, QColor(0, 0, 255));
    WindowListRowView hovered;
    hovered.mouseEntered();
    EXPECT_TRUE(near(paintRow(hovered).inside, hoverTint)) << paintRow(hovered).inside.name().toStdString();
    EXPECT_EQ(paintRow(hovered).outside, white);
    // Insets of 6 at the sides and 2 above and below: 200 - 12 = 188 and 30 - 4 = 26.
    EXPECT_EQ(WindowListRowView::backgroundRect(QRectF(0, 0, 200, 30)), QRectF(6, 2, 188, 26));
}

TEST(WindowListRowViewTests, CallbacksAndRedraws) {
    WindowListRowView row;
    int invalidated = 0;
    int drawn = 0;
    int redraws = 0;
    row.selectionInvalidated = [&] { ++invalidated; };
    row.selectionDrawn = [&] { ++drawn; };
    row.needsDisplay = [&] { ++redraws; };
    row.mouseEntered();
    row.mouseEntered();
    EXPECT_EQ(redraws, 1) << "entering twice redraws once";
    row.mouseExited();
    row.mouseExited();
    // One redraw for entering and one for leaving; repeated calls that change nothing add none.
    EXPECT_EQ(redraws, 2);
    row.setSelected(true);
    EXPECT_EQ(invalidated, 1);
    paintRow(row);
    EXPECT_EQ(drawn, 1);
}

TEST(WindowListItemCellViewTests, HighlightsOutsideTheTitleAreIgnoredWhole) {
    WindowListItemCellView cell;
    cell.setTitle(QStringLiteral("Report.txt"));
    // The title has 10 characters. {0, 6} fits, {7, 5} would end at 12, {-1, 2} starts too early
    // and {3, 0} is empty, so one format is left. A range that runs over is dropped, not clipped.
    cell.titleHighlights = {{0, 6}, {7, 5}, {-1, 2}, {3, 0}};
    const auto formats = cell.titleFormats();
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].start, 0);
    EXPECT_EQ(formats[0].length, 6);
    EXPECT_EQ(formats[0].format.fontWeight(), QFont::DemiBold);
    EXPECT_TRUE(formats[0].format.fontUnderline());
    // Line breaks become spaces one for one, so ranges keep their meaning.
    cell.setTitle(QStringLiteral("a\nb"));
    EXPECT_EQ(cell.title(), QStringLiteral("a b"));
}

TEST(WindowListItemCellViewTests, TooltipOnlyWhileTheTitleIsCut) {
    WindowListItemCellView cell;
    cell.setTitle(QStringLiteral("Quarterly report"));
    const double width = cell.measuredTitleWidth();
    // The cell width at which the title just fits: its own width plus what the cell reserves
    // beside it.
    const double fits = width + WindowListItemCellView::reservedWidth;
    cell.updateTitleToolTip(fits);
    EXPECT_EQ(cell.toolTip(), std::nullopt);
    cell.updateTitleToolTip(fits - 0.4);
    EXPECT_EQ(cell.toolTip(), std::nullopt) << "within half a pixel";
    // One pixel short is beyond the tolerance, so the full title is offered.
    cell.updateTitleToolTip(fits - 1);
    EXPECT_EQ(cell.toolTip(), QStringLiteral("Quarterly report"));
    cell.updateTitleToolTip(fits + 100);
    EXPECT_EQ(cell.toolTip(), std::nullopt) << "widening clears it";
    cell.updateTitleToolTip(40);
    EXPECT_EQ(cell.toolTip(), QStringLiteral("Quarterly report")) << "a 40-pixel cell has no room for a title";
    // An empty title has nothing to reveal, even in a cell this narrow.
    cell.setTitle(QString());
    cell.updateTitleToolTip(40);
    EXPECT_EQ(cell.toolTip(), std::nullopt);
    // Highlights make the title wider.
    cell.setTitle(QStringLiteral("Quarterly report"));
    // Covers all 16 characters. The highlight's heavier weight widens the text, so the measurement
    // has to include the formats.
    cell.titleHighlights = {{0, 16}};
    EXPECT_GT(cell.measuredTitleWidth(), width);
}

TEST(WindowListItemCellViewTests, EmphasizedRowsDrawTextInTheSelectedTextColour) {
    auto countRed = [](WindowListItemCellView& cell) {
        QImage image(300, 36, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        cell.paint(painter, QRect(0, 0, 300, 36), qt_test_support::distinctPalette());
        painter.end();
        int red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel(image.pixel(x, y));
                // Counts only nearly pure red, leaving out the paler pixels at the edges of the
                // glyphs.
                if (pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80) ++red;
            }
        }
        return red;
    };
    WindowListItemCellView cell;
    cell.setTitle(QString::fromUtf8(qt_test_support::hostileText()));
    cell.detail = QStringLiteral("Editor");
    cell.titleHighlights = {{1, 1}};
    EXPECT_EQ(countRed(cell), 0);
    cell.backgroundStyle = WindowListItemCellView::BackgroundStyle::emphasized;
    // A lower bound, since the exact number of pixels depends on the font and its rendering.
    EXPECT_GT(countRed(cell), 20);
}
