/*
 * Builds the sidebar page from a stack of radio buttons and two segmented controls, and translates
 * between those controls and `AppSettings`. `apply` pushes settings into the controls, and
 * `update` writes their state back into a settings value that the caller passes in. An edit by the
 * user goes through `accessModeChanged` or `controlChanged`, which refresh what is enabled before
 * reporting through `onChange`. The access mode lives in the buttons, with `appliedAccessMode_`
 * answering when none of them is on.
 */
#include "VindrelApp/Settings/SettingsSidebarPane.hpp"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "VindrelApp/Settings/SettingsLayout.hpp"
#include "VindrelApp/Settings/SettingsSegmentedControl.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

namespace {

constexpr int labelWidth = 160;

QString qtText(std::string_view text) { return PlainText::fromUtf8(text); }

// Segment indexes: the edge's 0 is left; the display scope's 0 is the current display, although the scope's
// cases list all displays first.
constexpr int rightEdgeSegment = 1;
constexpr int currentDisplaySegment = 0;

}  // namespace

// No button is checked here, so until the first `apply` the mode of the default settings is what
// `selectedAccessMode` returns.
SettingsSidebarPane::SettingsSidebarPane()
    : screenEdgeControl_(new SettingsSegmentedControl({QStringLiteral("Left"), QStringLiteral("Right")})),
      displayScopeControl_(
          new SettingsSegmentedControl({QStringLiteral("Current Display"), QStringLiteral("All Displays")})),
      appliedAccessMode_(sidebar_access_mode::current(AppSettings::defaults())) {
    auto* radioStack = new QWidget;
    auto* radioLayout = new QVBoxLayout(radioStack);
    radioLayout->setContentsMargins(0, 0, 0, 0);
    radioLayout->setSpacing(6);
    // Exclusive by hand: `select` decides which button is on.
    auto* group = new QButtonGroup(radioStack);
    group->setExclusive(false);
    for (SidebarAccessMode mode : sidebar_access_mode::allCases) {
        auto* button = new QRadioButton(PlainText::forButton(qtText(sidebar_access_mode::title(mode))));
        // Radio buttons under one parent exclude each other by default. That is switched off like
        // the group's exclusivity, so that `select` can also leave all of them off.
        button->setAutoExclusive(false);
        const QString help = qtText(sidebar_access_mode::help(mode));
        PlainText::setToolTip(*button, help);
        button->setAccessibleDescription(help);
        group->addButton(button);
        radioLayout->addWidget(button, 0, Qt::AlignLeft);
        // `clicked` follows a press and not `setChecked`, so the changes `select` makes during
        // `apply` do not reach `onChange`.
        QObject::connect(button, &QRadioButton::clicked, button, [this, button] { accessModeChanged(button); });
        accessModeButtons_.emplace_back(mode, button);
    }

    const SidebarSettingsPresentation& presentation = SidebarSettingsPresentation::current();
    AccessibilityText::set(*displayScopeControl_, QStringLiteral("Sidebar display scope"),
                           qtText(presentation.displayScopeHelp));
    PlainText::setToolTip(*displayScopeControl_, qtText(presentation.displayScopeHelp));
    AccessibilityText::set(*screenEdgeControl_, qtText(presentation.screenEdgeLabel), qtText(presentation.screenEdgeHelp));
    PlainText::setToolTip(*screenEdgeControl_, qtText(presentation.screenEdgeHelp));

    QWidget* accessRow = SettingsLayout::fieldRow(qtText(presentation.accessModeLabel), radioStack, labelWidth);
    // The label sits on the first button's line.
    if (auto* rowLayout = qobject_cast<QBoxLayout*>(accessRow->layout()); rowLayout != nullptr) {
        QWidget* label = rowLayout->itemAt(0)->widget();
        rowLayout->setAlignment(label, Qt::AlignTop);
        rowLayout->setAlignment(radioStack, Qt::AlignTop);
        // Needs the loop above to have run: `front()` is undefined on an empty list.
        label->setFixedHeight(accessModeButtons_.front().second->sizeHint().height());
    }
    QWidget* edgeRow = SettingsLayout::fieldRow(qtText(presentation.screenEdgeLabel), screenEdgeControl_, labelWidth);
    QWidget* displayRow =
        SettingsLayout::fieldRow(qtText(presentation.displayScopeLabel), displayScopeControl_, labelWidth);
    view_ = SettingsLayout::page({accessRow, edgeRow, displayRow});

    screenEdgeControl_->onChange = [this] { controlChanged(); };
    displayScopeControl_->onChange = [this] { controlChanged(); };
}

// The pointer clears itself when Qt destroys the page first, for instance together with a parent
// widget, and deleting null does nothing.
SettingsSidebarPane::~SettingsSidebarPane() { delete view_.data(); }

void SettingsSidebarPane::apply(const AppSettings& settings) {
    // Kept as well as shown: a mode without a button of its own leaves them all off, and
    // `selectedAccessMode` then still returns it.
    appliedAccessMode_ = sidebar_access_mode::current(settings);
    select(appliedAccessMode_);
    displayScopeControl_->setSelectedSegment(
        settings.sidebarDisplayScope == SidebarDisplayScope::currentDisplayOnly ? currentDisplaySegment : 1);
    screenEdgeControl_->setSelectedSegment(settings.sidebarScreenEdge == SidebarScreenEdge::right ? rightEdgeSegment : 0);
    updatePresentation();
}

void SettingsSidebarPane::update(AppSettings& settings) const {
    // No selection counts as all displays, and as the left edge.
    settings.sidebarDisplayScope = displayScopeControl_->selectedSegment() == currentDisplaySegment
                                       ? SidebarDisplayScope::currentDisplayOnly
                                       : SidebarDisplayScope::allDisplays;
    settings.sidebarScreenEdge =
        screenEdgeControl_->selectedSegment() == rightEdgeSegment ? SidebarScreenEdge::right : SidebarScreenEdge::left;
    const SidebarAccessMode selected = selectedAccessMode();
    // `settings` has to arrive holding the saved values, because the comparison is with the mode
    // they already give.
    if (sidebar_access_mode::current(settings) != selected) sidebar_access_mode::apply(selected, settings);
}

void SettingsSidebarPane::select(SidebarAccessMode mode) {
    for (const auto& [buttonMode, button] : accessModeButtons_) button->setChecked(buttonMode == mode);
}

SidebarAccessMode SettingsSidebarPane::selectedAccessMode() const {
    for (const auto& [mode, button] : accessModeButtons_) {
        if (button->isChecked()) return mode;
    }
    return appliedAccessMode_;
}

void SettingsSidebarPane::updatePresentation() {
    // The edge and the displays do not matter while the sidebar is off; their selections are kept.
    const bool enabled = selectedAccessMode() != SidebarAccessMode::off;
    screenEdgeControl_->setEnabled(enabled);
    displayScopeControl_->setEnabled(enabled);
}

// Without exclusivity a click leaves the old button on as well, and a click on the button that is
// on turns it off. With the first button on and the third clicked, `selectedAccessMode` would
// still return the first one. `select` therefore runs before the presentation is refreshed and
// before `onChange` lets the owner read the pane.
void SettingsSidebarPane::accessModeChanged(const QAbstractButton* sender) {
    for (const auto& [mode, button] : accessModeButtons_) {
        if (button == sender) {
            select(mode);
            break;
        }
    }
    updatePresentation();
    if (onChange) onChange();
}

void SettingsSidebarPane::controlChanged() {
    updatePresentation();
    if (onChange) onChange();
}

}  // namespace vindrel
