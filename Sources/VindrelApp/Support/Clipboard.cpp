#include "VindrelApp/Support/Clipboard.hpp"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace vindrel {

bool SystemClipboard::writeText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(text, QClipboard::Clipboard);
    if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
    // Without a clipboard owner the text does not stick; reading it back tells.
    return clipboard->text(QClipboard::Clipboard) == text;
}

}  // namespace vindrel
