#pragma once

#include <QtWidgets/QLineEdit>
#include <functional>
#include <optional>
#include <string>

#include "VindrelApp/Panels/WindowSwitcher/SwitcherKeyRouting.hpp"
#include "VindrelApp/Support/KeyEventTranslation.hpp"

class QMenu;

namespace vindrel {

// The text-editing commands of the field that the switcher may take over; the field performs any it declines.
enum class SearchFieldCommand {
    moveUp,
    moveDown,
    pageUp,
    pageDown,
    moveToBeginningOfDocument,
    moveToEndOfDocument,
    insertTab,
    insertBacktab,
    insertNewline,
    insertNewlineIgnoringFieldEditor,
    cancelOperation,
};

// The switcher's search field: a frameless line edit 32 pixels high in an 18-pixel font, without a clear
// button. Keys that mean something to the switcher go to its callbacks in a fixed order; the rest edit the
// text. While search typing is on (the switcher owns the keyboard), input methods are off and a key without
// Super, Control or Alt types the plain ASCII character of its position, whatever the layout. Every paste
// (Super-V, Ctrl-V, the context menu, a middle click) goes through the switcher's callbacks, so pasted text is
// cleaned the same way; dropped text is refused.
class SearchCommandField final : public QLineEdit, public SearchFieldKeyCallbacks {
public:
    static constexpr int fieldHeight = 32;

    explicit SearchCommandField(XKeyCodeLookup keyCodeLookup = {}, QWidget* parent = nullptr);

    // A modifier key went down or up; true when the release was consumed.
    std::function<bool(const QKeyEvent&)> holdShortcutReleased;
    // A key the field's own order did not take, as an editing command; true when the switcher took it.
    std::function<bool(SearchFieldCommand)> performCommand;
    // A middle click pastes the primary selection; true when consumed.
    std::function<bool()> pasteSelectionText;

    // The command a key press stands for, if it is one the switcher may take.
    static std::optional<SearchFieldCommand> command(const QKeyEvent& event);
    // The field's context menu, its paste item going through the switcher's paste.
    QMenu* makeContextMenu();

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
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Tab and Backtab move the switcher's selection; they never move the focus.
    bool focusNextPrevChild(bool next) override;

private:
    // The text editing of the field itself (the last step).
    void editText(QKeyEvent* event, const TranslatedKeyPress& key);

    XKeyCodeLookup keyCodeLookup_;
    bool searchTyping_ = false;
};

}  // namespace vindrel
