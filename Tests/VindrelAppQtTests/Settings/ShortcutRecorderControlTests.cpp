/*
 * Sends key presses to the shortcut recorder and checks its text, its accessibility value, its
 * change callback and the notices it posts. A recorder goes from idle to recording and back,
 * posting "begin" and "end" with its own address. While it records it takes keys from the whole
 * application, so several tests type into a neighbouring field to see whether that hold is in
 * force or released.
 */
#include <gtest/gtest.h>

#include <QtGui/QAction>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <optional>

#include "VindrelAppQtTests/Settings/SettingsTestSupport.hpp"
#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"

using namespace vindrel;
using namespace vindrel::settings_test_support;

namespace {

// A window with two recorders, a text field and a Ctrl+Q action.
struct RecorderWindow {
    // Declared before the window because members are destroyed in reverse order: the recorders,
    // deleted along with the window, may still need the notice center.
    RecordingNotices notices;
    QWidget window;
    // The plain pointers own nothing. Adding the widgets to the layout makes them children of the
    // window, which deletes them.
    QLineEdit* field = new QLineEdit;
    ShortcutRecorderControl* first = new ShortcutRecorderControl({}, notices.center);
    ShortcutRecorderControl* second = new ShortcutRecorderControl({}, notices.center);
    QAction quit{&window};
    int quits = 0;
    int beeps = 0;
    int changes = 0;

    RecorderWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(first);
        layout->addWidget(second);
        quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        // A shortcut works through a widget the action was added to; having the window as parent
        // is not enough.
        window.addAction(&quit);
        QObject::connect(&quit, &QAction::triggered, [this] { ++quits; });
        // Both recorders feed the same counters, so a beep or change shows up whichever of them
        // caused it.
        for (ShortcutRecorderControl* recorder : {first, second}) {
            recorder->beep = [this] { ++beeps; };
            recorder->onChange = [this] { ++changes; };
        }
        // Written after onChange is attached, yet the tests still count zero changes: setting a
        // description from code is not reported.
        first->setShortcutDescription("Command-Tab");
        showActive(window);
    }
};

}  // namespace

TEST(ShortcutRecorderControlTests, KeyPressesRecordedRefusedOrCancelled) {
    // The recorded text decides first; the cancel flag matters for cases without one. A key that
    // neither records nor cancels is refused, with a beep, and the recorder keeps waiting.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::string> recorded;  // none: refused or cancelled
        bool cancels;
    };
    // Qt's Meta stands for Command and Alt for Option. The order of names is fixed, not that of
    // the arguments: Control with Alt and Space gives "Option-Control-Space". Escape cancels with
    // or without a modifier.
    const std::vector<Case> cases{
        {Qt::Key_Tab, Qt::MetaModifier, "Command-Tab", false},
        {Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, "Option-Control-Space", false},
        // Shift+Tab arrives as Backtab and Shift+` as a tilde; both are their keys' positions.
        {Qt::Key_Backtab, Qt::ShiftModifier | Qt::MetaModifier, "Command-Shift-Tab", false},
        {Qt::Key_AsciiTilde, Qt::ShiftModifier | Qt::MetaModifier, "Command-Shift-Backtick", false},
        {Qt::Key_Tab, Qt::NoModifier, std::nullopt, false},
        {Qt::Key_A, Qt::MetaModifier, std::nullopt, false},
        {Qt::Key_Return, Qt::NoModifier, std::nullopt, false},
        {Qt::Key_Backspace, Qt::MetaModifier, std::nullopt, false},
        {Qt::Key_Escape, Qt::NoModifier, std::nullopt, true},
        {Qt::Key_Escape, Qt::MetaModifier, std::nullopt, true},
    };
    for (const Case& testCase : cases) {
        // A new window for each case starts the counters at zero and keeps a recorder left waiting
        // by a refused key out of the next case.
        RecorderWindow fixture;
        ShortcutRecorderControl& recorder = *fixture.second;
        // None of the cases records this shortcut, so finding it afterwards proves that the old
        // value was kept.
        recorder.setShortcutDescription("Command-Backtick");
        recorder.click();
        ASSERT_TRUE(recorder.isRecording());
        EXPECT_EQ(recorder.text(), QStringLiteral("Press shortcut\u2026"));
        EXPECT_EQ(AccessibilityText::value(recorder), QStringLiteral("Recording"));
        EXPECT_TRUE(recorder.isChecked());
        QTest::keyClick(&recorder, static_cast<Qt::Key>(testCase.key), testCase.modifiers);
        const std::string label = std::to_string(testCase.key);
        if (testCase.recorded) {
            EXPECT_FALSE(recorder.isRecording()) << label;
            EXPECT_EQ(recorder.shortcutDescription(), *testCase.recorded);
            EXPECT_EQ(fixture.changes, 1) << label;
            EXPECT_EQ(fixture.beeps, 0) << label;
        } else if (testCase.cancels) {
            EXPECT_FALSE(recorder.isRecording()) << label;
            EXPECT_EQ(recorder.shortcutDescription(), "Command-Backtick");
            // The button shows symbols while the stored description keeps its words.
            EXPECT_EQ(recorder.text(), QStringLiteral("\u2318`"));
            EXPECT_EQ(fixture.changes, 0) << label;
        } else {
            EXPECT_TRUE(recorder.isRecording()) << label;
            EXPECT_EQ(fixture.beeps, 1) << label;
            EXPECT_EQ(fixture.changes, 0) << label;
            EXPECT_EQ(recorder.text(), QStringLiteral("Press shortcut\u2026"));
        }
        // After a refused key the recording is still on, so there is no "end" to expect yet.
        if (!recorder.isRecording()) {
            EXPECT_FALSE(recorder.isChecked());
            EXPECT_EQ(AccessibilityText::value(recorder), QString::fromStdString(recorder.shortcutDescription()));
            EXPECT_EQ(fixture.notices.notices,
                      (std::vector<std::pair<std::string, const void*>>{{"begin", &recorder}, {"end", &recorder}}));
        }
    }
}

TEST(ShortcutRecorderControlTests, TitlesAndWritesWhileRecording) {
    RecordingNotices notices;
    ShortcutRecorderControl recorder({}, notices.center);
    EXPECT_EQ(recorder.text(), QStringLiteral("Record Shortcut"));
    EXPECT_EQ(AccessibilityText::value(recorder), QString());
    recorder.setShortcutDescription("Command-Tab");
    EXPECT_EQ(recorder.text(), QStringLiteral("\u2318Tab"));
    // Not a shortcut: shown as written, "&" included.
    recorder.setShortcutDescription("Hyper & F13");
    // Qt reads a single "&" in a button text as the mark of a keyboard mnemonic, so it is doubled
    // to appear as one.
    EXPECT_EQ(recorder.text(), QStringLiteral("Hyper && F13"));
    EXPECT_TRUE(notices.notices.empty());

    recorder.beginRecording();
    // A write during recording is stored and reaches the accessibility value, but the button keeps
    // its prompt until the recording is over.
    recorder.setShortcutDescription("Option-Space");
    EXPECT_EQ(recorder.text(), QStringLiteral("Press shortcut\u2026"));
    EXPECT_EQ(AccessibilityText::value(recorder), QStringLiteral("Option-Space"));
    // A second start changes nothing.
    recorder.click();
    EXPECT_EQ(notices.notices.size(), 1u);
}

TEST(ShortcutRecorderControlTests, ActionShortcutsDoNotFireWhileRecording) {
    RecorderWindow fixture;
    // The window's action works when nothing records.
    QTest::keyClick(fixture.field, Qt::Key_Q, Qt::ControlModifier);
    // Proves that the action works at all, without which the unchanged count after the second
    // press would mean nothing.
    ASSERT_EQ(fixture.quits, 1);
    fixture.first->click();
    QTest::keyClick(fixture.field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(fixture.quits, 1);
    // Ctrl+Q is taken by the recorder and refused as a shortcut, hence the beep and a recording
    // that goes on.
    EXPECT_EQ(fixture.beeps, 1);
    EXPECT_TRUE(fixture.first->isRecording());
    // Keys typed into another widget of the application are taken too.
    EXPECT_TRUE(fixture.field->text().isEmpty());
}

TEST(ShortcutRecorderControlTests, ReturnAndSpaceStartOnlyAnEnabledRecorder) {
    RecorderWindow fixture;
    fixture.first->setFocus();
    QTest::keyClick(fixture.first, Qt::Key_Return);
    EXPECT_TRUE(fixture.first->isRecording());
    QTest::keyClick(fixture.first, Qt::Key_Escape);
    QTest::keyClick(fixture.first, Qt::Key_Space);
    EXPECT_TRUE(fixture.first->isRecording());
    QTest::keyClick(fixture.first, Qt::Key_Escape);
    fixture.first->setEnabled(false);
    fixture.first->click();
    // Called directly as well, since a disabled button ignores click() by itself and would hide a
    // missing check in beginRecording.
    fixture.first->beginRecording();
    EXPECT_FALSE(fixture.first->isRecording());
    // Two recordings, each with a "begin" and an "end", make four; the attempts on the disabled
    // recorder add none.
    EXPECT_EQ(fixture.notices.notices.size(), 4u);
}

TEST(ShortcutRecorderControlTests, TwoRecordersInterleaveTheirNotices) {
    RecorderWindow fixture;
    fixture.first->click();
    fixture.second->click();
    EXPECT_FALSE(fixture.first->isRecording());
    EXPECT_TRUE(fixture.second->isRecording());
    // The second recorder begins before the first one ends. A listener must therefore match
    // notices by sender, and cannot take an "end" to mean that nothing is recording.
    const std::vector<std::pair<std::string, const void*>> expected{
        {"begin", fixture.first}, {"begin", fixture.second}, {"end", fixture.first}};
    EXPECT_EQ(fixture.notices.notices, expected);
}

TEST(ShortcutRecorderControlTests, EveryWayOutPostsOneEndAndLetsKeysThrough) {
    enum class Ending { disabled, parentDisabled, focusLost, windowHidden, windowClosed, destroyed };
    for (Ending ending : {Ending::disabled, Ending::parentDisabled, Ending::focusLost, Ending::windowHidden,
                          Ending::windowClosed, Ending::destroyed}) {
        RecorderWindow fixture;
        ShortcutRecorderControl* recorder = fixture.first;
        recorder->click();
        ASSERT_TRUE(recorder->isRecording());
        switch (ending) {
            case Ending::disabled: recorder->setEnabled(false); break;
            case Ending::parentDisabled:
                // Disabling the window disables its children too. It is enabled again at once
                // because the field has to take keys further down.
                recorder->parentWidget()->setEnabled(false);
                recorder->parentWidget()->setEnabled(true);
                break;
            case Ending::focusLost: fixture.field->setFocus(Qt::MouseFocusReason); break;
            case Ending::windowHidden: fixture.window.hide(); break;
            case Ending::windowClosed: fixture.window.close(); break;
            // From here on the pointer serves just as the address expected in the notices.
            case Ending::destroyed: delete recorder; break;
        }
        if (ending == Ending::windowHidden || ending == Ending::windowClosed) {
            EXPECT_EQ(recorder->text(), QStringLiteral("\u2318Tab")) << "shown as it was when the window comes back";
            // The window has to be back on screen and active before the field can be typed into.
            showActive(fixture.window);
        }
        const std::vector<std::pair<std::string, const void*>> expected{{"begin", recorder}, {"end", recorder}};
        EXPECT_EQ(fixture.notices.notices, expected) << static_cast<int>(ending);
        if (ending != Ending::destroyed) {
            EXPECT_FALSE(recorder->isRecording());
        }
        // The application filter is gone: a key reaches the window normally.
        fixture.field->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(fixture.field, QStringLiteral("ok"));
        EXPECT_EQ(fixture.field->text(), QStringLiteral("ok")) << static_cast<int>(ending);
        QTest::keyClick(fixture.field, Qt::Key_Q, Qt::ControlModifier);
        // Ctrl+Q reaches the action again, so the hold on the application's keys was released
        // along with the recording.
        EXPECT_EQ(fixture.quits, 1);
        EXPECT_EQ(fixture.changes, 0);
    }
}
