#include "VindrelApp/Settings/SettingsSegmentedControl.hpp"

#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStylePainter>

#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

namespace {

// A segment whose selection is drawn in a colour that stands out from the unselected segments in every palette;
// a style's own checked button is often only a shade darker.
class SegmentButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!isChecked()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QPalette& colors = palette();
        const QColor neighbour = colors.color(QPalette::Active, QPalette::Button);
        QColor fill = PanelColors::selectionMark(colors, neighbour);
        QColor text = PanelColors::onSelectionMark(colors, fill);
        if (!isEnabled()) {
            // Still the selection, but plainly not one to change now.
            fill = PanelColors::withAlpha(fill, 0.45);
            text = PanelColors::disabledControlText(colors);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        option.palette.setColor(QPalette::ButtonText, text);
        option.state &= ~(QStyle::State_On | QStyle::State_Sunken);
        painter.drawControl(QStyle::CE_PushButtonLabel, option);
    }
};

}  // namespace

SettingsSegmentedControl::SettingsSegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_->setExclusive(true);
    for (const QString& label : labels) {
        auto* button = new SegmentButton(PlainText::forButton(label), this);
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
