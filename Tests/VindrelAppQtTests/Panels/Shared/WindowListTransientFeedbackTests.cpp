/*
 * Checks the short message panel: when it hides, where it appears and what it tells accessibility.
 * Time comes from a ManualExecutor that the tests move with advance(), and the pointer from a
 * callback, so both are set by hand. show() fills the labels, places the panel on the pointer's
 * screen and starts its three seconds anew.
 */
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include "SimulatedSystem/SimulatedScreens.hpp"
#include "VindrelAppQtTests/QtTestSupport.hpp"
#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/Shared/WindowListTransientFeedback.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/ScreenCoordinates.hpp"

using namespace vindrel;

namespace {

// Members are initialised in the order they are declared, so executor and pointer must stay above
// presenter. The callback reads pointer when it is called, so a test moves the pointer by
// assigning the field before show().
struct WindowListTransientFeedbackTests : ::testing::Test {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    QPoint pointer{100, 100};
    WindowListTransientFeedbackPresenter presenter{executor, [this] { return pointer; }};
};

}  // namespace

TEST_F(WindowListTransientFeedbackTests, ASecondMessageReplacesTheFirstAndHidesThreeSecondsAfterIt) {
    presenter.show("The window did not take focus.", "Could Not Switch Window");
    EXPECT_TRUE(presenter.panel().isVisible());
    executor->advance(1);
    presenter.show("Quit canceled.", "Window Closed");
    EXPECT_EQ(presenter.titleLabel().text(), QStringLiteral("Window Closed"));
    EXPECT_EQ(presenter.messageLabel().text(), QStringLiteral("Quit canceled."));
    // The clock stands at 1, so the second message is due to hide at 4. The steps reach 3.5, 3.99
    // and 4.01, passing the first message's deadline at 3 on the way.
    executor->advance(2.5);
    EXPECT_TRUE(presenter.panel().isVisible()) << "the first message's 3 seconds do not hide the second";
    executor->advance(0.49);
    EXPECT_TRUE(presenter.panel().isVisible());
    executor->advance(0.02);
    EXPECT_FALSE(presenter.panel().isVisible());
    // Neither message leaves a timer behind once the panel is hidden.
    EXPECT_EQ(executor->pendingCount(), 0U);
}

TEST_F(WindowListTransientFeedbackTests, SizeLinesAndPlacementOnThePointersScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the test program configures two offscreen screens";
    const QRect secondary = screens[1]->availableGeometry();
    // A point on the second screen rules out a panel that simply goes to the primary one.
    pointer = secondary.center();

    presenter.show("Short.", "Title");
    EXPECT_EQ(presenter.panel().height(), 66);
    EXPECT_EQ(presenter.panel().width(), 380);
    EXPECT_EQ(presenter.panel().y(), secondary.top() + 42);
    EXPECT_EQ(presenter.panel().x(), secondary.left() + (secondary.width() - 380) / 2);

    const std::string longMessage = QString(QStringLiteral("a long explanation ")).repeated(40).toStdString();
    // 300 letters without a space give the title no place to wrap, and it stays one cut line; the
    // message may use three.
    presenter.show(longMessage, std::string(300, 'T'));
    EXPECT_GT(presenter.panel().height(), 66);
    // Lines are measured at 352, which is the panel's 380 less 28.
    EXPECT_EQ(presenter.messageLabel().visibleLines(352).size(), 3);
    EXPECT_TRUE(presenter.messageLabel().isTruncated(352));
    EXPECT_EQ(presenter.titleLabel().visibleLines(352).size(), 1);
    EXPECT_TRUE(presenter.titleLabel().isTruncated(352));
    EXPECT_EQ(presenter.panel().y(), secondary.top() + 42);

    // A pointer on no screen: the primary screen.
    pointer = QPoint(-5000, -5000);
    presenter.show("Short.", "Title");
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(presenter.panel().y(), primary.top() + 42);
    EXPECT_EQ(presenter.panel().x(), primary.left() + (primary.width() - 380) / 2);
}

// The toolkit still lists a monitor a client deleted; the platform's screens no longer do. With the pointer where
// that monitor was, the panel goes to the main screen.
TEST_F(WindowListTransientFeedbackTests, ThePlatformsScreensPlaceThePanelWhereTheToolkitsListIsStale) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    const ScreenCoordinates coordinates = ScreenCoordinates::current();
    // The simulated screen's visible frame is its whole frame.
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const QRect secondary = QGuiApplication::screens()[1]->geometry();
    auto screens = std::make_shared<test_support::SimulatedScreens>(*executor);
    const WindowFrame main = coordinates.toScreenSpace(QRectF(primary));
    // This list holds the main screen alone, while QGuiApplication still lists two.
    screens->setScreens({test_support::SimulatedScreens::screen(main, 1, true)});
    // The platform's screens use their own coordinates, so the pointer is converted for them; the
    // callback below returns the same place in Qt's.
    const QPointF where = coordinates.toScreenSpace(QPointF(secondary.center()));
    screens->movePointer(where.x(), where.y());
    pointer = secondary.center();
    // The third argument gives this presenter the platform's screens; the fixture's presenter is
    // built without them.
    WindowListTransientFeedbackPresenter placed{executor, [this] { return pointer; }, screens};

    placed.show("Short.", "Title");
    EXPECT_EQ(placed.panel().y(), primary.top() + 42);
    EXPECT_EQ(placed.panel().x(), primary.left() + (primary.width() - 380) / 2);
}

TEST_F(WindowListTransientFeedbackTests, TakesNoInputAndReadsAsOneElement) {
    const QString hostile = QString::fromUtf8(qt_test_support::hostileText());
    presenter.show(hostile.toStdString(), hostile.toStdString());
    const Qt::WindowFlags flags = presenter.panel().windowFlags();
    // Window types share bits, and a splash screen has all of ToolTip's, so the type is compared
    // whole and not with testFlag().
    EXPECT_EQ(presenter.panel().windowType(), Qt::ToolTip);
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(presenter.panel().testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(presenter.surface().accessibleName(), hostile);
    EXPECT_EQ(presenter.surface().accessibleDescription(), hostile);
    // Shown literally: the label draws the text itself, never as markup.
    EXPECT_EQ(presenter.titleLabel().visibleLines(2000).front(), hostile);
}
