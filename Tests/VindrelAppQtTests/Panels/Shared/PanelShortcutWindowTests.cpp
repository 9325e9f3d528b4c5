/*
 * Checks which key presses PanelShortcutWindow takes for itself and which it leaves to the focused
 * child. Keys are sent to a recording child, so a press shows up either in the closes and cancels
 * counters or in the child's list. The callbacks are installed by each test that wants them,
 * because the window's behaviour without them is tested too. The last tests cover the window
 * chrome and the window's type and flags.
 */
#include <gtest/gtest.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <set>

#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Panels/Shared/PanelWindowChrome.hpp"

using namespace vindrel;

namespace {

// The focused child: records the key presses that reach it.
class KeyRecorder final : public QWidget {
public:
    explicit KeyRecorder(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    std::vector<QKeyCombination> presses;

protected:
    // Does not call the base class, which would ignore the event and let Qt pass it on to the
    // parent window.
    void keyPressEvent(QKeyEvent* event) override {
        // QTest presses the modifier keys too; only the keys themselves count here.
        static const std::set<int> modifierKeys{Qt::Key_Meta, Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt};
        if (!modifierKeys.contains(event->key())) presses.push_back(event->keyCombination());
    }
};

struct PanelShortcutWindowTests : ::testing::Test {
    PanelShortcutWindow window;
    // Owned by the window through Qt's parent link, so the fixture must not delete it.
    KeyRecorder* child = new KeyRecorder(&window);
    int closes = 0;
    int cancels = 0;

    // The window is shown and active before the child asks for focus, since a widget gets keyboard
    // focus only in an active window. If the wait fails, the fatal check in SetUp keeps the test
    // body from running.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(child);
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        child->setFocus();
    }

    void installCallbacks() {
        window.performPanelClose = [this] { ++closes; };
        window.performPanelCancel = [this] { ++cancels; };
    }

    // Sent to the child and not to the window, as a real key would be: the window has to catch the
    // shortcut on its way to the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(child, key, modifiers); }
};

}  // namespace

TEST_F(PanelShortcutWindowTests, WithoutCallbacksTheShortcutsFallThroughToTheFocusedChild) {
    press(Qt::Key_Escape);
    press(Qt::Key_W, Qt::MetaModifier);
    ASSERT_EQ(child->presses.size(), 2U);
    EXPECT_EQ(child->presses[0].key(), Qt::Key_Escape);
    EXPECT_EQ(child->presses[1], QKeyCombination(Qt::MetaModifier, Qt::Key_W));
}

TEST_F(PanelShortcutWindowTests, SuperWClosesOnceAndNeverReachesTheChild) {
    installCallbacks();
    press(Qt::Key_W, Qt::MetaModifier);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(child->presses.empty());
    // One extra modifier makes it a different key: the close count stays at 1 and the press
    // reaches the child.
    press(Qt::Key_W, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(child->presses.size(), 1U);
    EXPECT_EQ(cancels, 0);
}

TEST_F(PanelShortcutWindowTests, CancelTable) {
    installCallbacks();
    // Each row must end in exactly one place: a cancelling key never reaches the child, and any
    // other reaches it once. Escape cancels with each modifier listed, the period only with Super
    // alone.
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool cancels;
    };
    const std::vector<Row> rows{
        {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_Escape, Qt::ShiftModifier, true},
        {Qt::Key_Escape, Qt::MetaModifier, true},
        {Qt::Key_Period, Qt::MetaModifier, true},
        {Qt::Key_Period, Qt::MetaModifier | Qt::ControlModifier, false},
        {Qt::Key_Period, Qt::MetaModifier | Qt::AltModifier, false},
        {Qt::Key_Period, Qt::NoModifier, false},
    };
    for (const Row& row : rows) {
        // The counters run on through the whole table, so each row is measured against the values
        // just before it.
        const int before = cancels;
        const std::size_t childBefore = child->presses.size();
        press(row.key, row.modifiers);
        EXPECT_EQ(cancels - before, row.cancels ? 1 : 0) << row.key << " " << row.modifiers.toInt();
        EXPECT_EQ(child->presses.size() - childBefore, row.cancels ? 0U : 1U) << row.key << " " << row.modifiers.toInt();
    }
    EXPECT_EQ(closes, 0);
    window.cancelOperation();
    // Four rows of the table cancel, and the direct call to cancelOperation adds the fifth.
    EXPECT_EQ(cancels, 5);
}

TEST_F(PanelShortcutWindowTests, AnInterceptingCallbackHidesTheEventFromTheTableAndTheChild) {
    installCallbacks();
    bool intercept = true;
    std::vector<QEvent::Type> offered;
    // Qt offers a key as ShortcutOverride before it sends the KeyPress, so the callback claims
    // both. It captures intercept by reference, so the change below takes effect without
    // installing it again.
    window.interceptSearchEvent = [&](QEvent& event) {
        offered.push_back(event.type());
        return intercept && (event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride);
    };
    press(Qt::Key_Escape);
    press(Qt::Key_A);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(child->presses.empty());
    EXPECT_NE(std::find(offered.begin(), offered.end(), QEvent::KeyPress), offered.end());

    intercept = false;
    press(Qt::Key_Escape);
    press(Qt::Key_A);
    // The totals cover both rounds: one cancel and one recorded press, both from this second
    // round, so nothing taken in the first was delivered late.
    EXPECT_EQ(cancels, 1);
    ASSERT_EQ(child->presses.size(), 1U);
    EXPECT_EQ(child->presses[0].key(), Qt::Key_A);
}

TEST_F(PanelShortcutWindowTests, EventsOutsideThePanelAreNotOffered) {
    int offered = 0;
    // Claims whatever it is offered, so if the window watched events of other windows, the Escape
    // below would raise the count and never reach the outside recorder.
    window.interceptSearchEvent = [&](QEvent&) {
        ++offered;
        return true;
    };
    QWidget other;
    KeyRecorder* outside = new KeyRecorder(&other);
    QTest::keyClick(outside, Qt::Key_Escape);
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(outside->presses.size(), 1U);
}

TEST(PanelWindowChromeTests, ApplyingTwiceChangesNothingMore) {
    QWidget window(nullptr, Qt::Tool);
    PanelWindowChrome::apply(window);
    const Qt::WindowFlags once = window.windowFlags();
    PanelWindowChrome::apply(window);
    EXPECT_EQ(window.windowFlags(), once);
    EXPECT_TRUE(once.testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    // The one direct child was added by the first apply; a second would mean that applying again
    // installs another helper on the same window.
    EXPECT_EQ(window.findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(PanelShortcutWindowShapeTests, IsAFramelessUtilityWindowThatStaysOnTop) {
    PanelShortcutWindow window;
    // A plain window to Qt, which makes no tool window without a parent transient for its hidden leader; the
    // window manager is told it is a utility window.
    EXPECT_EQ(window.windowType(), Qt::Window);
    // The native handle is there without a call to show, so the window creates it during
    // construction. The check is fatal because the next line dereferences it.
    ASSERT_NE(window.windowHandle(), nullptr);
    // The type is kept as a dynamic property of the QWindow, so it can be read here without asking
    // a window manager.
    EXPECT_EQ(window.windowHandle()->property("_q_xcb_wm_window_type").toInt(), 0x20);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window.focusPolicy(), Qt::StrongFocus);
}
