#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"

#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>

#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeyCapture.hpp"
#include "VindrelCore/Domain/Shortcuts/VirtualKeyCode.hpp"

namespace vindrel {

namespace {

const QString recordingTitle = QStringLiteral("Press shortcut\u2026");

// Pressing or releasing a modifier alone is not a key press of a shortcut.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
            return true;
        default:
            return false;
    }
}

}  // namespace

class ShortcutRecorderControl::RecordingScope {
public:
    explicit RecordingScope(ShortcutRecorderControl& control) : control_(control) {}
    ~RecordingScope() {
        removeFilter();
        control_.notificationCenter_->post(NotificationName::vindrelShortcutRecordingDidEnd, &control_);
    }
    RecordingScope(const RecordingScope&) = delete;
    RecordingScope& operator=(const RecordingScope&) = delete;

    // An application filter sees each key press before any widget, menu or action shortcut does.
    void installFilter() {
        if (filtering_ || qApp == nullptr) return;
        filtering_ = true;
        qApp->installEventFilter(&control_);
    }

    void removeFilter() {
        if (!filtering_) return;
        filtering_ = false;
        if (qApp != nullptr) qApp->removeEventFilter(&control_);
    }

private:
    ShortcutRecorderControl& control_;
    bool filtering_ = false;
};

ShortcutRecorderControl::ShortcutRecorderControl(XKeyCodeLookup keyCodeLookup,
                                                 std::shared_ptr<NotificationCenter> notificationCenter, QWidget* parent)
    : QPushButton(parent),
      beep([] { QApplication::beep(); }),
      keyCodeLookup_(std::move(keyCodeLookup)),
      notificationCenter_(std::move(notificationCenter)) {
    setCheckable(true);
    setChecked(false);
    setFont(PanelFonts::system(12.5, QFont::Medium));
    setFixedSize(136, 24);
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    QObject::connect(this, &QPushButton::clicked, this, [this] { beginRecording(); });
    showIdleState();
}

// The scope, destroyed with the members, removes the filter and posts the end of a recording in progress.
ShortcutRecorderControl::~ShortcutRecorderControl() = default;

QString ShortcutRecorderControl::displayText(std::string_view description, const ShortcutNaming& naming) {
    const std::string text = naming.displayText(description);
    if (text.empty()) return QStringLiteral("Record Shortcut");
    return PlainText::singleLine(PlainText::fromUtf8(text));
}

void ShortcutRecorderControl::setShortcutDescription(const std::string& description) {
    shortcutDescription_ = description;
    if (!isRecording()) setText(PlainText::forButton(displayText(shortcutDescription_, shortcutNaming_)));
    AccessibilityText::setValue(*this, PlainText::fromUtf8(shortcutDescription_));
}

void ShortcutRecorderControl::setShortcutNaming(ShortcutNaming naming) {
    shortcutNaming_ = std::move(naming);
    if (!isRecording()) setText(PlainText::forButton(displayText(shortcutDescription_, shortcutNaming_)));
}

void ShortcutRecorderControl::showIdleState() {
    setChecked(false);
    setText(PlainText::forButton(displayText(shortcutDescription_, shortcutNaming_)));
    AccessibilityText::setValue(*this, PlainText::fromUtf8(shortcutDescription_));
}

void ShortcutRecorderControl::beginRecording() {
    if (!isEnabled() || isRecording()) return;
    recording_ = std::make_unique<RecordingScope>(*this);
    setText(recordingTitle);
    setChecked(true);
    AccessibilityText::setValue(*this, QStringLiteral("Recording"));
    // The begin goes out before the filter is installed, as the end comes after it is removed.
    notificationCenter_->post(NotificationName::vindrelShortcutRecordingDidBegin, this);
    if (recording_ == nullptr) return;  // an observer ended it already
    recording_->installFilter();
    if (QWidget* topLevel = window(); topLevel != nullptr && topLevel->isVisible()) topLevel->activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void ShortcutRecorderControl::finishRecording() {
    if (!isRecording()) return;
    std::unique_ptr<RecordingScope> ending = std::move(recording_);
    ending->removeFilter();
    showIdleState();
    ending.reset();
}

bool ShortcutRecorderControl::eventFilter(QObject* watched, QEvent* event) {
    if (!isRecording()) return QPushButton::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Accepted, no action or menu shortcut fires; the key press follows and is taken below.
            event->accept();
            return true;
        case QEvent::KeyPress:
            capture(static_cast<const QKeyEvent&>(*event));
            return true;
        default:
            return QPushButton::eventFilter(watched, event);
    }
}

void ShortcutRecorderControl::keyPressEvent(QKeyEvent* event) {
    if (isRecording()) {
        capture(*event);
        return;
    }
    const TranslatedKeyPress press = KeyEventTranslation::translate(*event, keyCodeLookup_);
    if (press.keyCode == VirtualKeyCode::returnKey || press.keyCode == VirtualKeyCode::space) {
        beginRecording();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ShortcutRecorderControl::capture(const QKeyEvent& event) {
    if (isModifierKey(event.key())) return;
    const TranslatedKeyPress press = KeyEventTranslation::translate(event, keyCodeLookup_);
    if (press.keyCode == VirtualKeyCode::escape) {
        finishRecording();
        return;
    }
    HotkeyCaptureModifiers modifiers;
    if (press.command) modifiers.insert(HotkeyCaptureModifiers::command());
    if (press.option) modifiers.insert(HotkeyCaptureModifiers::option());
    if (press.control) modifiers.insert(HotkeyCaptureModifiers::control());
    if (press.shift) modifiers.insert(HotkeyCaptureModifiers::shift());
    const std::optional<std::string> description =
        press.keyCode ? HotkeyCapture::description(*press.keyCode, modifiers) : std::nullopt;
    if (!description) {
        if (beep) beep();
        // A bell alone says nothing where none sounds (most X11 desktops): the reason goes beside the recorder.
        if (onRefused) onRefused(refusalReason(event, press, shortcutNaming_));
        return;
    }
    setShortcutDescription(*description);
    finishRecording();
    if (onChange) onChange();
}

std::string ShortcutRecorderControl::refusalReason(const QKeyEvent& event, const TranslatedKeyPress& press,
                                                   const ShortcutNaming& naming) {
    // The modifiers in the order the shortcuts show them: Ctrl, Alt, Shift, Super.
    const std::pair<bool, HotkeyModifier> held[] = {{press.control, HotkeyModifier::control},
                                                   {press.option, HotkeyModifier::option},
                                                   {press.shift, HotkeyModifier::shift},
                                                   {press.command, HotkeyModifier::command}};
    std::string keys;
    bool anyModifier = false;
    for (const auto& [down, modifier] : held) {
        if (!down) continue;
        keys += naming.modifierNames[static_cast<std::size_t>(modifier)] + naming.separator;
        anyModifier = true;
    }
    QString key = QKeySequence(event.key()).toString(QKeySequence::NativeText);
    if (key.isEmpty()) key = event.text();
    if (key.isEmpty()) key = QStringLiteral("this key");
    keys += key.toStdString();
    const std::string why = anyModifier ? " cannot be a global shortcut. " : " alone cannot be a global shortcut. ";
    return keys + why + naming.allowedKeysAdvice();
}

void ShortcutRecorderControl::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    // Our own popup takes the keyboard only for a moment. Another window taking it (the window manager's own
    // Alt+Tab, say) means the next key press will never come here: the recording ends, or every global shortcut
    // would stay off with nothing on screen saying why.
    if (event->reason() != Qt::PopupFocusReason) finishRecording();
}

void ShortcutRecorderControl::hideEvent(QHideEvent* event) {
    QPushButton::hideEvent(event);
    // Also when its window is hidden or closed, or another pane is shown: a recording no one can see is over.
    finishRecording();
}

void ShortcutRecorderControl::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled()) finishRecording();
}

}  // namespace vindrel
