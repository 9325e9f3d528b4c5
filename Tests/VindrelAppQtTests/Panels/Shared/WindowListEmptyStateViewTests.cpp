/*
 * Puts the empty-state view on screen, configures it and reads back what it shows and how its
 * buttons answer clicks. A presentation from current() supplies the title, the detail and an
 * optional button title, configure() applies it, and the handlers are plain callbacks that the
 * test assigns afterwards. The first test follows the clicks, the second the text limits and the
 * vertical layout.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/SymbolImageView.hpp"

using namespace vindrel;

TEST(WindowListEmptyStateViewTests, ButtonsAndTheirHandlers) {
    WindowListEmptyStateView view;
    view.resize(320, 200);
    view.show();
    EXPECT_TRUE(view.accessibilityChildren().isEmpty());
    view.configure("magnifyingglass",
                   WindowListEmptyStateViewPresentation::current("No Matches", "Nothing matches.", "Clear Search"));
    EXPECT_EQ(view.accessibilityChildren(), (QList<QWidget*>{&view.actionButton()}));
    // A visible button without a handler does nothing.
    QTest::mouseClick(&view.actionButton(), Qt::LeftButton);
    int primary = 0;
    int secondary = 0;
    view.actionHandler = [&] { ++primary; };
    view.secondaryActionHandler = [&] { ++secondary; };
    QTest::mouseClick(&view.actionButton(), Qt::LeftButton);
    // One, not two: the click made before the handler was assigned is lost rather than kept for
    // later.
    EXPECT_EQ(primary, 1);

    view.configure("magnifyingglass", WindowListEmptyStateViewPresentation::current("No Windows", "", std::nullopt));
    // configure() got no button title this time, so the primary button is left out; the test
    // itself titles and shows the secondary one.
    WindowListEmptyStateView::setButtonTitle(view.secondaryActionButton(), "Show Recent Windows");
    view.secondaryActionButton().show();
    EXPECT_EQ(view.accessibilityChildren(), (QList<QWidget*>{&view.secondaryActionButton()}));
    QTest::mouseClick(&view.secondaryActionButton(), Qt::LeftButton);
    EXPECT_EQ(secondary, 1);
    EXPECT_EQ(primary, 1);
}

TEST(WindowListEmptyStateViewTests, LongTextsAndHostileTitles) {
    WindowListEmptyStateView view;
    view.resize(260, 220);
    const std::string hostile = qt_test_support::hostileText();
    // 12 characters repeated 60 times give 720, far more than three lines hold at this width.
    const std::string longDetail = QString(QStringLiteral("more detail ")).repeated(60).toStdString();
    view.configure("exclamationmark.triangle",
                   WindowListEmptyStateViewPresentation::current(hostile + hostile + hostile, longDetail, std::nullopt));
    view.show();
    EXPECT_EQ(view.imageView().symbolName(), "exclamationmark.triangle");
    const int width = view.detailLabel().width();
    EXPECT_EQ(view.detailLabel().visibleLines(width).size(), 3);
    EXPECT_EQ(view.titleLabel().visibleLines(view.titleLabel().width()).size(), 1);
    // Cutting affects only the lines that are drawn; text() still returns the full title.
    EXPECT_EQ(view.titleLabel().text(), QString::fromUtf8(hostile + hostile + hostile));
    EXPECT_FALSE(view.toolTip().contains(QStringLiteral("<a "))) << view.toolTip().toStdString();
    EXPECT_TRUE(view.actionButton().isHidden());
    // Layout: 8 above the image, the image 26 high, the texts 6 below it.
    EXPECT_EQ(view.imageView().geometry().top(), 8);
    EXPECT_EQ(view.imageView().height(), 26);
    EXPECT_EQ(view.titleLabel().geometry().top(), 8 + 26 + 6);
}
