#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <vector>

class QButtonGroup;
class QPushButton;

namespace vindrel {

// A row of joined buttons of which at most one is selected. No segment may be selected at all (-1).
class SettingsSegmentedControl final : public QWidget {
public:
    explicit SettingsSegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int segmentCount() const { return static_cast<int>(segments_.size()); }
    // -1 when no segment is selected.
    int selectedSegment() const;
    // From code; an index outside the segments selects none. Never calls `onChange`.
    void setSelectedSegment(int index);

    // Called after the user selected a segment.
    std::function<void()> onChange;

    QPushButton& segment(int index) const { return *segments_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<QPushButton*> segments_;
    QButtonGroup* group_;
};

}  // namespace vindrel
