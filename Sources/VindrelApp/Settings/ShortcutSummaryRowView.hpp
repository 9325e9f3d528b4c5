#pragma once

#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "VindrelCore/Presentation/ShortcutSummaryRowPresentation.hpp"

class QLabel;

namespace vindrel {

// One line of the read-only shortcut summary: a feature title, then its shortcut in symbol form. Assistive
// technology reads the row as one element with the presentation's label, value and help.
class ShortcutSummaryRowView final : public QWidget {
public:
    explicit ShortcutSummaryRowView(const ShortcutSummaryRowPresentation& presentation, QWidget* parent = nullptr);
    ~ShortcutSummaryRowView() override;

    void configure(const ShortcutSummaryRowPresentation& presentation);

    // Every title becomes as wide as the widest one, so the shortcuts start at one x position; rows
    // reconfigured later stay aligned. Fewer than two rows: nothing.
    static void alignTitleColumns(const std::vector<ShortcutSummaryRowView*>& rows);

    QLabel& titleLabel() const { return *titleLabel_; }
    QLabel& shortcutLabel() const { return *shortcutLabel_; }

private:
    struct TitleColumn;

    QLabel* titleLabel_;
    QLabel* shortcutLabel_;
    std::shared_ptr<TitleColumn> column_;
};

}  // namespace vindrel
