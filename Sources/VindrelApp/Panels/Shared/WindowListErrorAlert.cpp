/*
 * Builds a warning with the title as main text and the message as informative text. Index 0, the
 * OK button, is also the Escape answer, so the result carries no choice and is dropped.
 */
#include "VindrelApp/Panels/Shared/WindowListErrorAlert.hpp"

#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

void WindowListErrorAlert::show(const std::string& message, const std::string& title, AlertPresenter& alerts) {
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.messageText = PlainText::fromUtf8(title);
    request.informativeText = PlainText::fromUtf8(message);
    request.buttonTitles = {QStringLiteral("OK")};
    request.defaultButton = 0;
    request.escapeButton = 0;
    alerts.present(request);
}

}  // namespace vindrel
