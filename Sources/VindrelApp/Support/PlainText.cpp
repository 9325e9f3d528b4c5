/*
 * Converts foreign text into forms that Qt widgets show literally, each helper countering one kind
 * of interpretation.
 */
#include "VindrelApp/Support/PlainText.hpp"

#include <QtGui/QTextDocument>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace vindrel::PlainText {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString singleLine(const QString& text) {
    QString result = text;
    for (QChar& character : result) {
        const char16_t unit = character.unicode();
        // The line and paragraph separators are not in the control category, so they are tested by
        // value.
        const bool lineOrControl = character.category() == QChar::Other_Control || unit == 0x2028 || unit == 0x2029;
        if (lineOrControl) character = QChar(u' ');
    }
    return result;
}

void setLabelText(QLabel& label, const QString& text) {
    label.setTextFormat(Qt::PlainText);
    label.setText(text);
}

QString forRichTextWidget(const QString& text) {
    if (text.isEmpty()) return {};
    // Escapes markup characters, so "<b>" appears as typed.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

void setToolTip(QWidget& widget, const QString& text) { widget.setToolTip(forRichTextWidget(text)); }

QString forButton(const QString& text) {
    QString escaped = text;
    // "Save & Exit" becomes "Save && Exit", which Qt draws with one ampersand.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

}  // namespace vindrel::PlainText
