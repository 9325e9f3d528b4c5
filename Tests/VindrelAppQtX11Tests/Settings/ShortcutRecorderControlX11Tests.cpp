/*
 * Starts a recording in a live window, lets another client take the focus and checks that the
 * control cancels by itself. The loss of focus comes from the window manager through Qt, and the
 * test calls nothing on the recorder to end it. Notices and changes are gathered by callbacks and
 * compared at the end.
 */
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <string>
#include <utility>
#include <vector>

#include "VindrelAppQtX11Tests/QtX11TestSupport.hpp"
#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"

using namespace vindrel;
using namespace vindrel::test_support;
using namespace vindrel::qt_x11_test_support;

namespace {

class ShortcutRecorderX11Tests : public QtX11ClientTest {};

}  // namespace

// Another window takes the keyboard while a shortcut is being recorded (as the window manager's own Alt+Tab does
// with the combination the user meant to record): the recording ends as a cancel, so the global shortcuts come
// back, and the button shows the shortcut as it was.
TEST_F(ShortcutRecorderX11Tests, ARecordingEndsWhenAnotherWindowTakesTheKeyboard) {
    const std::shared_ptr<NotificationCenter> center = NotificationCenter::create();
    std::vector<std::string> notices;
    const NotificationObserverToken begin = center->addObserver(
        std::string(NotificationName::vindrelShortcutRecordingDidBegin), nullptr,
        [&](const Notification&) { notices.emplace_back("begin"); });
    const NotificationObserverToken end = center->addObserver(
        std::string(NotificationName::vindrelShortcutRecordingDidEnd), nullptr,
        [&](const Notification&) { notices.emplace_back("end"); });

    // Declared after the notice list and the observers, so the window and the recorder it owns
    // through its layout are destroyed before them.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Recorder"));
    auto* layout = new QVBoxLayout(&window);
    auto* recorder = new ShortcutRecorderControl({}, center);
    layout->addWidget(recorder);
    int changes = 0;
    recorder->onChange = [&] { ++changes; };
    recorder->setShortcutDescription("Command-Tab");
    window.setGeometry(100, 100, 300, 120);
    window.show();
    window.activateWindow();
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Qt and the window manager must both see the window as active before the click, since only a
    // window that has the focus can lose it.
    ASSERT_TRUE(waitUntil(*x, [&] { return window.isActiveWindow() && activeWindow() == id; }))
        << "the window manager never activated the recorder's window";

    recorder->click();
    ASSERT_TRUE(recorder->isRecording());
    ASSERT_EQ(recorder->text(), QStringLiteral("Press shortcut\u2026"));

    // Placed from x 600, clear of the recorder's window, which spans 100 to 400, so it is the
    // focus and not being covered that ends the recording.
    const xcb_window_t other = focusedClient("other", "300x200+600+100");
    ASSERT_NE(other, XCB_NONE);
    EXPECT_TRUE(waitUntil(*x, [&] { return !recorder->isRecording(); })) << "still recording behind another window";
    // Comparing the whole list also checks the order and rules out a second end notice.
    EXPECT_EQ(notices, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(recorder->shortcutDescription(), "Command-Tab");
    EXPECT_EQ(recorder->text(), QStringLiteral("\u2318Tab"));
    EXPECT_FALSE(recorder->isChecked()) << "no half-recorded state on the button";
    EXPECT_EQ(changes, 0);
}
