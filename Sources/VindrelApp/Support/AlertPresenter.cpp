/*
 * Turns an AlertRequest into a message box, runs it modally and translates the clicked button back
 * into its position in buttonTitles. The local vector of buttons keeps the order of the titles, so
 * it serves both to find the default and Escape buttons and to work out the answer.
 */
#include "VindrelApp/Support/AlertPresenter.hpp"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <vector>

#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel {

namespace {

QMessageBox::Icon iconFor(AlertStyle style) {
    switch (style) {
    case AlertStyle::warning: return QMessageBox::Warning;
    case AlertStyle::informational: return QMessageBox::Information;
    case AlertStyle::critical: return QMessageBox::Critical;
    }
    // Reached only by a value outside the enumerators.
    return QMessageBox::Warning;
}

}  // namespace

std::optional<int> MessageBoxAlertPresenter::present(const AlertRequest& request) {
    QWidget* parent = parent_ ? parent_() : nullptr;
    QMessageBox box(parent != nullptr ? parent->window() : nullptr);
    box.setIcon(iconFor(request.style));
    // The product's name, not the executable's ("vindrel"); Qt's display name is left unset, as it would be
    // appended to every window title.
    box.setWindowTitle(QString::fromUtf8(VindrelProduct::displayName));
    // The message is bold; both texts are escaped, so markup in a window title shows as typed.
    box.setText(QStringLiteral("<b>") + PlainText::forRichTextWidget(request.messageText) + QStringLiteral("</b>"));
    box.setInformativeText(PlainText::forRichTextWidget(request.informativeText));
    std::vector<QPushButton*> buttons;
    for (const QString& title : request.buttonTitles) {
        buttons.push_back(box.addButton(title, QMessageBox::AcceptRole));
    }
    // An index outside the titles gives null, and the box then keeps Qt's own choice of default or
    // Escape button.
    const auto buttonAt = [&](int index) -> QPushButton* {
        return index >= 0 && static_cast<std::size_t>(index) < buttons.size() ? buttons[static_cast<std::size_t>(index)]
                                                                              : nullptr;
    };
    if (QPushButton* defaultButton = buttonAt(request.defaultButton)) box.setDefaultButton(defaultButton);
    if (request.escapeButton) {
        if (QPushButton* escapeButton = buttonAt(*request.escapeButton)) box.setEscapeButton(escapeButton);
    }
    // Set before show(), because changing window flags hides a widget that is already visible.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    // With the titles Delete and Cancel, clicking Cancel gives 1. Escape counts as a click on the
    // box's escape button; a box closed with no listed button clicked gives none.
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (box.clickedButton() == buttons[index]) return static_cast<int>(index);
    }
    return std::nullopt;
}

}  // namespace vindrel
