#pragma once

#include <QtCore/QString>
#include <QtWidgets/QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "VindrelApp/Support/KeyEventTranslation.hpp"
#include "VindrelCore/Presentation/HostPlatformDescription.hpp"
#include "VindrelCore/Support/NotificationCenter.hpp"

namespace vindrel {

namespace NotificationName {
// A shortcut recorder took the keyboard; the recorder is the sender.
inline constexpr std::string_view vindrelShortcutRecordingDidBegin = "VindrelShortcutRecordingDidBegin";
// The recorder let the keyboard go, with a new shortcut or without. Two recorders can interleave these, so
// observers count them.
inline constexpr std::string_view vindrelShortcutRecordingDidEnd = "VindrelShortcutRecordingDidEnd";
}  // namespace NotificationName

// The button that shows one global shortcut and, when pressed, records the next key press as the new one.
// While it records it takes every key press of the application (before any window, menu or action shortcut),
// and the begin and end notifications let the application stop its global shortcuts meanwhile. Every begin is
// followed by exactly one end from the same recorder: on an accepted key, Escape, losing the focus (its window
// losing the keyboard included), being hidden, being disabled, or being destroyed.
class ShortcutRecorderControl final : public QPushButton {
public:
    explicit ShortcutRecorderControl(XKeyCodeLookup keyCodeLookup = {},
                                     std::shared_ptr<NotificationCenter> notificationCenter = NotificationCenter::shared(),
                                     QWidget* parent = nullptr);
    ~ShortcutRecorderControl() override;

    // Called after a key press was recorded.
    std::function<void()> onChange;
    // Sounds when a key press cannot be a shortcut (the system bell unless replaced).
    std::function<void()> beep;
    // Then says why, with the press as the title names keys ("Super+J cannot be a global shortcut. Use ...").
    std::function<void(const std::string& reason)> onRefused;

    // The shortcut as stored in the settings ("Command-Tab"). Writing calls nothing and posts nothing; the
    // title follows only while not recording.
    const std::string& shortcutDescription() const { return shortcutDescription_; }
    void setShortcutDescription(const std::string& description);

    bool isRecording() const { return recording_ != nullptr; }
    // Starts recording, unless disabled or already recording.
    void beginRecording();

    // How the title names a shortcut's keys; the symbol form unless set.
    void setShortcutNaming(ShortcutNaming naming);

    // The title for a shortcut text: its form under `naming`, the text itself when it is no shortcut,
    // "Record Shortcut" when empty.
    static QString displayText(std::string_view description, const ShortcutNaming& naming = {});
    // Why a press cannot be recorded: the keys pressed, as `naming` names modifiers, and what may be used.
    static std::string refusalReason(const QKeyEvent& event, const TranslatedKeyPress& press,
                                     const ShortcutNaming& naming);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void nextCheckState() override {}

private:
    class RecordingScope;

    void capture(const QKeyEvent& event);
    void finishRecording();
    void showIdleState();

    XKeyCodeLookup keyCodeLookup_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
    std::string shortcutDescription_;
    ShortcutNaming shortcutNaming_;
    // Present exactly while recording: it holds the application's key filter and, when it ends, removes the
    // filter and posts the end, whatever ends it (even the recorder's destruction).
    std::unique_ptr<RecordingScope> recording_;
};

}  // namespace vindrel
