/*
 * Builds the general settings page and keeps its controls and status lines in step with the saved
 * settings and the system. The constructor assembles the page and connects the controls; apply
 * then brings in the settings on show beside the saved ones, and the refresh methods combine these
 * with fresh answers from the services to choose texts, colours and visibility. Edits to Launch at
 * Login and Developer mode go out through onChange, while the preview-update choice goes straight
 * to its service. Results of actions reach onStatus through report.
 */
#include "VindrelApp/Settings/SettingsGeneralPane.hpp"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "VindrelApp/Settings/SettingsAccessibilityHiddenLabel.hpp"
#include "VindrelApp/Settings/SettingsDisclosureControl.hpp"
#include "VindrelApp/Settings/SettingsLayout.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/Clipboard.hpp"
#include "VindrelApp/Support/FileRevealer.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/SymbolImageView.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRuntimeStatus.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/AccessibilityMenuPresentation.hpp"
#include "VindrelCore/Presentation/DeveloperModePresentation.hpp"
#include "VindrelCore/Presentation/LaunchAtLoginPresentation.hpp"
#include "VindrelCore/Presentation/PanelToolbarButtonPresentation.hpp"
#include "VindrelCore/Presentation/ShortcutAvailabilityPresentation.hpp"
#include "VindrelCore/Presentation/SupportSummary.hpp"

namespace vindrel {

namespace {

QString qtText(std::string_view text) { return PlainText::fromUtf8(text); }

// Copies the label's own palette and replaces one role, so its other colours stay as they were.
void setTextColor(QLabel& label, SettingsStatusColor color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, resolvedColor(color, label.palette()));
    label.setPalette(palette);
}

// The label starts without a parent; the layout it is later added to makes it a child of the
// widget that owns the layout. Plain text format shows any markup in a message literally.
QLabel* statusLabel(double pixelSize) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(PanelFonts::system(pixelSize));
    setTextColor(*label, SettingsStatusColor::secondaryLabel);
    return label;
}

// The label's text, tool tip and the accessibility texts of a status line.
void showStatus(QLabel& label, const std::string& text, const std::string& help, const std::string& accessibilityLabel) {
    // The text is passed again as the accessibility value below, because the accessibility label
    // names the line ("Keyboard shortcut status") and does not say what it currently reads.
    label.setText(qtText(text));
    PlainText::setToolTip(label, qtText(help));
    AccessibilityText::set(label, qtText(accessibilityLabel), qtText(help));
    AccessibilityText::setValue(label, qtText(text));
}

// Gives the same help to the pointer, as a tool tip, and to assistive technology, as the
// description.
void setHelp(QWidget& control, const std::string& help) {
    PlainText::setToolTip(control, qtText(help));
    control.setAccessibleDescription(qtText(help));
}

// Installs the layout on `owner`, so widgets added to it become children of `owner` and are
// deleted with it.
QVBoxLayout* verticalStack(QWidget& owner, int spacing) {
    auto* layout = new QVBoxLayout(&owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QPushButton* button(const char* title) {
    // Titles are UTF-8: the ellipsis in "Restore All Defaults…" takes several bytes, which
    // fromUtf8 turns into one character.
    auto* result = new QPushButton(QString::fromUtf8(title));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Return could then
    // press it.
    result->setAutoDefault(false);
    return result;
}

}  // namespace

// The answer applyLaunchAtLoginPreference gives when the preference is turned on while the
// login-item status is unavailable.
std::string SettingsGeneralPane::unavailableLaunchAtLoginMessage() {
    return std::string("Install ") + VindrelProduct::displayName + " to finish enabling Launch at Login.";
}

// Creates most controls without a parent in the initialiser list, so that the stack builders
// called from the body find them ready to lay out. Adding them to layouts then ties them to view_.
// Saved settings start as the defaults until apply supplies the real ones, and the launch,
// Developer mode and shortcut lines begin hidden; only the accessibility status is filled in here,
// by the last call.
SettingsGeneralPane::SettingsGeneralPane(ApplicationPaths paths, SettingsLoginItemAccess loginItemAccess,
                                         SettingsGeneralPaneServices services)
    : paths_(std::move(paths)),
      loginItemAccess_(std::move(loginItemAccess)),
      services_(std::move(services)),
      savedSettings_(AppSettings::defaults()),
      retryLoginItemButton_(button("Retry Launch at Login")),
      permissionStatusIcon_(nullptr),
      permissionStatusLabel_(statusLabel(13)),
      accessibilityActionButton_(button("Open Accessibility Settings")),
      launchAtLoginButton_(new QCheckBox(QStringLiteral("Launch at Login"))),
      launchAtLoginStatusLabel_(statusLabel(11)),
      previewUpdatesButton_(new QCheckBox(QStringLiteral("Receive Preview Updates"))),
      openLoginItemsSettingsButton_(button(services_.host.launchAtLogin.openButtonTitle.c_str())),
      troubleshootingDisclosure_(new SettingsDisclosureControl(
          QStringLiteral("Troubleshooting"), QStringLiteral("Show support tools, Developer mode, and reset options."))),
      troubleshootingContentStack_(nullptr),
      copySupportSummaryButton_(button(SupportSummary::copyActionTitle)),
      developerModeButton_(new QCheckBox(QStringLiteral("Developer mode"))),
      developerModeStatusLabel_(statusLabel(11)),
      developerDetailsStack_(nullptr),
      settingsPathLabel_(new QLabel),
      revealSupportFolderButton_(button("Reveal Support Folder")),
      restoreDefaultsButton_(button("Restore All Defaults\u2026")) {
    // The colour comes from a callback that reads accessibilityTrusted_, so
    // refreshAccessibilityStatus has to store the new answer before it updates the symbol. With
    // access the icon is grey like the text beside it, without access orange.
    permissionStatusIcon_ = new SymbolImageView(16, [this](const QPalette& palette) {
        return accessibilityTrusted_ ? PanelColors::secondaryLabel(palette) : PanelColors::orange();
    });
    // The status label next to it says the same in words.
    AccessibilityText::setHidden(*permissionStatusIcon_);
    permissionStatusLabel_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // Accessibility: icon, status, and the repair button at the trailing edge.
    auto* permissionRow = new QWidget;
    auto* permissionLayout = new QHBoxLayout(permissionRow);
    permissionLayout->setContentsMargins(0, 0, 0, 0);
    permissionLayout->setSpacing(8);
    permissionLayout->addWidget(permissionStatusIcon_, 0, Qt::AlignVCenter);
    permissionLayout->addWidget(permissionStatusLabel_, 0, Qt::AlignVCenter);
    permissionLayout->addStretch(1);
    permissionLayout->addWidget(accessibilityActionButton_, 0, Qt::AlignVCenter);
    // A shortcut another program holds: said here, where a new user looks first, with the way to the pane that
    // tells how to free it. Hidden while every shortcut arrives.
    shortcutAvailabilityRow_ = new QWidget;
    auto* availabilityLayout = new QHBoxLayout(shortcutAvailabilityRow_);
    availabilityLayout->setContentsMargins(0, 0, 0, 0);
    availabilityLayout->setSpacing(8);
    shortcutAvailabilityLabel_ = statusLabel(12);
    // The label takes the row's stretch and wraps, so a long message grows downwards and leaves
    // the button its room.
    shortcutAvailabilityLabel_->setWordWrap(true);
    setTextColor(*shortcutAvailabilityLabel_, SettingsStatusColor::orange);
    showShortcutsButton_ = button("Show Shortcuts");
    availabilityLayout->addWidget(shortcutAvailabilityLabel_, 1, Qt::AlignVCenter);
    availabilityLayout->addWidget(showShortcutsButton_, 0, Qt::AlignVCenter);
    // refreshShortcutAvailability shows the row again once a shortcut is found missing.
    shortcutAvailabilityRow_->setVisible(false);
    QWidget* accessibilitySection = SettingsLayout::section(qtText(services_.host.windowAccess.statusName),
                                                            {permissionRow, shortcutAvailabilityRow_},
                                                            {permissionRow, shortcutAvailabilityRow_});

    QWidget* launchAtLoginStack = makeLaunchAtLoginStack();
    QWidget* startupSection =
        SettingsLayout::section(QStringLiteral("Startup"), {launchAtLoginStack}, {launchAtLoginStack});

    const QString previewHelp = QStringLiteral(
        "Include preview releases in future update checks. Preview releases may be less stable. Turning this off "
        "does not downgrade the installed version.");
    PlainText::setToolTip(*previewUpdatesButton_, previewHelp);
    previewUpdatesButton_->setAccessibleDescription(previewHelp);
    // Without the callback the box is unticked. setChecked does not emit `clicked`, so filling in
    // the value never writes it back.
    previewUpdatesButton_->setChecked(services_.receivesPreviewUpdates && services_.receivesPreviewUpdates());
    QWidget* updatesSection = SettingsLayout::section(QStringLiteral("Updates"), {previewUpdatesButton_});

    auto* troubleshootingGroup = new QWidget;
    QVBoxLayout* groupLayout = verticalStack(*troubleshootingGroup, 8);
    groupLayout->addWidget(troubleshootingDisclosure_, 0, Qt::AlignLeft);
    troubleshootingContentStack_ = makeTroubleshootingContentStack();
    groupLayout->addWidget(troubleshootingContentStack_);

    view_ = SettingsLayout::page({accessibilitySection, startupSection, updatesSection, troubleshootingGroup},
                                 {accessibilitySection, startupSection, updatesSection, troubleshootingGroup});

    // The path is set both as text and as accessibility value, since the label's accessibility
    // name is the fixed "Settings file path".
    const std::string settingsFile = paths_.configFile().string();
    settingsPathLabel_->setText(qtText(settingsFile));
    AccessibilityText::setValue(*settingsPathLabel_, qtText(settingsFile));

    // Without a settings page that grants the access, the button checks again instead of opening one.
    const WindowAccessTerms& terms = services_.host.windowAccess;
    // The default title promises a settings page, so it is replaced where there is none. An empty
    // request title leaves the default in place.
    if (!terms.hasSettingsPage && !terms.requestTitle.empty())
        accessibilityActionButton_->setText(PlainText::forButton(qtText(terms.requestTitle)));

    // The controls live in the view, which lives exactly as long as the pane.
    troubleshootingDisclosure_->onToggle = [this] { showTroubleshootingContent(); };
    QObject::connect(accessibilityActionButton_, &QPushButton::clicked, accessibilityActionButton_,
                     [this] { repairAccessibilityPermission(); });
    QObject::connect(showShortcutsButton_, &QPushButton::clicked, showShortcutsButton_, [this] {
        if (onShowShortcuts) onShowShortcuts();
    });
    // Both services are needed: the notification says that the hotkey status changed, and
    // desktopShortcuts supplies the state to read then. With either one missing the row is still
    // refreshed by apply, but not between calls.
    if (services_.desktopShortcuts && services_.notificationCenter)
        hotkeyStatusObserver_ = services_.notificationCenter->addObserver(
            std::string(NotificationName::vindrelHotkeyStatusDidChange), nullptr,
            [this](const Notification&) { refreshShortcutAvailability(); });
    // These connections use `clicked` rather than `toggled`, so the setChecked calls in apply are
    // not mistaken for user edits and do not call onChange. The button is also the context object,
    // which ends the connection when the button is deleted.
    QObject::connect(launchAtLoginButton_, &QCheckBox::clicked, launchAtLoginButton_,
                     [this] { settingControlDidChange(launchAtLoginButton_); });
    QObject::connect(retryLoginItemButton_, &QPushButton::clicked, retryLoginItemButton_, [this] { retryLaunchAtLogin(); });
    QObject::connect(openLoginItemsSettingsButton_, &QPushButton::clicked, openLoginItemsSettingsButton_,
                     [this] { openLoginItemsSettings(); });
    QObject::connect(previewUpdatesButton_, &QCheckBox::clicked, previewUpdatesButton_, [this] { togglePreviewUpdates(); });
    QObject::connect(copySupportSummaryButton_, &QPushButton::clicked, copySupportSummaryButton_,
                     [this] { copySupportSummary(); });
    QObject::connect(developerModeButton_, &QCheckBox::clicked, developerModeButton_,
                     [this] { settingControlDidChange(developerModeButton_); });
    QObject::connect(revealSupportFolderButton_, &QPushButton::clicked, revealSupportFolderButton_,
                     [this] { revealSupportFolder(); });
    QObject::connect(restoreDefaultsButton_, &QPushButton::clicked, restoreDefaultsButton_, [this] { restoreDefaults(); });

    // Gives the permission line its first text and icon without waiting for apply.
    refreshAccessibilityStatus();
}

// Deleting the view deletes the child controls and with them the connections whose lambdas capture
// this pane. Deleting a null pointer does nothing.
SettingsGeneralPane::~SettingsGeneralPane() { delete view_.data(); }

// Lays out the check box, its status line and two follow-up buttons. All but the check box start
// hidden, because what they show depends on the login-item status, which
// refreshLaunchAtLoginStatus reads later.
QWidget* SettingsGeneralPane::makeLaunchAtLoginStack() {
    auto* stack = new QWidget;
    QVBoxLayout* layout = verticalStack(*stack, 4);
    launchAtLoginStatusLabel_->setWordWrap(true);
    launchAtLoginStatusLabel_->setMaximumWidth(520);
    layout->addWidget(launchAtLoginButton_, 0, Qt::AlignLeft);
    // The status line wraps at the page's width (at most 520), not at the width of its first words.
    layout->addWidget(launchAtLoginStatusLabel_);
    layout->addWidget(retryLoginItemButton_, 0, Qt::AlignLeft);
    layout->addWidget(openLoginItemsSettingsButton_, 0, Qt::AlignLeft);
    launchAtLoginStatusLabel_->hide();
    retryLoginItemButton_->hide();
    openLoginItemsSettingsButton_->hide();
    return stack;
}

// Lays out what the disclosure folds away. The developer details are built first, so that they can
// be placed between the Developer mode status and the reset button.
QWidget* SettingsGeneralPane::makeTroubleshootingContentStack() {
    auto* stack = new QWidget;
    QVBoxLayout* layout = verticalStack(*stack, 8);
    // Indents the content under the disclosure's title.
    layout->setContentsMargins(20, 0, 0, 0);
    developerModeStatusLabel_->setWordWrap(true);
    // Caps the wrapped status at two lines of its own font: with a line spacing of 14 the label
    // gets at most 28 pixels.
    developerModeStatusLabel_->setMaximumHeight(2 * QFontMetrics(developerModeStatusLabel_->font()).lineSpacing());
    developerModeStatusLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    developerModeStatusLabel_->hide();
    developerDetailsStack_ = makeDeveloperDetailsStack();
    layout->addWidget(copySupportSummaryButton_, 0, Qt::AlignLeft);
    layout->addWidget(developerModeButton_, 0, Qt::AlignLeft);
    layout->addWidget(developerModeStatusLabel_);
    layout->addWidget(developerDetailsStack_);
    // The spacer adds to the layout's normal gap, so only the difference is given: 14 - 8 = 6, and
    // 8 + 6 puts 14 pixels above the reset button, setting it apart from the rest.
    layout->addSpacing(14 - layout->spacing());
    layout->addWidget(restoreDefaultsButton_, 0, Qt::AlignLeft);
    // Matches the disclosure, which starts collapsed. showTroubleshootingContent makes the two
    // agree from then on.
    stack->hide();
    return stack;
}

// Lays out the settings file path and the button for its folder. updateDeveloperModePresentation
// shows or hides the whole stack with the Developer mode check box.
QWidget* SettingsGeneralPane::makeDeveloperDetailsStack() {
    auto* stack = new QWidget;
    QVBoxLayout* layout = verticalStack(*stack, 8);
    SettingsAccessibilityHiddenLabel* fileLabel = SettingsLayout::fieldLabel(QStringLiteral("Settings file"));
    layout->addWidget(fileLabel, 0, Qt::AlignLeft);

    settingsPathLabel_->setTextFormat(Qt::PlainText);
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPixelSize(11);
    settingsPathLabel_->setFont(monospaced);
    // Lets the user select the path with the mouse and copy it.
    settingsPathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Long paths are cut in the middle by the label's elision below; it never widens the page.
    settingsPathLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    AccessibilityText::set(*settingsPathLabel_, QStringLiteral("Settings file path"),
                           qtText(std::string("Location of the ") + VindrelProduct::displayName + " settings file."));
    layout->addWidget(settingsPathLabel_);

    setHelp(*revealSupportFolderButton_,
            std::string("Open ") + VindrelProduct::displayName + "'s support folder in the file manager.");
    layout->addWidget(revealSupportFolderButton_, 0, Qt::AlignLeft);
    return stack;
}

// Copies the disclosure's state to the content. It is the onToggle handler, and apply calls it
// directly because setExpanded from code does not call onToggle.
void SettingsGeneralPane::showTroubleshootingContent() {
    troubleshootingContentStack_->setVisible(troubleshootingDisclosure_->isExpanded());
    // The content's height has changed, so the page inside the scroll area has to announce a new
    // size hint. The checks cover a view that is already gone or holds no page.
    if (view_ && view_->widget() != nullptr) view_->widget()->updateGeometry();
}

// `settings` is what the controls show and `savedSettings` is what is stored; they differ while an
// edit is unsaved. The controls and savedSettings_ must be set before the refresh calls at the
// end, which read both.
void SettingsGeneralPane::apply(const AppSettings& settings, const AppSettings& savedSettings) {
    // A login-item failure stays on show while the saved preference is still the one that failed.
    // If turning it on failed, an apply with true saved keeps the message, and an apply with false
    // saved drops it. With no failed preference on record both fields are simply cleared.
    if (!failedLoginPreference_ || *failedLoginPreference_ != savedSettings.launchAtLoginEnabled) {
        loginItemFailure_.reset();
        failedLoginPreference_.reset();
    }
    savedSettings_ = savedSettings;
    launchAtLoginButton_->setChecked(settings.launchAtLoginEnabled);
    developerModeButton_->setChecked(settings.developerModeEnabled);
    // The update choice is not part of AppSettings, so it is read again from its service.
    previewUpdatesButton_->setChecked(services_.receivesPreviewUpdates && services_.receivesPreviewUpdates());
    // Developer mode opens the group so that its details can be seen. Turning the mode off does
    // not fold the group again, which leaves a group the user opened as it is.
    if (settings.developerModeEnabled) {
        troubleshootingDisclosure_->setExpanded(true);
        showTroubleshootingContent();
    }
    updateDeveloperModePresentation();
    refreshLaunchAtLoginStatus();
    refreshShortcutAvailability();
}

// Asks for a presentation of the shortcuts that do not arrive, judged by the saved settings and
// not by unsaved edits. No presentation, or no desktopShortcuts service, hides the row.
void SettingsGeneralPane::refreshShortcutAvailability() {
    std::optional<ShortcutAvailabilityPresentation> missing;
    if (services_.desktopShortcuts)
        missing = ShortcutAvailabilityPresentation::current(savedSettings_, services_.desktopShortcuts(),
                                                            services_.host.shortcutNaming);
    // The label is written only when there is something to say; otherwise its old text stays
    // behind in the hidden row.
    if (missing) showStatus(*shortcutAvailabilityLabel_, missing->text, missing->detail, "Keyboard shortcut status");
    shortcutAvailabilityRow_->setVisible(missing.has_value());
    // The permission line can name the window manager that desktopShortcuts reports, so it is
    // renewed along with the shortcuts.
    refreshAccessibilityStatus();
}

void SettingsGeneralPane::refreshAccessibilityStatus() {
    // A missing check counts as no access. The answer is stored first because the icon's colour
    // callback and repairAccessibilityPermission read it as well.
    accessibilityTrusted_ = services_.isAccessibilityTrusted && services_.isAccessibilityTrusted();
    AccessibilityMenuPresentation presentation =
        AccessibilityMenuPresentation::current(accessibilityTrusted_, services_.host.operatingSystemName);
    const WindowAccessTerms& terms = services_.host.windowAccess;
    // The general presentation comes first and the platform's own terms then override its text and
    // label, while its help and button state are used as they are.
    presentation.permissionStatusText = terms.statusSentence(accessibilityTrusted_, presentation.permissionStatusText);
    // Where the access is a window manager, the one that runs is named, as the log names it.
    if (accessibilityTrusted_ && !terms.hasSettingsPage && services_.desktopShortcuts)
        presentation.permissionStatusText = ShortcutAvailabilityPresentation::namingManager(
            presentation.permissionStatusText, services_.desktopShortcuts().windowManagerName);
    presentation.permissionStatusAccessibilityLabel = terms.statusName + " status";
    showStatus(*permissionStatusLabel_, presentation.permissionStatusText, presentation.permissionStatusHelp,
               presentation.permissionStatusAccessibilityLabel);
    permissionStatusIcon_->setSymbolName(accessibilityTrusted_ ? "checkmark.circle.fill"
                                                               : "exclamationmark.triangle.fill");
    // One flag drives both calls: when there is nothing to do, the button disappears instead of
    // staying greyed out.
    accessibilityActionButton_->setEnabled(presentation.permissionItemEnabled);
    accessibilityActionButton_->setVisible(presentation.permissionItemEnabled);
    setHelp(*accessibilityActionButton_, presentation.openSettingsHelp);
}

// Compares the check box with the saved setting. With the setting saved as off and the box ticked,
// the status line appears along with the details; once apply brings in the saved value as on, the
// line hides and the details stay. It reads the box itself, so the box must be set before the
// call.
void SettingsGeneralPane::updateDeveloperModePresentation() {
    const bool selected = developerModeButton_->isChecked();
    const DeveloperModePresentation presentation =
        DeveloperModePresentation::current(savedSettings_.developerModeEnabled, selected);
    showStatus(*developerModeStatusLabel_, presentation.statusText, presentation.statusHelp,
               presentation.statusAccessibilityLabel);
    // The status line speaks of a pending change, so it shows only while the box and the saved
    // value differ.
    developerModeStatusLabel_->setVisible(selected != savedSettings_.developerModeEnabled);
    setHelp(*developerModeButton_, presentation.controlHelp);
    developerDetailsStack_->setVisible(selected);
    revealSupportFolderButton_->setVisible(selected);
    if (view_ && view_->widget() != nullptr) view_->widget()->updateGeometry();
}

// Rebuilds the Startup section from four inputs: the saved preference, the check box, the system's
// current status and any failure kept from the last attempt. It changes nothing in the system, so
// it can run after any of them changes. currentStatus is called without a check, so
// loginItemAccess_ must supply it.
void SettingsGeneralPane::refreshLaunchAtLoginStatus() {
    const LaunchAtLoginSystemStatus status = loginItemAccess_.currentStatus();
    const bool saved = savedSettings_.launchAtLoginEnabled;
    const LaunchAtLoginPresentation presentation = LaunchAtLoginPresentation::current(
        saved, launchAtLoginButton_->isChecked(), status, services_.host.launchAtLogin);

    // The ordinary status is written first and the failure below may overwrite it. This order also
    // restores the normal text and colour once a failure has been cleared.
    showStatus(*launchAtLoginStatusLabel_, presentation.statusText, presentation.statusHelp,
               presentation.statusAccessibilityLabel);
    setTextColor(*launchAtLoginStatusLabel_,
                 presentation.showsAttention ? SettingsStatusColor::orange : SettingsStatusColor::secondaryLabel);
    launchAtLoginStatusLabel_->setVisible(presentation.showsAttention);

    // The retry offers exactly what applying the saved preference would do to the registration.
    const bool applyingWouldCall = launchAtLoginSystemChangeNeeded(saved, status) != LaunchAtLoginSystemChange::none;
    // Either reason is enough. With the preference saved as on and a status that still needs a
    // system change, the button shows even if no attempt has failed; after a failure it shows
    // whatever the status says.
    retryLoginItemButton_->setVisible(loginItemFailure_.has_value() || applyingWouldCall);
    // A retry writes the autostart entry from a preference that cannot be read while the settings are read-only.
    retryLoginItemButton_->setEnabled(!readOnly_);

    // A failure takes the place of the ordinary status and is shown even when the presentation
    // asks for no attention. Its text also serves as the tool tip, which keeps a long system
    // message readable.
    if (loginItemFailure_) {
        showStatus(*launchAtLoginStatusLabel_, *loginItemFailure_, *loginItemFailure_,
                   presentation.statusAccessibilityLabel);
        setTextColor(*launchAtLoginStatusLabel_, SettingsStatusColor::orange);
        launchAtLoginStatusLabel_->setVisible(true);
    }

    // Both conditions must hold: the system has to allow the change and the settings must be
    // writable.
    launchAtLoginButton_->setEnabled(presentation.controlEnabled && !readOnly_);
    setHelp(*launchAtLoginButton_, presentation.controlHelp);
    openLoginItemsSettingsButton_->setVisible(presentation.showsSystemSettingsAction);
    setHelp(*openLoginItemsSettingsButton_, presentation.openSystemSettingsHelp);
}

void SettingsGeneralPane::setReadOnly(bool readOnly) {
    // A repeated call with the same value returns before it queries the login-item status again.
    if (readOnly == readOnly_) return;
    readOnly_ = readOnly;
    developerModeButton_->setEnabled(!readOnly);
    // The update channel is stored outside the settings file, but read-only writes nothing at all.
    previewUpdatesButton_->setEnabled(!readOnly);
    // Must follow the assignment to readOnly_, which decides whether the check box and the retry
    // button are enabled.
    refreshLaunchAtLoginStatus();
}

// Registers or removes the login item and returns a message for the user, or nothing when there is
// nothing to report. A failure is also kept in loginItemFailure_, so the section goes on showing
// it after the returned message has been used.
std::optional<std::string> SettingsGeneralPane::applyLaunchAtLoginPreference(bool enabled) {
    // Forgets the previous failure first, so that an attempt that succeeds does not leave the old
    // message standing.
    loginItemFailure_.reset();
    failedLoginPreference_.reset();
    const LaunchAtLoginSystemStatus status = loginItemAccess_.currentStatus();
    // With no login-item service, turning the preference on earns the install message, while
    // turning it off needs no work. setEnabled is not called in either case.
    if (status == LaunchAtLoginSystemStatus::unavailable) {
        if (enabled) return unavailableLaunchAtLoginMessage();
        return std::nullopt;
    }
    try {
        // A missing callback is thrown as an error so that it takes the same path as a failing
        // one: it is recorded, shown and returned.
        if (!loginItemAccess_.setEnabled) throw std::runtime_error("No login-item service is available.");
        loginItemAccess_.setEnabled(enabled);
    } catch (const std::exception& error) {
        // Both fields are set before the refresh, which reads the failure; apply later compares
        // the preference to decide how long the message lasts.
        failedLoginPreference_ = enabled;
        loginItemFailure_ = std::string("Launch at Login could not be updated: ") + error.what();
        refreshLaunchAtLoginStatus();
        return loginItemFailure_;
    }
    refreshLaunchAtLoginStatus();
    return std::nullopt;
}

// Updates the section that belongs to the clicked control first, then tells the owner, so the page
// already matches the new check state when onChange runs. Nothing is saved here.
void SettingsGeneralPane::settingControlDidChange(const QObject* sender) {
    if (sender == developerModeButton_) updateDeveloperModePresentation();
    if (sender == launchAtLoginButton_) refreshLaunchAtLoginStatus();
    if (onChange) onChange();
}

// Passes the message on if someone listens. The callers in this class set `clears` for a success
// and leave it false for a failure.
void SettingsGeneralPane::report(const std::string& message, SettingsStatusColor color, bool clears) {
    if (onStatus) onStatus(message, color, clears);
}

// Requests the access, then either reports the new answer or opens the privacy settings, depending
// on whether the platform has a page for it. Both paths end with the permission line brought up to
// date.
void SettingsGeneralPane::repairAccessibilityPermission() {
    if (services_.requestAccessibility) (void)services_.requestAccessibility(true);
    const WindowAccessTerms& terms = services_.host.windowAccess;
    if (!terms.hasSettingsPage) {
        // Nothing to open: the check's answer is the message, and a missing access stays on show.
        refreshAccessibilityStatus();
        // accessibilityTrusted_ was renewed by the refresh just above; reading it earlier would
        // report the answer from before the request.
        const std::string answer = terms.statusSentence(accessibilityTrusted_, terms.statusLine(accessibilityTrusted_));
        if (accessibilityTrusted_)
            report(answer, SettingsStatusColor::secondaryLabel, true);
        else
            report(answer, SettingsStatusColor::red, false);
        return;
    }
    // A missing callback counts as not opened, so the user gets the failure message and not
    // silence.
    const bool opened = services_.openPrivacySettings && services_.openPrivacySettings();
    // A failure stays on show: the user must learn what to do instead.
    if (opened)
        report("Opened Accessibility settings.", SettingsStatusColor::secondaryLabel, true);
    else
        report("Could not open Accessibility settings.", SettingsStatusColor::red, false);
    refreshAccessibilityStatus();
}

void SettingsGeneralPane::retryLaunchAtLogin() {
    // Retries the saved preference, not the check box, which may hold an edit that has not been
    // saved.
    const std::optional<std::string> message = applyLaunchAtLoginPreference(savedSettings_.launchAtLoginEnabled);
    if (message)
        report(*message, SettingsStatusColor::orange, false);
    else
        report("Launch at Login updated.", SettingsStatusColor::secondaryLabel, true);
}

void SettingsGeneralPane::openLoginItemsSettings() {
    // A missing callback counts as a failure here too. The result picks the text, the colour and
    // whether the message clears.
    const bool opened = services_.openLoginItemsSettings && services_.openLoginItemsSettings();
    report(SystemSettingsOpenPresentation::loginItemsSettingsStatus(opened, services_.host.launchAtLogin),
           opened ? SettingsStatusColor::secondaryLabel : SettingsStatusColor::red, opened);
    // Reads the login-item status again after the attempt, so the line and buttons do not rest on
    // the earlier answer.
    refreshLaunchAtLoginStatus();
}

void SettingsGeneralPane::togglePreviewUpdates() {
    // `clicked` arrives after the box has flipped, so isChecked is already the new choice. It goes
    // to the service directly and not through onChange.
    if (services_.setReceivesPreviewUpdates) services_.setReceivesPreviewUpdates(previewUpdatesButton_->isChecked());
    report("Update preference saved.", SettingsStatusColor::secondaryLabel, true);
}

// Gathers the summary from the saved settings, so an unsaved tick does not appear in it. The
// access and login-item status are asked for again and not taken from what the page last showed.
void SettingsGeneralPane::copySupportSummary() {
    const bool trusted = services_.isAccessibilityTrusted && services_.isAccessibilityTrusted();
    const std::string summary = SupportSummary::text(savedSettings_, paths_, trusted, loginItemAccess_.currentStatus(),
                                                     services_.host, services_.version);
    // Without a clipboard service the copy counts as failed and is reported that way.
    const bool written = services_.clipboard != nullptr && services_.clipboard->writeText(QString::fromStdString(summary));
    if (written)
        report("Copied support summary.", SettingsStatusColor::secondaryLabel, true);
    else
        report("Could not copy support summary.", SettingsStatusColor::red, false);
}

void SettingsGeneralPane::revealSupportFolder() {
    std::error_code error;
    // The error_code overload returns false without an error when the folder already exists, so
    // true means that this call created it. An error is reported below instead of being thrown.
    const bool created = std::filesystem::create_directories(paths_.baseDirectory, error);
    if (created && !error) {
        // The folder will hold titles and typed queries: only its owner may look in. A folder that existed
        // keeps the permissions its owner gave it.
        std::filesystem::permissions(paths_.baseDirectory, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    // One check serves both steps: permissions writes to the same `error`, so a failure to
    // restrict a new folder also stops here, before it is opened.
    if (error) {
        report("Could not open support folder: " + error.message(), SettingsStatusColor::red, false);
        return;
    }
    // The second failure message has no system text because openFolder reports only success or
    // failure.
    const bool opened = services_.files != nullptr && services_.files->openFolder(paths_.baseDirectory);
    if (opened)
        report("Opened support folder.", SettingsStatusColor::secondaryLabel, true);
    else
        report("Could not open support folder.", SettingsStatusColor::red, false);
}

// Hands the whole reset to the owner; the controls here change when new settings arrive through
// apply.
void SettingsGeneralPane::restoreDefaults() {
    if (onRestoreDefaults) onRestoreDefaults();
}

}  // namespace vindrel
