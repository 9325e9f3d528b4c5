#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace vindrel {

enum class AlertStyle { warning, informational, critical };

// One modal alert: a bold message, an informative text below it and its buttons in order.
struct AlertRequest {
    AlertStyle style = AlertStyle::warning;
    QString messageText;
    QString informativeText;
    QStringList buttonTitles;
    // Return answers with this button; Escape with `escapeButton` (none: Escape dismisses without an answer).
    int defaultButton = 0;
    std::optional<int> escapeButton;
};

// Shows alerts and answers the index of the chosen button, or none when the alert was dismissed otherwise.
// Running an alert nests an event loop: code after it re-checks whatever state it relies on.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    virtual std::optional<int> present(const AlertRequest& request) = 0;
};

// The application's presenter: a QMessageBox in front of other windows. Texts are shown literally.
class MessageBoxAlertPresenter final : public AlertPresenter {
public:
    // The window each alert belongs to, asked for when it is shown (an always-on-top panel keeps its alerts
    // above it that way); none: a window of its own.
    using ParentLookup = std::function<QWidget*()>;

    explicit MessageBoxAlertPresenter(ParentLookup parent = {}) : parent_(std::move(parent)) {}

    std::optional<int> present(const AlertRequest& request) override;

private:
    ParentLookup parent_;
};

}  // namespace vindrel
