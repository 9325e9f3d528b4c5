#include "VindrelApp/Support/ClipboardWriter.hpp"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace vindrel {

bool SystemClipboardWriter::setText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    const QString value = QString::fromStdString(text);
    clipboard->setText(value, QClipboard::Clipboard);
    // Taking the selection can fail (no display); reading back says whether it held.
    return clipboard->text(QClipboard::Clipboard) == value;
}

}  // namespace vindrel
