/*
 * Builds the widget trees that settings panes are assembled from: a scrolling page, titled groups,
 * and rows that line up a label column with a control. Each container builder creates a plain
 * widget, gives it a layout and adds the caller's widgets, which reparents them, so deleting the
 * returned widget deletes them too. The page and section builders share one helper that decides,
 * widget by widget, between full width and natural width. The two row builders use the same
 * margins and spacing, so their controls start at the same x for the same label width.
 */
#include "VindrelApp/Settings/SettingsLayout.hpp"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

#include "VindrelApp/Settings/SettingsAccessibilityHiddenLabel.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"

namespace vindrel::SettingsLayout {

namespace {

// A null view, or one that is not a QFrame, gives a null cast and so false.
bool isSeparator(const QWidget* view) {
    const auto* frame = qobject_cast<const QFrame*>(view);
    return frame != nullptr && frame->frameShape() == QFrame::HLine;
}

// Views keep their natural width at the leading edge unless they span the stack.
void addViews(QVBoxLayout& layout, const QList<QWidget*>& views, const QList<QWidget*>& fullWidthViews,
              bool separatorsSpan) {
    for (QWidget* view : views) {
        // Without an alignment flag the layout stretches the widget over the available width; with
        // AlignLeft it stays at its preferred width. An entry of `fullWidthViews` that is missing
        // from `views` has no effect and is not added.
        const bool spans = fullWidthViews.contains(view) || (separatorsSpan && isSeparator(view));
        layout.addWidget(view, 0, spans ? Qt::Alignment() : Qt::Alignment(Qt::AlignLeft));
    }
}

}  // namespace

QScrollArea* page(const QList<QWidget*>& views, const QList<QWidget*>& fullWidthViews) {
    auto* scrollArea = new QScrollArea;
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not a stop of its own in the Tab order: it draws no focus, so the first Tab would seem lost.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    // The document fills the visible area at least, so a short page starts at the top and a long one scrolls.
    scrollArea->setWidgetResizable(true);
    scrollArea->setAutoFillBackground(false);
    scrollArea->viewport()->setAutoFillBackground(false);

    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(document);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(16);
    addViews(*layout, views, fullWidthViews, true);
    // Takes up the spare height of a short page, so the views stay packed at the top instead of
    // spreading apart.
    layout->addStretch(1);
    // The document must have its layout before this call, or Qt would not show it. The scroll area
    // owns the document from here on.
    scrollArea->setWidget(document);
    return scrollArea;
}

QWidget* section(const QString& title, const QList<QWidget*>& views, const QList<QWidget*>& fullWidthViews) {
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* titleLabel = new QLabel;
    PlainText::setLabelText(*titleLabel, title);
    titleLabel->setFont(PanelFonts::system(12, QFont::DemiBold));
    layout->addWidget(titleLabel, 0, Qt::AlignLeft);
    // The layout ignores spacer items when it applies its own spacing, so title and first view get
    // 6 once, plus 8 - 6 = 2 from here, 8 in all.
    layout->addSpacing(8 - layout->spacing());
    // Separators get no special treatment in a section: a line spans it only when listed in
    // `fullWidthViews`.
    addViews(*layout, views, fullWidthViews, false);
    return container;
}

QWidget* fieldRow(const QString& label, QWidget* control, int labelWidth) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    SettingsAccessibilityHiddenLabel* fieldLabelView = fieldLabel(label);
    // The fixed width makes the control's position independent of the text: with a `labelWidth` of
    // 120 it starts at 120 + 14 = 134.
    fieldLabelView->setFixedWidth(labelWidth);
    layout->addWidget(fieldLabelView, 0, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

SettingsAccessibilityHiddenLabel* fieldLabel(const QString& text) {
    auto* label = new SettingsAccessibilityHiddenLabel(text, 1);
    label->setLabelFont(PanelFonts::system(13));
    label->setColorRole(PanelColors::label);
    label->setTrailingAligned(true);
    return label;
}

SettingsAccessibilityHiddenLabel* helperText(const QString& text, int maximumLines) {
    auto* label = new SettingsAccessibilityHiddenLabel(text, maximumLines);
    label->setLabelFont(PanelFonts::system(12));
    label->setColorRole(PanelColors::secondaryLabel);
    label->setMaximumWidth(520);
    return label;
}

QWidget* indentedControl(QWidget* control, int labelWidth) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // An empty widget stands in for the label, so the layout puts the same 14 after it as in
    // fieldRow. Its zero height keeps it from making the row taller than the control.
    auto* spacer = new QWidget;
    spacer->setFixedWidth(labelWidth);
    spacer->setFixedHeight(0);
    layout->addWidget(spacer, 0, Qt::AlignVCenter);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

}  // namespace vindrel::SettingsLayout
