#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>

class QPushButton;
class QToolButton;

namespace vindrel {

// A disclosure triangle with a clickable title, for groups the user can fold away. Assistive technology reads
// it as one button (the triangle) with the title as label, the help as help and "Collapsed" or "Expanded" as
// value. Starts collapsed.
class SettingsDisclosureControl final : public QWidget {
public:
    explicit SettingsDisclosureControl(const QString& title, const QString& help = {}, QWidget* parent = nullptr);

    bool isExpanded() const { return expanded_; }
    // From code: updates the triangle and its value; never calls `onToggle`.
    void setExpanded(bool expanded);

    // Called once per user click on the triangle or the title, after `isExpanded` changed.
    std::function<void()> onToggle;

    QToolButton& triangle() const { return *triangle_; }
    QPushButton& titleButton() const { return *titleButton_; }

private:
    void triangleClicked();
    void titleClicked();
    void showState();

    QToolButton* triangle_;
    QPushButton* titleButton_;
    bool expanded_ = false;
};

}  // namespace vindrel
