/*
 * Joins the four settings panes, the repository and a footer into one widget that saves edits as
 * they are made. A pane's `onChange` reaches `settingsDidChange`, which holds back edits that
 * cannot or need not be saved and otherwise calls `saveSettings` to validate, write and announce
 * them. `settingsDraft_` keeps the last saved settings beside the edited ones; the dirty mark and
 * the merging of changes made elsewhere both compare against its `saved` part.
 * `isApplyingSettings_` and `isSavingSettings_` keep the controller from reacting to its own
 * updates of the controls and its own notifications.
 */
#include "VindrelApp/Settings/SettingsViewController.hpp"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>
#include <exception>
#include <variant>

#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Settings/IgnoredApplicationsEditor.hpp"
#include "VindrelApp/Settings/SettingsBackgroundView.hpp"
#include "VindrelApp/Settings/SettingsRecoveryController.hpp"
#include "VindrelApp/Settings/SettingsRulesPane.hpp"
#include "VindrelApp/Settings/SettingsShortcutsPane.hpp"
#include "VindrelApp/Settings/SettingsSidebarPane.hpp"
#include "VindrelApp/Settings/ShortcutRecorderControl.hpp"
#include "VindrelApp/Settings/WindowTitleRulesEditor.hpp"
#include "VindrelApp/Support/AlertPresenter.hpp"
#include "VindrelApp/Support/FileRevealer.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelCore/Domain/Settings/SettingsFormCodec.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsField.hpp"
#include "VindrelCore/Domain/Shortcuts/HotkeySettingsValidator.hpp"
#include "VindrelCore/Persistence/NotificationNames.hpp"
#include "VindrelCore/Presentation/StatusBarTooltipPresentation.hpp"

namespace vindrel {

namespace {

QString qtText(std::string_view text) { return PlainText::fromUtf8(text); }

// Covers what the shortcuts pane shows. `synchronizeSettings` leaves that pane alone when none of
// these differ, so a field added to the pane belongs here too.
bool shortcutFieldsDiffer(const AppSettings& left, const AppSettings& right) {
    return left.keyboardShortcutsEnabled != right.keyboardShortcutsEnabled ||
           left.switcherHotkeyDescription != right.switcherHotkeyDescription ||
           left.switcherReverseHotkeyDescription != right.switcherReverseHotkeyDescription ||
           left.switcherDesktopScope != right.switcherDesktopScope;
}

// The General pane says what the Shortcuts pane says of a shortcut another program holds, in short.
SettingsGeneralPaneServices generalServices(const SettingsWindowServices& services) {
    // Only empty slots are filled in, so what the caller put into `general` wins over the
    // window-wide services.
    SettingsGeneralPaneServices general = services.general;
    if (!general.desktopShortcuts) general.desktopShortcuts = services.desktopShortcuts;
    if (!general.notificationCenter) general.notificationCenter = services.notificationCenter;
    return general;
}

}  // namespace

// The panes are built from `repository_` and `services_`, not from the parameters, which have been
// moved from by then. Both members must therefore be declared before the panes.
SettingsViewController::SettingsViewController(std::shared_ptr<AppSettingsRepository> repository,
                                               SettingsPane initialPane, SettingsWindowServices services,
                                               QWidget* parent)
    : QWidget(parent),
      repository_(std::move(repository)),
      services_(std::move(services)),
      generalPane_(std::make_unique<SettingsGeneralPane>(repository_->store().paths, services_.loginItemAccess,
                                                         generalServices(services_))),
      shortcutsPane_(std::make_unique<SettingsShortcutsPane>(services_.keyCodeLookup, services_.notificationCenter)),
      sidebarPane_(std::make_unique<SettingsSidebarPane>()),
      rulesPane_(std::make_unique<SettingsRulesPane>(services_.workspace, services_.applications, services_.alerts)),
      selectedPane_(initialPane),
      settingsDraft_(AppSettings::defaults()) {
    // Naming and desktop facts go in before `loadView`, whose first `apply` already uses the
    // naming.
    shortcutsPane_->setShortcutNaming(services_.general.host.shortcutNaming);
    shortcutsPane_->setDesktopShortcuts(services_.desktopShortcuts);
    loadView();
}

SettingsViewController::~SettingsViewController() {
    // Stops listening first, so that no notification reaches the controller while its panes are
    // going away.
    settingsObserver_.reset();
    // The panes own their pages; they go before the container that shows them.
    rulesPane_.reset();
    sidebarPane_.reset();
    shortcutsPane_.reset();
    generalPane_.reset();
}

void SettingsViewController::loadView() {
    auto* background = new SettingsBackgroundView(this);
    auto* rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->addWidget(background);
    resize(640, 360);

    // The pages are looked up with `at`, which throws for a missing key, so each case in
    // `SettingsPanes::allCases` needs an entry here.
    paneViews_ = {{SettingsPane::general, generalPane_->view()},
                  {SettingsPane::shortcuts, shortcutsPane_->view()},
                  {SettingsPane::sidebar, sidebarPane_->view()},
                  {SettingsPane::rules, rulesPane_->view()}};

    paneContainer_ = new QWidget;
    auto* containerLayout = new QVBoxLayout(paneContainer_);
    containerLayout->setContentsMargins(0, 1, 0, 0);
    containerLayout->setSpacing(0);
    paneLayout_ = new QStackedLayout;
    containerLayout->addLayout(paneLayout_);
    for (SettingsPane pane : SettingsPanes::allCases) paneLayout_->addWidget(paneViews_.at(pane));
    paneLayout_->setCurrentWidget(paneViews_.at(selectedPane_));

    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    backgroundLayout->setSpacing(0);
    backgroundLayout->addWidget(paneContainer_, 1);
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(24, 0, 24, 12);
    footerRow->addWidget(configureFooter());
    backgroundLayout->addLayout(footerRow);

    wireAutomaticSaving();
    // Set before the first load, because `updateDirtyStatus` does nothing while it is false.
    viewLoaded_ = true;
    loadSettingsFromStore();

    // Our own saves are ignored while they run; any other sender than the repository is not ours to follow.
    QPointer<SettingsViewController> self(this);
    // Registered after the first load, so the change that load may announce is not heard here.
    settingsObserver_ = services_.notificationCenter->addObserver(
        std::string(NotificationName::vindrelSettingsDidChange), nullptr, [self](const Notification& notification) {
            if (self) self->repositoryDidChange(notification);
        });
    // The page is already current and no editing is ended; what this adds is the scroll reset for
    // its first display.
    selectPane(selectedPane_);
}

QWidget* SettingsViewController::configureFooter() {
    footer_ = new QWidget;
    footer_->setFixedHeight(34);
    auto* layout = new QVBoxLayout(footer_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setFixedHeight(1);
    layout->addWidget(separator);
    layout->addSpacing(8);

    saveStatusLabel_ = new QLabel;
    // Messages can carry error text from elsewhere, so any markup in them is shown literally.
    saveStatusLabel_->setTextFormat(Qt::PlainText);
    saveStatusLabel_->setFont(PanelFonts::system(11));
    // The label's own width is ignored, so a long message cannot widen the window; the tooltip
    // carries the full text.
    saveStatusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    recoveryButton_ = new QPushButton(QString::fromUtf8("Recover Settings\u2026"));
    // As an auto-default button inside a dialog it could be pressed by the Return key.
    recoveryButton_->setAutoDefault(false);
    recoveryButton_->setAttribute(Qt::WA_MacSmallSize);
    recoveryButton_->hide();
    QObject::connect(recoveryButton_, &QPushButton::clicked, this, [this] { recoverSettings(); });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(saveStatusLabel_, 1, Qt::AlignVCenter);
    row->addWidget(recoveryButton_, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    layout->addStretch(1);
    footer_->hide();
    return footer_;
}

void SettingsViewController::wireAutomaticSaving() {
    // The panes live exactly as long as this controller.
    generalPane_->onChange = [this] { settingsDidChange(); };
    generalPane_->onRestoreDefaults = [this] { restoreDefaultSettings(); };
    generalPane_->onShowShortcuts = [this] {
        // The owner is told first so that it can follow the switch. If it calls `selectPane` in
        // return, the call below finds the pane already selected and changes nothing.
        if (onPaneSelectionRequested) onPaneSelectionRequested(SettingsPane::shortcuts);
        selectPane(SettingsPane::shortcuts);
    };
    generalPane_->onStatus = [this](const std::string& message, SettingsStatusColor color, bool clears) {
        if (clears)
            operationStatus_.reset();
        else
            operationStatus_ = std::make_pair(message, color);
        updateFooterPresentation();
    };
    shortcutsPane_->onChange = [this] { settingsDidChange(); };
    sidebarPane_->onChange = [this] { settingsDidChange(); };
    rulesPane_->onChange = [this] { settingsDidChange(); };
    // A draft change only refreshes the dirty state; it does not start a save, unlike `onChange`.
    rulesPane_->onDraftChange = [this] { updateDirtyStatus(); };
}

// The flag makes `settingsDidChange` and `updateDirtyStatus` return at once while the controls are
// set one after the other. Without it, a control reporting halfway through could have a mixture of
// old and new values read back and saved. Callers run `updateDirtyStatus` themselves afterwards.
void SettingsViewController::applyToPanes(const AppSettings& settings, const AppSettings& savedSettings) {
    isApplyingSettings_ = true;
    rulesPane_->apply(settings);
    shortcutsPane_->apply(settings);
    sidebarPane_->apply(settings);
    generalPane_->apply(settings, savedSettings);
    isApplyingSettings_ = false;
}

// Replaces whatever the controls hold with the stored settings, unsaved edits included. When
// reading fails, the current settings are shown instead, earlier messages stay in place and
// nothing is announced.
void SettingsViewController::loadSettingsFromStore() {
    // Taken before `reload`, so that the result can be compared with what readers have seen so
    // far.
    const AppSettings previous = repository_->current();
    bool loaded = false;
    AppSettings settings;
    try {
        settings = repository_->reload();
        loaded = true;
    } catch (...) {
        // The repository keeps the error; the controls show what it works with meanwhile.
        settings = repository_->current();
    }
    settingsDraft_.reload(settings);
    applyToPanes(settings, settingsDraft_.saved);
    updateDirtyStatus();
    if (loaded) {
        saveFailureMessage_.reset();
        operationStatus_.reset();
    }
    updateFooterPresentation();
    // A file edited outside the program changes what every reader sees: tell them, as a save would.
    if (loaded && settings != previous) repository_->postDidChange();
}

// Clearing the focus gives a focused editor the chance to finish by itself; the title rules editor
// is committed explicitly if it is still open after that.
void SettingsViewController::endEditing() {
    if (QWidget* focused = window()->focusWidget()) focused->clearFocus();
    WindowTitleRulesEditor& titleRules = rulesPane_->titleRulesEditor();
    if (titleRules.isEditing()) titleRules.commitEditing();
}

void SettingsViewController::selectPane(SettingsPane pane) {
    // Comes before `selectedPane_` moves, so a save or an error that the commit leads to is
    // handled while the old page is still the selected one.
    if (pane != selectedPane_) endEditing();
    selectedPane_ = pane;
    paneLayout_->setCurrentWidget(paneViews_.at(pane));
    preparePaneForFirstDisplay(pane);
}

void SettingsViewController::preparePaneForFirstDisplay(SettingsPane pane) {
    // `insert` reports false for a pane that is already in the set, so the rest runs once per pane
    // and later visits keep their scroll position.
    if (!preparedPanes_.insert(pane).second) return;
    auto* scrollView = qobject_cast<QScrollArea*>(paneViews_.at(pane));
    if (scrollView == nullptr) return;
    // A page laid out while hidden first shows its top.
    QPointer<SettingsViewController> self(this);
    QPointer<QScrollArea> page(scrollView);
    // Put off to a later turn of the event loop, since the page has only just been made current.
    // The controller or the page may be gone by then, hence the checks.
    QTimer::singleShot(0, this, [self, page, pane] {
        if (!self || !page || self->paneViews_.at(pane) != page.data()) return;
        page->verticalScrollBar()->setValue(0);
        page->horizontalScrollBar()->setValue(0);
        if (page->widget() != nullptr) page->widget()->updateGeometry();
        page->viewport()->update();
    });
}

// Starts from the saved settings, so a field without a control keeps its saved value and the
// sidebar pane can tell whether its mode was changed. The shortcuts come in as arguments because
// some callers pass validated text, while `synchronizeSettings` passes the recorders' text as it
// stands.
AppSettings SettingsViewController::settingsFromControls(const std::string& recent,
                                                         const std::string& reverseRecent) const {
    AppSettings settings = settingsDraft_.saved;
    settings.developerModeEnabled = generalPane_->developerModeButton().isChecked();
    settings.launchAtLoginEnabled = generalPane_->launchAtLoginButton().isChecked();
    settings.keyboardShortcutsEnabled = shortcutsPane_->keyboardShortcutsEnabled();
    settings.switcherHotkeyDescription = recent;
    settings.switcherReverseHotkeyDescription = reverseRecent;
    settings.switcherDesktopScope = shortcutsPane_->selectedDesktopScope();
    sidebarPane_->update(settings);
    settings.ignoredBundleIdentifiers =
        SettingsFormCodec::normalizedBundleIdentifiers(rulesPane_->ignoredApplicationsEditor().bundleIdentifiers());
    settings.ignoredWindowTitlePatterns =
        SettingsFormCodec::normalizedWindowTitlePatterns(rulesPane_->titleRulesEditor().storedPatterns());
    return settings;
}

// An empty result means that the shortcuts are refused. `updateDirtyStatus` counts that as
// unsaved, and other callers leave the draft's value as it was.
std::optional<AppSettings> SettingsViewController::settingsFromControlsForDirtyCheck() const {
    try {
        const ValidatedHotkeySettings validated = HotkeySettingsValidator::validate(
            shortcutsPane_->keyboardShortcutsEnabled(), shortcutsPane_->recentRecorder().shortcutDescription(),
            shortcutsPane_->reverseRecentRecorder().shortcutDescription());
        return settingsFromControls(validated.recent, validated.reverseRecent);
    } catch (const HotkeySettingsValidationError&) {
        return std::nullopt;
    }
}

void SettingsViewController::settingsDidChange() {
    if (isApplyingSettings_ || !viewLoaded_) return;
    // Runs before the checks below, so the window is marked as modified even when the save is held
    // back for recovery, for a pattern still being typed or for a refused shortcut.
    updateDirtyStatus();
    if (repository_->isRecoveryRequired()) return;
    if (rulesPane_->titleRulesEditor().isEditing()) return;
    if (shortcutsPane_->currentValidationError()) return;
    if (const std::optional<AppSettings> settings = settingsFromControlsForDirtyCheck()) {
        settingsDraft_.value = *settings;
        // Example: saving a switch turned on fails, and the user turns it off again. The controls
        // then equal `saved`, and nothing is written.
        if (*settings == settingsDraft_.saved) return;
    }
    (void)saveSettings();
}

bool SettingsViewController::saveSettings() {
    // Takes in changes made elsewhere first. `settingsFromControls` builds on
    // `settingsDraft_.saved`, so with an outdated base the save would write old values over newer
    // ones.
    synchronizeSettings();
    // Stays set until after `postDidChange`, so that `repositoryDidChange` ignores the
    // announcement of this very save.
    isSavingSettings_ = true;
    AppSettings saved;
    try {
        const ValidatedHotkeySettings validated = HotkeySettingsValidator::validate(
            shortcutsPane_->keyboardShortcutsEnabled(), shortcutsPane_->recentRecorder().shortcutDescription(),
            shortcutsPane_->reverseRecentRecorder().shortcutDescription());
        saved = settingsFromControls(validated.recent, validated.reverseRecent);
        // Refused while recovery is required; the file and the live settings stay as they were on any failure.
        repository_->save(saved, false);
    } catch (const HotkeySettingsValidationError& error) {
        // Each handler clears the flag before it shows anything. Left set, it would make
        // `repositoryDidChange` ignore later changes by others.
        isSavingSettings_ = false;
        showValidationError(error);
        return false;
    } catch (const std::exception& error) {
        isSavingSettings_ = false;
        saveFailureMessage_ = std::string("Could not save settings: ") + error.what();
        updateFooterPresentation();
        return false;
    } catch (...) {
        isSavingSettings_ = false;
        saveFailureMessage_ = "Could not save settings: Unknown error.";
        updateFooterPresentation();
        return false;
    }

    std::optional<std::string> loginFailure;
    // Has to come before the draft is reloaded, which replaces the old value compared here. The
    // login item is touched only once the settings are written and only when the switch differs. A
    // failure there does not undo the save: it becomes an orange message, and the method still
    // returns true.
    if (saved.launchAtLoginEnabled != settingsDraft_.saved.launchAtLoginEnabled)
        loginFailure = generalPane_->applyLaunchAtLoginPreference(saved.launchAtLoginEnabled);
    settingsDraft_.reload(saved);
    saveFailureMessage_.reset();
    if (loginFailure)
        operationStatus_ = std::make_pair(*loginFailure, SettingsStatusColor::orange);
    else
        operationStatus_.reset();
    isApplyingSettings_ = true;
    // Both arguments are the same because nothing is left unsaved at this point.
    generalPane_->apply(saved, saved);
    isApplyingSettings_ = false;
    updateDirtyStatus();
    // Announced once the draft and the controls match the file, so a listener that calls back
    // finds a settled state.
    repository_->postDidChange();
    isSavingSettings_ = false;
    return true;
}

// Needs no message of its own: the footer asks the shortcuts pane for the current error. The page
// is selected before the focus is set, so the recorder is on the visible page when it receives it.
void SettingsViewController::showValidationError(const HotkeySettingsValidationError& error) {
    updateFooterPresentation();
    if (onPaneSelectionRequested) onPaneSelectionRequested(SettingsPane::shortcuts);
    selectPane(SettingsPane::shortcuts);
    // The reason is a variant, and each alternative has a `field`. Any field other than the
    // reverse shortcut leads to the first recorder.
    const HotkeySettingsField field = std::visit([](const auto& reason) { return reason.field; }, error.reason());
    ShortcutRecorderControl& recorder = field == HotkeySettingsField::reverseRecent
                                            ? shortcutsPane_->reverseRecentRecorder()
                                            : shortcutsPane_->recentRecorder();
    recorder.setFocus(Qt::OtherFocusReason);
}

void SettingsViewController::updateDirtyStatus() {
    if (isApplyingSettings_ || !viewLoaded_) return;
    const std::optional<AppSettings> settings = settingsFromControlsForDirtyCheck();
    if (settings) settingsDraft_.value = *settings;
    // Refused shortcuts count as unsaved even though there is no settings value to compare.
    dirty_ = !settings || *settings != settingsDraft_.saved;

    const SettingsRestoreDefaultsPresentation restore = SettingsRestoreDefaultsPresentation::current(settings);
    QPushButton& restoreButton = generalPane_->restoreDefaultsButton();
    restoreButton.setEnabled(restore.buttonEnabled && !repository_->isRecoveryRequired());
    PlainText::setToolTip(restoreButton, qtText(restore.toolTip));
    restoreButton.setAccessibleDescription(qtText(restore.accessibilityHelp));

    // The mark is the window's modified state, never a "[*]" in its title, which the window lists match exactly.
    // Set as the attribute behind setWindowModified, which would warn about the missing placeholder on X11.
    QWidget* top = window();
    if (top->testAttribute(Qt::WA_WindowModified) != dirty_) {
        top->setAttribute(Qt::WA_WindowModified, dirty_);
        // `setAttribute` alone would tell nobody, so the event is sent by hand, and only when the
        // state flips. `sendEvent` delivers it before returning, so it can live on the stack.
        QEvent changed(QEvent::ModifiedChange);
        QCoreApplication::sendEvent(top, &changed);
    }
    updateFooterPresentation();
}

void SettingsViewController::updateReadOnlyState() {
    // Nothing can be saved until recovery: an edit would only look saved, so every control that saves is disabled
    // and shows the settings as read. Every control of the other panes saves.
    const bool readOnly = repository_->isRecoveryRequired();
    generalPane_->setReadOnly(readOnly);
    // The pages' content, so that they still scroll.
    for (QScrollArea* pane : {shortcutsPane_->view(), sidebarPane_->view(), rulesPane_->view()}) {
        // Falls back to the scroll area itself when it has no content widget.
        QWidget* content = pane->widget() != nullptr ? pane->widget() : pane;
        content->setEnabled(!readOnly);
    }
}

// Picks one message by urgency: recovery, then a refused shortcut, then a failed save, then the
// last operation. With a login warning left from earlier and a save that has just failed, the
// failure shows in red and the warning waits behind it. No message hides the footer.
void SettingsViewController::updateFooterPresentation() {
    // Refreshed along with the footer, so the controls are locked and unlocked by the same
    // recovery state that the message reports.
    updateReadOnlyState();
    recoveryButton_->setVisible(repository_->isRecoveryRequired());
    std::string message;
    SettingsStatusColor color = SettingsStatusColor::secondaryLabel;
    if (repository_->isRecoveryRequired()) {
        message = "Settings are protected. Recovery required.";
        color = SettingsStatusColor::red;
    } else if (const auto error = shortcutsPane_->currentValidationError()) {
        message = error->userMessage(shortcutsPane_->shortcutNaming());
        color = SettingsStatusColor::red;
    } else if (saveFailureMessage_) {
        message = *saveFailureMessage_;
        color = SettingsStatusColor::red;
    } else if (operationStatus_) {
        message = operationStatus_->first;
        color = operationStatus_->second;
    }
    saveStatusColor_ = color;
    saveStatusLabel_->setText(qtText(message));
    QPalette palette = saveStatusLabel_->palette();
    palette.setColor(QPalette::WindowText, resolvedColor(color, palette));
    saveStatusLabel_->setPalette(palette);
    PlainText::setToolTip(*saveStatusLabel_, qtText(message));
    footer_->setVisible(!message.empty());
}

void SettingsViewController::restoreDefaultSettings() {
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.messageText = QStringLiteral("Restore All Default Settings?");
    request.informativeText = QStringLiteral("All settings will be reset and saved immediately.");
    request.buttonTitles = {QStringLiteral("Restore Defaults"), QStringLiteral("Cancel")};
    request.escapeButton = 1;
    // Only button 0 goes on. Cancel, an alert without an answer and a missing presenter all leave
    // the settings as they are.
    if (services_.alerts == nullptr || services_.alerts->present(request) != 0) return;
    // The alert ran an event loop: the controls may have changed meanwhile, so read them now.
    if (const std::optional<AppSettings> settings = settingsFromControlsForDirtyCheck())
        settingsDraft_.value = *settings;
    // Only the edited side of the draft becomes the defaults. `saved` keeps the old settings, and
    // that difference is what gets the defaults written below.
    const AppSettings defaults = settingsDraft_.stageDefaults();
    applyToPanes(defaults, settingsDraft_.saved);
    updateDirtyStatus();
    // Called by hand, because `applyToPanes` silences the controls' own reports. If the defaults
    // are already what is saved, it stops there without writing.
    settingsDidChange();
}

// Brings a change made elsewhere into the controls without simply dropping edits that are not
// saved yet. The merge gets three versions: the controls, the settings both sides started from and
// the repository's current ones.
void SettingsViewController::synchronizeSettings() {
    if (!viewLoaded_ || isApplyingSettings_) return;
    const AppSettings repositorySettings = repository_->current();
    if (repositorySettings == settingsDraft_.saved) return;

    // Uses the recorders' text without validating it, so a shortcut that would be refused does not
    // stop the merge.
    const AppSettings edited = settingsFromControls(shortcutsPane_->recentRecorder().shortcutDescription(),
                                                    shortcutsPane_->reverseRecentRecorder().shortcutDescription());
    AppSettings merged = SettingsDraft::merging(edited, settingsDraft_.saved, repositorySettings);
    WindowTitleRulesEditor& titleRules = rulesPane_->titleRulesEditor();
    // The pattern being typed stays in the editor.
    if (titleRules.isEditing()) merged.ignoredWindowTitlePatterns = edited.ignoredWindowTitlePatterns;
    // The repository's settings become the new base. Whatever `merged` still has different from
    // them then counts as an unsaved edit in `updateDirtyStatus`.
    settingsDraft_.reload(repositorySettings);

    isApplyingSettings_ = true;
    generalPane_->apply(merged, repositorySettings);
    // A recorder is reset only when its field really changed.
    if (shortcutFieldsDiffer(merged, edited)) shortcutsPane_->apply(merged);
    sidebarPane_->apply(merged);
    if (merged.ignoredBundleIdentifiers != edited.ignoredBundleIdentifiers)
        rulesPane_->ignoredApplicationsEditor().setBundleIdentifiers(merged.ignoredBundleIdentifiers);
    // While a pattern is being typed the two lists were made equal above, so the editor is not
    // refilled under the user's hands.
    if (merged.ignoredWindowTitlePatterns != edited.ignoredWindowTitlePatterns)
        titleRules.setPatterns(merged.ignoredWindowTitlePatterns);
    isApplyingSettings_ = false;
    updateDirtyStatus();
}

void SettingsViewController::repositoryDidChange(const Notification& notification) {
    if (notification.object != repository_.get() || isSavingSettings_) return;
    synchronizeSettings();
}

// Returns true when the window may close: nothing is unsaved, a save succeeded or the user
// discarded the changes.
bool SettingsViewController::shouldCloseWindow() {
    // Finishes open editing first, so that a pattern just typed is part of the comparison and the
    // save below.
    endEditing();
    if (!viewLoaded_) return true;
    if (const std::optional<AppSettings> settings = settingsFromControlsForDirtyCheck()) {
        settingsDraft_.value = *settings;
        if (*settings == settingsDraft_.saved) return true;
    }
    if (saveSettings()) return true;

    AlertRequest request;
    request.style = AlertStyle::warning;
    request.messageText = QStringLiteral("Some Changes Could Not Be Saved");
    request.informativeText = QStringLiteral("Correct any invalid settings or retry saving before closing.");
    request.buttonTitles = {QStringLiteral("Retry"), QStringLiteral("Discard Changes"), QStringLiteral("Cancel")};
    request.escapeButton = 2;
    // Without a presenter the answer counts as Cancel, which keeps the window open and the edits
    // in place.
    const std::optional<int> answer =
        services_.alerts != nullptr ? services_.alerts->present(request) : std::optional<int>(2);
    // Retry tries once more; if that fails too, the window stays open without a second question.
    if (answer == 0) return saveSettings();
    if (answer != 1) return false;

    // Puts the last saved settings back into the controls. The messages are cleared after that,
    // since they concern the discarded edits, and the footer is then refreshed again because
    // `updateDirtyStatus` had still drawn them.
    const AppSettings saved = settingsDraft_.revert();
    applyToPanes(saved, saved);
    updateDirtyStatus();
    saveFailureMessage_.reset();
    operationStatus_.reset();
    updateFooterPresentation();
    return true;
}

void SettingsViewController::recoverSettings() {
    if (services_.alerts != nullptr)
        SettingsRecoveryController::present(*repository_, *services_.alerts, services_.general.files.get());
    // Runs whatever the outcome was: loading refreshes the footer, which unlocks the controls if
    // recovery is no longer required.
    loadSettingsFromStore();
}

}  // namespace vindrel
