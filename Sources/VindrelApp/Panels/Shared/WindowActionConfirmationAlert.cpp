/*
 * Turns the presentation resolved for an action into a two-button warning and maps the answer back
 * to an optional. The presentation itself is returned on refusal, so the caller has its texts at
 * hand.
 */
#include "VindrelApp/Panels/Shared/WindowActionConfirmationAlert.hpp"

#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

std::optional<WindowActionConfirmationPresentation> WindowActionConfirmationAlert::cancellationIfDenied(
    WindowAction action, const WindowItem& item, AlertPresenter& alerts) {
    auto presentation = WindowActionConfirmationPresentationResolver::presentation(action, item);
    if (!presentation) return std::nullopt;
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.messageText = PlainText::fromUtf8(presentation->title);
    request.informativeText = PlainText::fromUtf8(presentation->message);
    // The positions matter: 0 cancels and 1 confirms, and the default, the Escape button and the
    // answer test below rely on them.
    request.buttonTitles = {PlainText::forButton(PlainText::fromUtf8(presentation->cancelButtonTitle)),
                            PlainText::forButton(PlainText::fromUtf8(presentation->confirmButtonTitle))};
    // The safe answer is the default one.
    request.defaultButton = 0;
    request.escapeButton = 0;
    const std::optional<int> answer = alerts.present(request);
    // An empty answer counts as declined, like 0.
    if (answer == 1) return std::nullopt;
    return presentation;
}

}  // namespace vindrel
