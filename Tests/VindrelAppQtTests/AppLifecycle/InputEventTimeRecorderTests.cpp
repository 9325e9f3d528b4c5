#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLineEdit>
#include <memory>

#include "VindrelApp/AppLifecycle/InputEventTimeRecorder.hpp"
#include "VindrelPlatform/X11/X11ServerTimeConverter.hpp"

using namespace vindrel;

namespace {

void send(QWidget& widget, QInputEvent&& event, std::uint32_t time) {
    event.setTimestamp(time);
    QCoreApplication::sendEvent(&widget, &event);
}

QKeyEvent key(QEvent::Type type) { return QKeyEvent(type, Qt::Key_Return, Qt::NoModifier); }

QMouseEvent click(QEvent::Type type) {
    return QMouseEvent(type, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
}

}  // namespace

// Enter in the search field and a click in the sidebar reach the program's own windows, never its keyboard tap: the
// activation they ask for carries their time.
TEST(InputEventTimeRecorderTests, TheLatestPressToAnyOwnWindowGivesTheTime) {
    auto recorder = std::make_unique<InputEventTimeRecorder>();
    const auto time = recorder->time();
    QLineEdit field;
    EXPECT_EQ(time->load(), 0u);

    send(field, key(QEvent::KeyPress), 1000);
    EXPECT_EQ(time->load(), 1000u);
    send(field, click(QEvent::MouseButtonPress), 1200);
    EXPECT_EQ(time->load(), 1200u);
    // Releases and events the program made up itself (no time) are no user's request.
    send(field, key(QEvent::KeyRelease), 1300);
    send(field, click(QEvent::MouseButtonRelease), 1400);
    send(field, key(QEvent::KeyPress), 0);
    EXPECT_EQ(time->load(), 1200u);

    recorder.reset();
    send(field, key(QEvent::KeyPress), 1500);
    EXPECT_EQ(time->load(), 1200u) << "the time outlives the recorder and stops with it";
}

TEST(InputEventTimeRecorderTests, TheLaterOfTwoServerTimesFollowsTheWrappingClock) {
    struct Case {
        std::uint32_t first, second, later;
    };
    for (const auto& [first, second, later] : {
             Case{0, 0, 0},
             Case{0, 500, 500},
             Case{500, 0, 500},
             Case{500, 700, 700},
             Case{700, 500, 700},
             Case{0xFFFFFF00u, 0x10, 0x10},  // the clock wrapped between the two
             Case{0x10, 0xFFFFFF00u, 0x10},
         })
        EXPECT_EQ(x11::laterServerTime(first, second), later) << first << " " << second;
}
