#pragma once

#include <QtCore/QString>
#include <string_view>

class QLabel;
class QWidget;

// Text from other programs (titles, application names) is never read as rich text: Qt widgets guess at
// markup unless told otherwise, so every such text reaches a widget through these helpers.
namespace vindrel::PlainText {

QString fromUtf8(std::string_view text);

// For one-line labels: line breaks and other control characters become spaces, one for one, so the UTF-16
// length and highlight ranges stay valid.
QString singleLine(const QString& text);

// A label that shows `text` literally.
void setLabelText(QLabel& label, const QString& text);

// Tooltips and message boxes guess rich text; this form shows the text literally. Empty stays empty (no tooltip).
QString forRichTextWidget(const QString& text);
void setToolTip(QWidget& widget, const QString& text);

// A button or menu title shown as written: "&" is not a mnemonic marker.
QString forButton(const QString& text);

}  // namespace vindrel::PlainText
