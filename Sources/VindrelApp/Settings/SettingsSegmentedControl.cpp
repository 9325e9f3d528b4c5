#include "VindrelApp/Settings/SettingsSegmentedControl.hpp"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

SettingsSegmentedControl::SettingsSegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_->setExclusive(true);
    for (const QString& label : labels) {
        auto* button = new QPushButton(PlainText::forButton(label), this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        group_->addButton(button, static_cast<int>(segments_.size()));
        layout->addWidget(button);
        segments_.push_back(button);
    }
    // `idClicked` comes from the user only; selection from code goes through `setSelectedSegment`.
    QObject::connect(group_, &QButtonGroup::idClicked, this, [this](int) {
        if (onChange) onChange();
    });
}

int SettingsSegmentedControl::selectedSegment() const { return group_->checkedId(); }

void SettingsSegmentedControl::setSelectedSegment(int index) {
    if (index >= 0 && index < segmentCount()) {
        segments_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button on; clearing them all takes it off for a moment.
    group_->setExclusive(false);
    for (QPushButton* button : segments_) button->setChecked(false);
    group_->setExclusive(true);
}

}  // namespace vindrel
