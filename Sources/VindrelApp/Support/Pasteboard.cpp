/*
 * Reads plain text from Qt's clipboard or primary selection, giving nullopt when the clipboard
 * object, selection support or text is absent.
 */
#include "VindrelApp/Support/Pasteboard.hpp"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtCore/QMimeData>

namespace vindrel {

std::optional<std::string> ApplicationPasteboard::plainText(PasteboardSource source) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return std::nullopt;
    const QClipboard::Mode mode = source == PasteboardSource::selection ? QClipboard::Selection : QClipboard::Clipboard;
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return std::nullopt;
    const QMimeData* data = clipboard->mimeData(mode);
    if (data == nullptr || !data->hasText()) return std::nullopt;
    // toStdString encodes as UTF-8, so the byte count can exceed the QString's length.
    return data->text().toStdString();
}

}  // namespace vindrel
