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
