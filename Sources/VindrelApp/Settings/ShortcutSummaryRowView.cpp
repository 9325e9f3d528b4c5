/*
 * Shows one shortcut as a row: a title, then its keys in a fixed-width font. Rows passed together
 * to alignTitleColumns share one TitleColumn, which gives their titles a common width, and
 * configure has that column measured again whenever a row's text is set. The column lives as long
 * as some row holds it.
 */
#include "VindrelApp/Settings/ShortcutSummaryRowView.hpp"

#include <QtCore/QPointer>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <algorithm>

#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel {

// The title labels of rows aligned together; each title is fixed at the widest natural width among them.
struct ShortcutSummaryRowView::TitleColumn {
    // A label destroyed with its row turns null here and refresh skips it, so rows need not sign
    // off.
    std::vector<QPointer<QLabel>> titles;

    // Measures first, then fixes: titles of 84, 120 and 97 all become 120. The hint follows the
    // text and not the width fixed earlier, so the column can narrow again.
    void refresh() {
        int widest = 0;
        for (const auto& title : titles) {
            if (title) widest = std::max(widest, title->sizeHint().width());
        }
        for (const auto& title : titles) {
            if (title) title->setFixedWidth(widest);
        }
    }
};

ShortcutSummaryRowView::ShortcutSummaryRowView(const ShortcutSummaryRowPresentation& presentation, QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(this)), shortcutLabel_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Never truncated, never stretched.
    titleLabel_->setFont(PanelFonts::system(13, QFont::Medium));
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPixelSize(13);
    monospaced.setWeight(QFont::Normal);
    shortcutLabel_->setFont(monospaced);
    shortcutLabel_->setTextFormat(Qt::PlainText);
    // The row speaks for both labels; configure puts the label, help and value on the row itself.
    AccessibilityText::setHidden(*titleLabel_);
    AccessibilityText::setHidden(*shortcutLabel_);
    AccessibilityText::setSingleElement(*this);
    layout->addWidget(titleLabel_, 0, Qt::AlignVCenter);
    layout->addWidget(shortcutLabel_, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    configure(presentation);
}

ShortcutSummaryRowView::~ShortcutSummaryRowView() = default;

void ShortcutSummaryRowView::configure(const ShortcutSummaryRowPresentation& presentation) {
    PlainText::setLabelText(*titleLabel_, PlainText::singleLine(PlainText::fromUtf8(presentation.title)));
    PlainText::setLabelText(*shortcutLabel_, PlainText::singleLine(PlainText::fromUtf8(presentation.shortcutDisplayText)));
    PlainText::setToolTip(*shortcutLabel_, PlainText::fromUtf8(presentation.accessibilityValue));
    AccessibilityText::set(*this, PlainText::fromUtf8(presentation.accessibilityLabel),
                           PlainText::fromUtf8(presentation.accessibilityHelp));
    AccessibilityText::setValue(*this, PlainText::fromUtf8(presentation.accessibilityValue));
    // The new title may be the widest, or may no longer be; a row that was never aligned has no
    // column.
    if (column_) column_->refresh();
}

// The first row's column is reused if it has one. With A and B aligned, passing {A, C} adds C to
// their column, while {C, A} starts a new one and takes A away from B. A single row is left as it
// is.
void ShortcutSummaryRowView::alignTitleColumns(const std::vector<ShortcutSummaryRowView*>& rows) {
    if (rows.size() < 2) return;
    auto column = rows.front()->column_ ? rows.front()->column_ : std::make_shared<TitleColumn>();
    for (ShortcutSummaryRowView* row : rows) {
        if (row->column_ == column) continue;
        // A row moves from an earlier column to this one.
        if (row->column_) {
            auto& titles = row->column_->titles;
            titles.erase(std::remove(titles.begin(), titles.end(), QPointer<QLabel>(row->titleLabel_)), titles.end());
            // The title that left may have been the widest, so the rows staying behind are
            // measured again.
            row->column_->refresh();
        }
        row->column_ = column;
        column->titles.emplace_back(row->titleLabel_);
    }
    column->refresh();
}

}  // namespace vindrel
