#pragma once

#include <QtWidgets/QLineEdit>
#include <functional>
#include <optional>
#include <string>

#include "VindrelApp/Panels/WindowSwitcher/SwitcherKeyRouting.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"

namespace vindrel {

// The switcher's search field: a frameless line edit 32 pixels high in an 18-pixel font, without a clear
// button. Keys that mean something to the switcher go to its callbacks in a fixed order; the rest edit the
// text. While search typing is on (the switcher owns the keyboard), input methods are off and a key without
// Super, Control or Alt types the plain ASCII character of its position, whatever the layout.
class SearchCommandField final : public QLineEdit, public SearchFieldKeyCallbacks {
public:
    static constexpr int fieldHeight = 32;

    explicit SearchCommandField(XKeyCodeLookup keyCodeLookup = {}, QWidget* parent = nullptr);

    // A modifier key went down or up; true when the release was consumed.
    std::function<bool(const QKeyEvent&)> holdShortcutReleased;

    bool isSearchTypingEnabled() const { return searchTyping_; }
    void setSearchTypingEnabled(bool enabled);

    // What Escape does when nothing else took it.
    void cancelOperation();

    // The key's characters ignoring Super, Control and Alt: under X11 its keysym when that is printable ASCII,
    // elsewhere the event's text.
    static std::optional<std::string> charactersIgnoringModifiers(const QKeyEvent& event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The text editing of the field itself (the last step).
    void editText(QKeyEvent* event, const TranslatedKeyPress& key);

    XKeyCodeLookup keyCodeLookup_;
    bool searchTyping_ = false;
};

}  // namespace vindrel
