#include "VindrelApp/Panels/Shared/WindowListContextMenu.hpp"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>

#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Domain/Windowing/WindowListMenuCommand.hpp"

namespace vindrel::WindowListContextMenu {

namespace {

QKeySequence keySequence(const WindowListMenuCommand& command) {
    const std::string_view key = command.menuKeyEquivalent();
    int qtKey = 0;
    if (key == "\r") {
        qtKey = Qt::Key_Return;
    } else if (key == "\b") {
        qtKey = Qt::Key_Backspace;
    } else if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
        qtKey = Qt::Key_A + (key[0] - 'a');
    }
    // Command is the Super key, which Qt calls Meta.
    return command.usesCommandModifier() ? QKeySequence(QKeyCombination(Qt::MetaModifier, Qt::Key(qtKey)))
                                         : QKeySequence(QKeyCombination(Qt::Key(qtKey)));
}

// The shortcut column's text: Qt would name the Super key "Meta", which no other text of the application does.
QString shortcutText(const WindowListMenuCommand& command, const ShortcutNaming& naming) {
    const std::string_view key = command.menuKeyEquivalent();
    QString keyName;
    if (key == "\r") {
        keyName = QStringLiteral("Return");
    } else if (key == "\b") {
        keyName = QStringLiteral("Backspace");
    } else {
        keyName = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).toUpper();
    }
    if (!command.usesCommandModifier()) return keyName;
    return QString::fromStdString(naming.modifierNames[static_cast<std::size_t>(HotkeyModifier::command)] +
                                  naming.separator) +
           keyName;
}

}  // namespace

std::unique_ptr<QMenu> make(QObject& target, Handler activate, Handler action, const ShortcutNaming& naming) {
    auto menu = std::make_unique<QMenu>();
    const auto& commands = WindowListMenuCommand::defaultCommands();
    for (std::size_t index = 0; index < commands.size(); ++index) {
        const WindowListMenuCommand& command = commands[index];
        if (index == 1) menu->addSeparator();
        // The text after the tab fills the menu's shortcut column in place of Qt's name for the key sequence.
        auto* item = menu->addAction(PlainText::forButton(PlainText::fromUtf8(command.menuTitle())) + QLatin1Char('\t') +
                                     shortcutText(command, naming));
        item->setShortcut(keySequence(command));
        // Shown beside the title; the list's own key handling carries the shortcuts out.
        item->setShortcutContext(Qt::WidgetShortcut);
        item->setShortcutVisibleInContextMenu(true);
        item->setData(PlainText::fromUtf8(command.representedObject()));
        const bool activates = std::holds_alternative<WindowListMenuCommand::ActivateWindow>(command.value);
        const Handler& handler = activates ? activate : action;
        QObject::connect(item, &QAction::triggered, &target, [handler, item] {
            if (handler) handler(*item);
        });
    }
    return menu;
}

}  // namespace vindrel::WindowListContextMenu
