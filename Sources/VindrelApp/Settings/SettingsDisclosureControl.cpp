/*
 * Keeps a checkable triangle and a flat title button in step with one expanded flag. A click on
 * either goes through setExpanded, which stores the flag and updates the triangle, and is then
 * reported through onToggle; calls from code stop before that report. The triangle alone takes
 * keyboard focus and carries the accessibility texts.
 */
#include "VindrelApp/Settings/SettingsDisclosureControl.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

SettingsDisclosureControl::SettingsDisclosureControl(const QString& title, const QString& help, QWidget* parent)
    : QWidget(parent), triangle_(new QToolButton(this)), titleButton_(new QPushButton(this)) {
    triangle_->setCheckable(true);
    triangle_->setAutoRaise(true);
    triangle_->setFocusPolicy(Qt::StrongFocus);
    AccessibilityText::set(*triangle_, title, help);
    // Qt's `clicked` comes from the user (or a press action), never from `setChecked`.
    QObject::connect(triangle_, &QToolButton::clicked, this, [this] { triangleClicked(); });

    titleButton_->setText(PlainText::forButton(title));
    titleButton_->setFlat(true);
    titleButton_->setFont(PanelFonts::system(12, QFont::DemiBold));
    // Keeps Tab from stopping twice on what is one control.
    titleButton_->setFocusPolicy(Qt::NoFocus);
    titleButton_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px 2px; text-align: left; }"));
    PlainText::setToolTip(*titleButton_, help);
    // The triangle speaks for the control.
    AccessibilityText::setHidden(*titleButton_);
    QObject::connect(titleButton_, &QPushButton::clicked, this, [this] { titleClicked(); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(triangle_, 0, Qt::AlignVCenter);
    layout->addWidget(titleButton_, 0, Qt::AlignVCenter);
    showState();
}

void SettingsDisclosureControl::setExpanded(bool expanded) {
    expanded_ = expanded;
    showState();
}

// Derives the check state, arrow and spoken value from expanded_, so the three agree. setChecked
// emits no `clicked`, so this cannot loop back into triangleClicked.
void SettingsDisclosureControl::showState() {
    triangle_->setChecked(expanded_);
    triangle_->setArrowType(expanded_ ? Qt::DownArrow : Qt::RightArrow);
    AccessibilityText::setValue(*triangle_, expanded_ ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
}

void SettingsDisclosureControl::triangleClicked() {
    // The triangle has already flipped its own state.
    setExpanded(triangle_->isChecked());
    // Runs after the state is stored, so a handler that reads isExpanded sees the new value.
    if (onToggle) onToggle();
}

void SettingsDisclosureControl::titleClicked() {
    // The title button is not checkable, so the triangle still holds the old state: collapsed
    // reads false here and becomes true.
    setExpanded(!triangle_->isChecked());
    if (onToggle) onToggle();
}

}  // namespace vindrel
