#include "VindrelApp/Panels/WindowSwitcher/SearchCommandField.hpp"

#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

#include "VindrelApp/Panels/Shared/PanelVisualStyle.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherSearchTyping.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"

namespace vindrel {

SearchCommandField::SearchCommandField(XKeyCodeLookup keyCodeLookup, QWidget* parent)
    : QLineEdit(parent), keyCodeLookup_(std::move(keyCodeLookup)) {
    PanelVisualStyle::configureSearchField(*this, PanelVisualStyle::Surface::windowSwitcher);
    setFixedHeight(fieldHeight);
    setClearButtonEnabled(false);
    setFrame(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SearchCommandField::setSearchTypingEnabled(bool enabled) {
    searchTyping_ = enabled;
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
        return std::nullopt;
    }
    const QString text = event.text();
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

bool SearchCommandField::event(QEvent* event) {
    if (SwitcherViewKeys::claimCloseShortcut(*event, keyCodeLookup_, closePanel)) return true;
    return QLineEdit::event(event);
}

void SearchCommandField::keyPressEvent(QKeyEvent* event) {
    if (SwitcherViewKeys::offerModifierKey(*event, holdShortcutReleased)) return;
    if (isModifierKeyEvent(*event)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const TranslatedKeyPress key = KeyEventTranslation::translate(*event, keyCodeLookup_);
    if (SwitcherKeyRouting::searchFieldKeyDown(key, *this)) {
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
    if (event->key() == Qt::Key_Escape) {
        cancelOperation();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace vindrel
