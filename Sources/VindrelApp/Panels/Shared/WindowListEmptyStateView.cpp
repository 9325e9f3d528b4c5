/*
 * Builds a centred column of symbol, title, detail and buttons once, then refills it for each
 * empty state. configure() sets the texts and the first button from the presentation; present()
 * calls it and then settles both buttons by whether they have a title and a handler. The public
 * handler members are the link to the owner: the click connections made in the constructor read
 * them. A button that is not offered is hidden and emptied.
 */
#include "VindrelApp/Panels/Shared/WindowListEmptyStateView.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/SymbolImageView.hpp"

namespace vindrel {

// The children are created without a parent; adding them to the layouts installed on this widget
// makes it their owner.
WindowListEmptyStateView::WindowListEmptyStateView(QWidget* parent)
    : QWidget(parent),
      imageView_(new SymbolImageView(26, PanelColors::tertiaryLabel)),
      titleLabel_(new PanelTextLabel(1)),
      detailLabel_(new PanelTextLabel(3)),
      actionButton_(new QPushButton()),
      secondaryActionButton_(new QPushButton()) {
    titleLabel_->setLabelFont(PanelFonts::system(14, QFont::DemiBold));
    titleLabel_->setColorRole(PanelColors::label);
    titleLabel_->setCentered(true);
    // The ignored width keeps a long title from widening the view: the label takes the width it is
    // given.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    detailLabel_->setLabelFont(PanelFonts::system(11.5, QFont::Normal));
    detailLabel_->setColorRole(PanelColors::secondaryLabel);
    detailLabel_->setCentered(true);
    QSizePolicy detailPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lets the layout ask for a height that suits the width given, as text of up to three lines
    // needs.
    detailPolicy.setHeightForWidth(true);
    detailLabel_->setSizePolicy(detailPolicy);

    for (QPushButton* button : {actionButton_, secondaryActionButton_}) {
        // Keeps Enter from pressing these buttons through auto-default when the view sits in a
        // dialog.
        button->setAutoDefault(false);
        button->hide();
    }
    QObject::connect(actionButton_, &QPushButton::clicked, this, [this] {
        // Looked up at click time, so the handler can be replaced without reconnecting; an unset
        // one makes the click do nothing.
        if (actionHandler) actionHandler();
    });
    QObject::connect(secondaryActionButton_, &QPushButton::clicked, this, [this] {
        if (secondaryActionHandler) secondaryActionHandler();
    });

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(6);
    // Equal stretches on both sides centre the buttons, whether one or both are shown.
    buttonRow->addStretch(1);
    buttonRow->addWidget(actionButton_, 0, Qt::AlignVCenter);
    buttonRow->addWidget(secondaryActionButton_, 0, Qt::AlignVCenter);
    buttonRow->addStretch(1);

    // 8 above the 26-pixel image, 6 between it and the texts, 10 at the sides, 8 below.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(0);
    column->addWidget(imageView_, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(titleLabel_);
    column->addSpacing(5);
    column->addWidget(detailLabel_);
    column->addSpacing(5);
    column->addLayout(buttonRow);
}

void WindowListEmptyStateView::setButtonTitle(QPushButton& button, const std::string& title) {
    button.setText(PlainText::forButton(PlainText::fromUtf8(title)));
}

void WindowListEmptyStateView::configure(const std::string& symbolName,
                                         const WindowListEmptyStateViewPresentation& presentation) {
    imageView_->setSymbolName(symbolName);
    titleLabel_->setText(PlainText::fromUtf8(presentation.title));
    detailLabel_->setText(PlainText::fromUtf8(presentation.detail));
    PlainText::setToolTip(*this, PlainText::fromUtf8(presentation.toolTip));
    AccessibilityText::set(*this, PlainText::fromUtf8(presentation.accessibilityLabel),
                           PlainText::fromUtf8(presentation.accessibilityHelp));
    setButtonTitle(*actionButton_, presentation.actionTitle.value_or(""));
    AccessibilityText::set(*actionButton_, PlainText::fromUtf8(presentation.actionAccessibilityLabel.value_or("")),
                           PlainText::fromUtf8(presentation.actionAccessibilityHelp.value_or("")));
    // The title alone decides here, so the button shows even while no handler is set; present()
    // adds that condition afterwards.
    actionButton_->setHidden(!presentation.actionTitle.has_value());
}

namespace {

// Empties the texts as well as hiding the button, so nothing of an earlier state is left on it.
void clearButton(QPushButton& button) {
    WindowListEmptyStateView::setButtonTitle(button, "");
    button.setToolTip(QString());
    AccessibilityText::set(button, QString(), QString());
    button.hide();
}

}  // namespace

void WindowListEmptyStateView::present(const std::string& symbolName,
                                       const WindowListEmptyStateViewPresentation& presentation,
                                       std::function<void()> primaryHandler,
                                       const std::optional<std::string>& secondaryTitle,
                                       std::function<void()> secondaryHandler) {
    // Must come before the button code below: it can show the first button for its title alone,
    // and the handler test then hides it again if there is no handler.
    configure(symbolName, presentation);
    PlainText::setToolTip(*titleLabel_, PlainText::fromUtf8(presentation.title));
    PlainText::setToolTip(*detailLabel_, PlainText::fromUtf8(presentation.detail));
    // Stored before the tests below, which read the members because the parameters have been moved
    // from.
    actionHandler = std::move(primaryHandler);
    secondaryActionHandler = std::move(secondaryHandler);

    QPushButton& primary = *actionButton_;
    if (actionHandler && presentation.actionTitle) {
        setButtonTitle(primary, *presentation.actionTitle);
        PlainText::setToolTip(primary, PlainText::fromUtf8(presentation.actionAccessibilityHelp.value_or("")));
        AccessibilityText::set(primary, PlainText::fromUtf8(presentation.actionAccessibilityLabel.value_or("")),
                               PlainText::fromUtf8(presentation.actionAccessibilityHelp.value_or("")));
        primary.show();
    } else {
        clearButton(primary);
    }
    QPushButton& secondary = *secondaryActionButton_;
    // An empty string still counts as a title here; std::nullopt is what leaves the button out.
    if (secondaryActionHandler && secondaryTitle) {
        setButtonTitle(secondary, *secondaryTitle);
        secondary.setToolTip(QString::fromUtf8(secondaryActionHelp));
        AccessibilityText::set(secondary, PlainText::fromUtf8(*secondaryTitle), QString::fromUtf8(secondaryActionHelp));
        secondary.show();
    } else {
        clearButton(secondary);
    }
}

QList<QWidget*> WindowListEmptyStateView::accessibilityChildren() const {
    QList<QWidget*> children;
    for (QPushButton* button : {actionButton_, secondaryActionButton_}) {
        // isHidden() reflects the button's own state, not its parents', so an offered button is
        // listed even while the whole view is not on screen.
        if (!button->isHidden()) children.append(button);
    }
    return children;
}

}  // namespace vindrel
