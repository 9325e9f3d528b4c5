/*
 * Passes each key press down a fixed chain and leaves to the line edit only what nobody took.
 * Modifier keys are offered first; other presses are translated and tried against the switcher's
 * routing, then against the standard paste keys, and finally reach editText, which types, issues
 * an editing command or lets the line edit edit. The paste item of the context menu and middle
 * clicks are diverted to callbacks as well. Callbacks may be unset and are tested before use.
 */
#include "VindrelApp/Panels/WindowSwitcher/SearchCommandField.hpp"

#include <QtGui/QGuiApplication>
#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QMenu>

#include "VindrelApp/Panels/Shared/PanelVisualStyle.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherSearchTyping.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"

namespace vindrel {

SearchCommandField::SearchCommandField(XKeyCodeLookup keyCodeLookup, QWidget* parent)
    : QLineEdit(parent), keyCodeLookup_(std::move(keyCodeLookup)) {
    PanelVisualStyle::configureSearchField(*this, PanelVisualStyle::Surface::windowSwitcher);
    // These settings follow the shared style, so they win over whatever it sets for the same
    // properties.
    setFixedHeight(fieldHeight);
    setClearButtonEnabled(false);
    setFrame(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAcceptDrops(false);
}

std::optional<SearchFieldCommand> SearchCommandField::command(const QKeyEvent& event) {
    // Keypad and layout-group bits are dropped so that they cannot spoil the exact comparisons
    // below. Enter on the keypad, for example, arrives with KeypadModifier set and still gives
    // insertNewline.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    // Shift is tolerated for the movement keys, so Shift-Up is moveUp, while Ctrl-Up yields
    // nothing and stays with the line edit.
    const bool plain = (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier;
    switch (event.key()) {
        case Qt::Key_Up: return plain ? std::optional(SearchFieldCommand::moveUp) : std::nullopt;
        case Qt::Key_Down: return plain ? std::optional(SearchFieldCommand::moveDown) : std::nullopt;
        case Qt::Key_PageUp: return plain ? std::optional(SearchFieldCommand::pageUp) : std::nullopt;
        case Qt::Key_PageDown: return plain ? std::optional(SearchFieldCommand::pageDown) : std::nullopt;
        case Qt::Key_Home:
            return modifiers == Qt::ControlModifier ? std::optional(SearchFieldCommand::moveToBeginningOfDocument)
                                                    : std::nullopt;
        case Qt::Key_End:
            return modifiers == Qt::ControlModifier ? std::optional(SearchFieldCommand::moveToEndOfDocument)
                                                    : std::nullopt;
        case Qt::Key_Tab:
            if (modifiers == Qt::NoModifier) return SearchFieldCommand::insertTab;
            return modifiers == Qt::ShiftModifier ? std::optional(SearchFieldCommand::insertBacktab) : std::nullopt;
        // Qt usually reports Shift-Tab as Key_Backtab with Shift still set, so both forms are
        // accepted, as is Key_Tab with Shift above.
        case Qt::Key_Backtab:
            return modifiers == Qt::ShiftModifier || modifiers == Qt::NoModifier
                       ? std::optional(SearchFieldCommand::insertBacktab)
                       : std::nullopt;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (modifiers == Qt::NoModifier) return SearchFieldCommand::insertNewline;
            return modifiers == Qt::AltModifier ? std::optional(SearchFieldCommand::insertNewlineIgnoringFieldEditor)
                                                : std::nullopt;
        case Qt::Key_Escape: return SearchFieldCommand::cancelOperation;
        default: return std::nullopt;
    }
}

// The caller owns the returned menu and must see to its deletion; contextMenuEvent does so with
// WA_DeleteOnClose.
QMenu* SearchCommandField::makeContextMenu() {
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        // The standard menu names its items only by their (translated) texts.
        if (!action->text().startsWith(QLineEdit::tr("&Paste"))) continue;
        // The standard item would insert the clipboard as it is.
        action->disconnect();
        // With this as context the connection ends when the field is destroyed. The callback is
        // looked up when the item is chosen, so one installed after the menu was built still
        // works.
        connect(action, &QAction::triggered, this, [this] {
            if (pasteSearchText) pasteSearchText();
        });
    }
    return menu;
}

void SearchCommandField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu();
    // Since popup returns at once, the menu has to outlive this call and delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void SearchCommandField::mouseReleaseEvent(QMouseEvent* event) {
    // The base class never sees a middle release, so its own paste of the primary selection cannot
    // run. The event is accepted even when there is no selection clipboard or the field is
    // read-only.
    if (event->button() == Qt::MiddleButton) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard != nullptr && clipboard->supportsSelection() && !isReadOnly()) {
            // As the line edit does: the caret goes where the click was, then the selection is pasted there.
            deselect();
            setCursorPosition(cursorPositionAt(event->position().toPoint()));
            if (pasteSelectionText) pasteSelectionText();
        }
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

// QWidget asks this for Tab and Backtab before delivering the key press. Answering false lets the
// key continue to keyPressEvent, where it can become insertTab or insertBacktab.
bool SearchCommandField::focusNextPrevChild(bool) { return false; }

void SearchCommandField::setSearchTypingEnabled(bool enabled) {
    searchTyping_ = enabled;
    // An active input method could take keys for composition before keyPressEvent sees them, so it
    // is on only while search typing is off.
    setAttribute(Qt::WA_InputMethodEnabled, !enabled);
}

void SearchCommandField::cancelOperation() {
    if (performEscape) performEscape();
}

std::optional<std::string> SearchCommandField::charactersIgnoringModifiers(const QKeyEvent& event) {
    const quint32 keysym = event.nativeVirtualKey();
    // A key event made by the program itself carries no keysym; its text is all there is.
    if (keysym != 0 && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Latin-1 keysyms equal their characters; only printable ASCII is taken.
        if (keysym >= 0x20 && keysym <= 0x7E) return std::string(1, static_cast<char>(keysym));
        // A keysym outside the range gives no text at all instead of falling back to the event's
        // text: 0x61 yields "a", but 0xE9 yields nothing.
        return std::nullopt;
    }
    const QString text = event.text();
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

bool SearchCommandField::event(QEvent* event) {
    // A claimed event ends here, before QLineEdit can dispatch it to the key handlers.
    if (SwitcherViewKeys::claimCloseShortcut(*event, keyCodeLookup_, closePanel)) return true;
    return QLineEdit::event(event);
}

void SearchCommandField::keyPressEvent(QKeyEvent* event) {
    if (SwitcherViewKeys::offerModifierKey(*event, holdShortcutReleased)) return;
    // A modifier pressed by itself skips translation and routing, since it can neither type nor be
    // a command.
    if (isModifierKeyEvent(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const TranslatedKeyPress key = KeyEventTranslation::translate(*event, keyCodeLookup_);
    if (SwitcherKeyRouting::searchFieldKeyDown(key, *this)) {
        event->accept();
        return;
    }
    // Catches paste keys the routing declined. The callback's answer is ignored and the event is
    // consumed even without a callback, so the raw clipboard never gets in this way.
    if (event->matches(QKeySequence::Paste)) {
        // The line edit's own paste would take the clipboard as it is.
        if (pasteSearchText) pasteSearchText();
        event->accept();
        return;
    }
    editText(event, key);
}

void SearchCommandField::keyReleaseEvent(QKeyEvent* event) {
    if (SwitcherViewKeys::offerModifierKey(*event, holdShortcutReleased)) return;
    QLineEdit::keyReleaseEvent(event);
}

void SearchCommandField::editText(QKeyEvent* event, const TranslatedKeyPress& key) {
    // A key code is needed to find the character by position, and the check for negative values
    // keeps the unsigned cast below meaningful. When no text results, the press goes on to the
    // steps below.
    if (searchTyping_ && !key.command && !key.control && !key.option && key.keyCode && *key.keyCode >= 0) {
        const auto text = SwitcherSearchTyping::text(static_cast<std::uint32_t>(*key.keyCode),
                                                     charactersIgnoringModifiers(*event));
        if (text) {
            // Replaces the selection, as typing does.
            insert(QString::fromStdString(*text));
            event->accept();
            return;
        }
    }
    // A command counts as handled only if the callback returns true; a declined Ctrl-Home, for
    // instance, falls through to the line edit, which moves its own caret.
    if (const std::optional<SearchFieldCommand> editing = command(*event);
        editing && performCommand && performCommand(*editing)) {
        event->accept();
        return;
    }
    // The routing can match its cancel shortcut only when the press has a translated key code.
    // Here Escape is recognised by its Qt key, so it still works without one.
    if (event->key() == Qt::Key_Escape) {
        cancelOperation();
        return;
    }
    if (key.command || key.control || key.option) {
        // The field types only keys without Super, Control or Alt: such a key keeps its editing meaning
        // (select all, delete a word, undo...) but never types its character.
        QKeyEvent untyped(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                          event->nativeVirtualKey(), event->nativeModifiers(), QString(), event->isAutoRepeat(),
                          event->count(), event->device());
        untyped.setTimestamp(event->timestamp());
        // Starting from not accepted makes the flag report what the line edit did with the copy;
        // that answer is then carried back to the real event, which decides whether the key
        // travels on to the parent.
        untyped.setAccepted(false);
        QLineEdit::keyPressEvent(&untyped);
        event->setAccepted(untyped.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace vindrel
