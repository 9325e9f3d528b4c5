/*
 * Computes the presentation from the settings first, then fills a vertical layout from top to
 * bottom with the title, the rows and the footnote. The struct it returns holds plain pointers
 * into that widget tree: Qt's parent links own the widgets, so the pointers are good only while
 * the stack widget lives. showFootnote writes the footnote during the build and can be called
 * again with a new presentation, leaving the rows as they are.
 */
#include "VindrelApp/About/ShortcutSummaryStack.hpp"

#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "VindrelApp/Settings/ShortcutSummaryRowView.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Presentation/ShortcutSummaryRowPresentation.hpp"
#include "VindrelCore/Presentation/VindrelFeatureName.hpp"

namespace vindrel {

ShortcutSummaryStack ShortcutSummaryStack::make(const AppSettings& settings, const Style& style, QWidget* parent,
                                                const ShortcutNaming& naming,
                                                const DesktopShortcutAdvisor::DesktopShortcutFacts* facts) {
    // Null facts pick the overload that takes none. The result gives the section title and the
    // footnote; the rows are built from the settings below.
    const auto presentation = facts != nullptr ? ShortcutSummaryPresentation::current(settings, naming, *facts)
                                               : ShortcutSummaryPresentation::current(settings, naming);
    ShortcutSummaryStack result;
    result.stack = new QWidget(parent);
    auto* layout = new QVBoxLayout(result.stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);

    result.title = new PanelTextLabel(1, result.stack);
    result.title->setText(PlainText::fromUtf8(presentation.sectionTitle));
    result.title->setLabelFont(PanelFonts::system(12, QFont::DemiBold));
    result.title->setColorRole(PanelColors::secondaryLabel);
    if (style.titleHiddenFromAccessibility) AccessibilityText::setHidden(*result.title);
    layout->addWidget(result.title, 0, Qt::AlignLeft);

    // The array order is the order of the rows. The shortcuts are pointers into `settings`, so
    // nothing is copied here.
    const std::pair<std::string_view, const std::string*> shortcuts[] = {
        {VindrelFeatureName::recentWindows, &settings.switcherHotkeyDescription},
        {VindrelFeatureName::currentAppWindows, &settings.switcherReverseHotkeyDescription},
    };
    for (const auto& [title, shortcut] : shortcuts) {
        auto rowPresentation = ShortcutSummaryRowPresentation::current(title, *shortcut);
        // Replaced before the row is built, because the row is made from this presentation.
        rowPresentation.shortcutDisplayText = naming.displayText(*shortcut);
        auto* row = new ShortcutSummaryRowView(rowPresentation, result.stack);
        result.rows.push_back(row);
        layout->addWidget(row, 0, Qt::AlignLeft);
    }
    // Runs after the loop, since the common title column depends on every row.
    ShortcutSummaryRowView::alignTitleColumns(result.rows);

    result.footnote = new PanelTextLabel(style.footnoteMaximumLines, result.stack);
    result.footnote->setLabelFont(PanelFonts::system(12));
    result.footnote->setMaximumWidth(style.footnoteWidth);
    result.showFootnote(presentation);
    layout->addWidget(result.footnote, 0, Qt::AlignLeft);
    return result;
}

// Does nothing on a stack without a footnote, such as a default-constructed one.
void ShortcutSummaryStack::showFootnote(const ShortcutSummaryPresentation& presentation) const {
    if (footnote == nullptr) return;
    footnote->setText(PlainText::fromUtf8(presentation.footnote));
    const bool warning = presentation.footnoteShowsWarning;
    footnote->setColorRole([warning](const QPalette& palette) {
        return warning ? PanelColors::orange() : PanelColors::secondaryLabel(palette);
    });
    // With footnote "A" and detail "B" the tooltip says "B" and the accessibility value "A";
    // without a detail both say "A".
    const QString help = PlainText::fromUtf8(presentation.footnoteDetail.value_or(presentation.footnote));
    PlainText::setToolTip(*footnote, help);
    AccessibilityText::set(*footnote, QStringLiteral("Keyboard shortcut note"), help);
    AccessibilityText::setValue(*footnote, PlainText::fromUtf8(presentation.footnote));
}

std::string productDescription(std::string_view platformName) {
    return "A focused " + std::string(platformName) +
           " window switcher for search, recent windows, and sidebar workflows.";
}

}  // namespace vindrel
