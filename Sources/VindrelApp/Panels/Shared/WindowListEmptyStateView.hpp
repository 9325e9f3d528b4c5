#pragma once

#include <QtWidgets/QWidget>
#include <functional>
#include <string>

#include "VindrelCore/Presentation/WindowListEmptyStateViewPresentation.hpp"

class QPushButton;

namespace vindrel {

class PanelTextLabel;
class SymbolImageView;

// Shown in place of a window list with nothing to show: a symbol, a bold title, a detail of up to three lines
// and up to two buttons, stacked and centred. The owner fills it and installs one handler per button.
class WindowListEmptyStateView final : public QWidget {
public:
    explicit WindowListEmptyStateView(QWidget* parent = nullptr);

    SymbolImageView& imageView() const { return *imageView_; }
    PanelTextLabel& titleLabel() const { return *titleLabel_; }
    PanelTextLabel& detailLabel() const { return *detailLabel_; }
    QPushButton& actionButton() const { return *actionButton_; }
    QPushButton& secondaryActionButton() const { return *secondaryActionButton_; }

    std::function<void()> actionHandler;
    std::function<void()> secondaryActionHandler;

    // Fills everything from the presentation: texts, tooltip, accessibility texts and the first button (shown
    // exactly when the presentation has an action title). The secondary button is left as it is.
    void configure(const std::string& symbolName, const WindowListEmptyStateViewPresentation& presentation);
    // Fills the view for a list with nothing to show and installs both handlers: `configure`, the labels' tool
    // tips, the first button with the presentation's action (shown only with a handler) and the second button
    // with its title and the diagnostics help (shown only with a title and a handler). Visibility of the view
    // itself is the owner's.
    void present(const std::string& symbolName, const WindowListEmptyStateViewPresentation& presentation,
                 std::function<void()> primaryHandler, const std::optional<std::string>& secondaryTitle,
                 std::function<void()> secondaryHandler);
    // The tool tip and help of the second button, which copies the support summary.
    static constexpr const char* secondaryActionHelp = "Open runtime diagnostics.";
    // Sets a button's title, shown as written.
    static void setButtonTitle(QPushButton& button, const std::string& title);

    // What assistive technology reaches inside the view: the buttons that are shown, in order.
    QList<QWidget*> accessibilityChildren() const;

private:
    SymbolImageView* imageView_;
    PanelTextLabel* titleLabel_;
    PanelTextLabel* detailLabel_;
    QPushButton* actionButton_;
    QPushButton* secondaryActionButton_;
};

}  // namespace vindrel
