/*
 * Puts two rule editors on one scrollable page and passes their changes on to the pane's owner.
 * Settings flow in through `apply`, which fills both editors and opens or closes the title-rule
 * section. Edits flow out through the pane's callbacks, which carry no data, so a listener reads
 * the new values from the editors. The widgets belong to the view, and the raw pointers to them
 * are valid only while it exists.
 */
#include "VindrelApp/Settings/SettingsRulesPane.hpp"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "VindrelApp/Settings/IgnoredApplicationsEditor.hpp"
#include "VindrelApp/Settings/SettingsAccessibilityHiddenLabel.hpp"
#include "VindrelApp/Settings/SettingsDisclosureControl.hpp"
#include "VindrelApp/Settings/SettingsLayout.hpp"
#include "VindrelApp/Settings/WindowTitleRulesEditor.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Presentation/WindowRulesPresentation.hpp"

namespace vindrel {

// A flag, set at the start and after white space, marks the next character for upper case; the
// others become lower case. Capitals inside a word are therefore lost: "web URLs" becomes "Web
// Urls".
QString SettingsRulesPane::capitalized(const QString& text) {
    QString result = text;
    bool wordStart = true;
    for (QChar& character : result) {
        if (character.isSpace()) {
            wordStart = true;
            continue;
        }
        character = wordStart ? character.toUpper() : character.toLower();
        wordStart = false;
    }
    return result;
}

SettingsRulesPane::SettingsRulesPane(std::shared_ptr<WorkspaceInterface> workspace,
                                     std::shared_ptr<ApplicationBundleLookup> applications,
                                     std::shared_ptr<AlertPresenter> alerts)
    : ignoredApplicationsEditor_(new IgnoredApplicationsEditor(std::move(workspace), std::move(applications),
                                                               std::move(alerts))),
      titleRulesEditor_(new WindowTitleRulesEditor),
      disclosure_(new SettingsDisclosureControl(
          QStringLiteral("Advanced Window Title Rules"),
          QStringLiteral("Show or hide rules that ignore windows by title text or wildcard pattern."))),
      titleRulesContent_(new QWidget) {
    const WindowRulesPresentation& texts = WindowRulesPresentation::current();

    auto* contentLayout = new QVBoxLayout(titleRulesContent_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(8);
    contentLayout->addWidget(SettingsLayout::helperText(PlainText::fromUtf8(texts.ignoredWindowTitlesHelp), 2), 0,
                             Qt::AlignLeft);
    contentLayout->addWidget(titleRulesEditor_);
    // Keeps the rules out of sight until the disclosure is toggled or `apply` finds patterns.
    titleRulesContent_->hide();

    QWidget* applicationsSection = SettingsLayout::section(
        capitalized(PlainText::fromUtf8(texts.ignoredAppsLabel)),
        {SettingsLayout::helperText(PlainText::fromUtf8(texts.ignoredAppsHelp), 2), ignoredApplicationsEditor_},
        {ignoredApplicationsEditor_});

    auto* titleRulesGroup = new QWidget;
    auto* groupLayout = new QVBoxLayout(titleRulesGroup);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(6);
    groupLayout->addWidget(disclosure_, 0, Qt::AlignLeft);
    groupLayout->addWidget(titleRulesContent_);

    view_ = SettingsLayout::page({applicationsSection, titleRulesGroup}, {applicationsSection, titleRulesGroup});

    // The editors live in the view, which lives exactly as long as the pane.
    disclosure_->onToggle = [this] { showTitleRulesContent(); };
    // The pane's callback is looked up when the editor reports, so it may be assigned after
    // construction, and an empty one is skipped.
    ignoredApplicationsEditor_->onChange = [this] {
        if (onChange) onChange();
    };
    titleRulesEditor_->onChange = [this] {
        if (onChange) onChange();
    };
    titleRulesEditor_->onDraftChange = [this] {
        if (onDraftChange) onDraftChange();
    };
}

// `view_` is a QPointer: if a Qt parent has already destroyed the view it is null, and deleting
// null does nothing.
SettingsRulesPane::~SettingsRulesPane() { delete view_.data(); }

void SettingsRulesPane::showTitleRulesContent() {
    titleRulesContent_->setVisible(disclosure_->isExpanded());
    // Showing or hiding the content changes the height the page needs, so its layout is told to
    // ask again.
    if (view_ && view_->widget() != nullptr) view_->widget()->updateGeometry();
}

void SettingsRulesPane::apply(const AppSettings& settings) {
    ignoredApplicationsEditor_->setBundleIdentifiers(settings.ignoredBundleIdentifiers);
    titleRulesEditor_->setPatterns(settings.ignoredWindowTitlePatterns);
    disclosure_->setExpanded(!settings.ignoredWindowTitlePatterns.empty());
    // Called directly so that the content matches the disclosure whether or not `setExpanded`
    // reports a toggle. No patterns gives a closed section, one or more an open one.
    showTitleRulesContent();
}

}  // namespace vindrel
