/*
 * Builds the welcome window and keeps its status texts in step with the system. loadView() creates
 * the whole content and stores raw pointers to the widgets that change later; the refresh methods
 * then fill those widgets from the settings and the service callbacks, so they need loadView() to
 * have run first. Button clicks call a service and refresh the section concerned, and a hotkey
 * status notification updates the shortcut footnote while the window is visible. Finishing saves
 * the completed flag, starts the switcher and closes the window; a failed save is remembered and
 * shown again when the startup status is next refreshed.
 */
#include "VindrelApp/Onboarding/OnboardingWindowController.hpp"

#include <QtCore/QEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <exception>

#include "VindrelApp/About/AboutWindowController.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/ShellWindow.hpp"
#include "VindrelApp/SystemIntegration/Hotkeys/GlobalHotkeyRuntimeStatus.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Presentation/AccessibilityMenuPresentation.hpp"
#include "VindrelCore/Presentation/PanelToolbarButtonPresentation.hpp"
#include "VindrelCore/Presentation/ShortcutAvailabilityPresentation.hpp"
#include "VindrelCore/Presentation/ShortcutSummaryPresentation.hpp"

namespace vindrel {

namespace {

QString displayName() { return QString::fromUtf8(VindrelProduct::displayName); }

PanelTextLabel* multilineLabel(const QString& text, QWidget* parent) {
    auto* label = new PanelTextLabel(3, parent);
    label->setText(text);
    label->setLabelFont(PanelFonts::system(13));
    label->setColorRole(PanelColors::secondaryLabel);
    label->setMaximumWidth(500);
    label->setCentered(true);
    return label;
}

PanelTextLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new PanelTextLabel(1, parent);
    label->setText(text);
    label->setLabelFont(PanelFonts::system(12, QFont::DemiBold));
    label->setColorRole(PanelColors::secondaryLabel);
    return label;
}

// Returned without text: the refresh methods fill it in. They also set the colour again each time,
// because a failure note may have turned it red.
PanelTextLabel* statusLabel(QWidget* parent) {
    auto* label = new PanelTextLabel(1, parent);
    label->setLabelFont(PanelFonts::system(13, QFont::Medium));
    label->setColorRole(PanelColors::secondaryLabel);
    label->setCentered(true);
    return label;
}

// Gives the same help to the tooltip and to assistive technology. The widget's present accessible
// name is passed back in, so only the help changes.
void setHelp(QWidget& widget, const std::string& help) {
    PlainText::setToolTip(widget, PlainText::fromUtf8(help));
    AccessibilityText::set(widget, widget.accessibleName(), PlainText::fromUtf8(help));
}

// Rethrows the stored exception to learn its type; whatever does not derive from std::exception
// yields the fixed text. The pointer must not be null, which holds when it comes from
// std::current_exception() inside a catch block.
std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "Unknown error.";
    }
}

ShortcutSummaryStack::Style welcomeShortcutStyle() {
    ShortcutSummaryStack::Style style;
    style.footnoteMaximumLines = 4;
    // The same width as the limit in multilineLabel().
    style.footnoteWidth = 500;
    style.titleHiddenFromAccessibility = true;
    return style;
}

}  // namespace

// Re-chooses its picture whenever the palette changes (a light or dark theme switched while open).
class OnboardingWindowController::HeroView final : public QLabel {
public:
    HeroView(OnboardingWindowController& owner, QWidget* parent) : QLabel(parent), owner_(owner) {}

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        // The owner works on its own heroView_ pointer, not on this object, so an event that
        // arrives before that pointer is assigned changes nothing.
        if (event->type() == QEvent::PaletteChange) owner_.refreshImage();
    }

private:
    OnboardingWindowController& owner_;
};

// The status observer is registered only when both the desktop facts and a notification center are
// supplied. Its callback captures this; the token is the last member declared, so it is destroyed
// before the widgets that the callback touches.
OnboardingWindowController::OnboardingWindowController(AppSettingsRepository& settingsRepository,
                                                       std::function<void()> openSettings,
                                                       std::function<void()> startUsing, OnboardingServices services,
                                                       std::string operatingSystemName, ApplicationAssets::Lookup assets)
    : settingsRepository_(settingsRepository),
      openSettings_(std::move(openSettings)),
      startUsing_(std::move(startUsing)),
      services_(std::move(services)),
      operatingSystemName_(std::move(operatingSystemName)),
      assets_(std::move(assets)),
      window_(ShellWindow::makeFixed(QStringLiteral("Welcome to ") + displayName(), QSize(contentWidth, contentHeight))) {
    // Builds the content at once, so that the widget accessors and refresh methods have something
    // to work on before the first showWindow(), which builds it again.
    loadView();
    // The shortcuts are registered after the window list is ready, often after this window shows: what it says
    // of them follows their status.
    if (services_.desktopShortcuts && services_.notificationCenter)
        hotkeyStatusObserver_ = services_.notificationCenter->addObserver(
            std::string(NotificationName::vindrelHotkeyStatusDidChange), nullptr,
            [this](const Notification&) { refreshShortcutStatus(); });
}

// Defined here rather than in the header because destroying window_ needs the complete QWidget
// type, which the header only forward-declares.
OnboardingWindowController::~OnboardingWindowController() = default;

// The rebuild replaces the child widgets, so references taken from the accessors before this call
// no longer point to live objects.
void OnboardingWindowController::showWindow() {
    loadView();
    ShellWindow::present(*window_);
}

void OnboardingWindowController::close() { window_->close(); }

void OnboardingWindowController::loadView() {
    // The hero may hear of palette changes while the new content is built: it must not reach the old one.
    heroView_ = nullptr;
    // Deleting the content also deletes its child widgets and ends the connections that use them,
    // while the window itself stays. The raw widget pointers from the previous build dangle from
    // here until they are assigned again below.
    if (content_) delete content_.data();
    auto* content = new QWidget(window_.get());
    content_ = content;
    window_->layout()->addWidget(content);
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(15);
    stack->setContentsMargins(38, 26, 38, 28);

    auto* title = new PanelTextLabel(1, content);
    title->setText(QStringLiteral("Welcome to ") + displayName());
    title->setLabelFont(PanelFonts::system(27, QFont::DemiBold));
    title->setCentered(true);

    std::optional<DesktopShortcutAdvisor::DesktopShortcutFacts> facts;
    if (services_.desktopShortcuts) facts = services_.desktopShortcuts();
    // Without a desktop service the facts stay empty and the summary receives a null pointer
    // instead of made-up facts.
    shortcuts_ = ShortcutSummaryStack::make(settingsRepository_.current(), welcomeShortcutStyle(), content,
                                            services_.shortcutNaming, facts ? &*facts : nullptr);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    openSettingsButton_ = new QPushButton(QStringLiteral("Open Settings"), content);
    startUsingButton_ = new QPushButton(QStringLiteral("Start Using ") + displayName(), content);
    startUsingButton_->setDefault(true);
    startUsingButton_->setAutoDefault(true);
    // The content is the context object of both connections, so the handlers go away with it at
    // the next rebuild. The captured controller outlives them because it owns the window.
    QObject::connect(openSettingsButton_, &QPushButton::clicked, content, [this] { openSettingsFromOnboarding(); });
    QObject::connect(startUsingButton_, &QPushButton::clicked, content, [this] { completeOnboarding(); });
    buttons->addWidget(openSettingsButton_);
    buttons->addWidget(startUsingButton_);

    // The order of these calls sets the order on screen. The three make methods also assign the
    // widget pointers that the refreshes below dereference, so they have to run before those.
    stack->addWidget(makeHeroView(content), 0, Qt::AlignHCenter);
    stack->addWidget(title, 0, Qt::AlignHCenter);
    stack->addWidget(multilineLabel(PlainText::fromUtf8(productDescription(services_.platformName)), content), 0,
                     Qt::AlignHCenter);
    stack->addWidget(makePermissionStack(content), 0, Qt::AlignHCenter);
    stack->addWidget(makeStartupStack(content), 0, Qt::AlignHCenter);
    stack->addWidget(shortcuts_.stack, 0, Qt::AlignHCenter);
    stack->addLayout(buttons);
    stack->setAlignment(buttons, Qt::AlignHCenter);
    stack->addStretch(1);

    // Both refreshes change texts and hide buttons, so they come before the height is fitted; the
    // other way round, the window would be sized for widgets that are no longer shown.
    refreshPermissionStatus();
    refreshStartupStatus();
    // Puts the keyboard focus on the button that finishes onboarding.
    startUsingButton_->setFocus();
    ShellWindow::fitHeightToContent(*window_);
}

QWidget* OnboardingWindowController::makeHeroView(QWidget* parent) {
    auto* container = new QFrame(parent);
    // The one-pixel margins below leave 558 by 208 inside this frame, which is the size
    // refreshImage() asks for. Change the three together.
    container->setFixedSize(560, 210);
    container->setObjectName(QStringLiteral("welcomeHero"));
    const QColor border = PanelColors::withAlpha(PanelColors::separator(container->palette()), 0.35);
    // The object name limits the rule to this frame; a bare border rule would be inherited by the
    // picture label inside. HexArgb keeps the alpha of 0.35 in the colour text, which the plain
    // RGB form would drop.
    container->setStyleSheet(QStringLiteral("#welcomeHero { border: 1px solid %1; border-radius: 12px; }")
                                 .arg(border.name(QColor::HexArgb)));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(1, 1, 1, 1);
    heroView_ = new HeroView(*this, container);
    heroView_->setAlignment(Qt::AlignCenter);
    makeDecorative(*heroView_);
    layout->addWidget(heroView_);
    // Has to follow the assignment of heroView_, since refreshImage() returns early while that
    // pointer is null.
    refreshImage();
    return container;
}

void OnboardingWindowController::refreshImage() {
    if (!heroView_) return;
    // Dark themes have a dark window colour.
    const bool dark = heroView_->palette().color(QPalette::Window).lightness() < 128;
    // Pictures are requested in device pixels and then marked with the same ratio, so they keep
    // their size on screen and stay sharp. At a ratio of 2, the hero is requested as 1116 by 416
    // and drawn as 558 by 208.
    const qreal scale = window_->devicePixelRatioF();
    const QSize pixels = QSize(558, 208) * scale;
    QPixmap picture;
    // Cleared first, so the name stays empty when neither candidate below is found.
    heroAssetName_.clear();
    // Tried in order, and the first hit wins: the picture for the current theme, then the square
    // application icon at 208 by 208. An unset lookup counts as a miss for both.
    for (const QString& name : {dark ? QStringLiteral("WelcomeHero-Dark") : QStringLiteral("WelcomeHero-Light"),
                                QStringLiteral("AppIcon")}) {
        if (auto found = assets_ ? assets_(name, name == QStringLiteral("AppIcon") ? QSize(208, 208) * scale : pixels)
                                 : std::nullopt) {
            picture = *found;
            heroAssetName_ = name;
            break;
        }
    }
    if (picture.isNull()) picture = ApplicationAssets::applicationIcon(QSize(208, 208) * scale);
    picture.setDevicePixelRatio(scale);
    heroView_->setPixmap(picture);
}

// Builds the widgets and their connections only. The status text, the button titles that depend on
// the desktop and what is visible are left to refreshPermissionStatus(), which must run
// afterwards.
QWidget* OnboardingWindowController::makePermissionStack(QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Where no page grants anything (X11: a window manager only has to run), the step is named by what it checks.
    const WindowAccessTerms& terms = services_.windowAccess;
    auto* title = sectionTitle(terms.hasSettingsPage ? QStringLiteral("Permission") : PlainText::fromUtf8(terms.statusName),
                               section);
    // Assistive technology hears the section's name from the status label instead, which
    // refreshPermissionStatus() names after the same access terms.
    AccessibilityText::setHidden(*title);
    permissionStatusLabel_ = statusLabel(section);
    const std::string& explanationText = terms.explanation;
    // An empty explanation in the terms selects the general Accessibility wording.
    auto* explanation = multilineLabel(
        explanationText.empty() ? QStringLiteral("Accessibility lets ") + displayName() +
                                      QStringLiteral(" read window titles and activate the window you choose.")
                                : PlainText::fromUtf8(explanationText),
        section);

    permissionButtonStack_ = new QWidget(section);
    auto* buttons = new QHBoxLayout(permissionButtonStack_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    accessibilityPermissionButton_ = new QPushButton(QStringLiteral("Enable Accessibility"), permissionButtonStack_);
    openAccessibilitySettingsButton_ = new QPushButton(QStringLiteral("Open Accessibility Settings"), permissionButtonStack_);
    refreshAccessibilityStatusButton_ = new QPushButton(QStringLiteral("Refresh Status"), permissionButtonStack_);
    QObject::connect(accessibilityPermissionButton_, &QPushButton::clicked, section, [this] { requestAccessibilityPermission(); });
    QObject::connect(openAccessibilitySettingsButton_, &QPushButton::clicked, section,
                     [this] { openAccessibilityPrivacySettings(); });
    QObject::connect(refreshAccessibilityStatusButton_, &QPushButton::clicked, section, [this] { refreshPermissionStatus(); });
    for (auto* button : {accessibilityPermissionButton_, openAccessibilitySettingsButton_, refreshAccessibilityStatusButton_}) {
        // In a Qt dialog, an auto-default button becomes the default one when it gets the focus.
        // Turning this off leaves Return with the Start Using button.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }

    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(permissionStatusLabel_, 0, Qt::AlignHCenter);
    layout->addWidget(explanation, 0, Qt::AlignHCenter);
    layout->addWidget(permissionButtonStack_, 0, Qt::AlignHCenter);
    return section;
}

// Builds the section without a status; refreshStartupStatus() fills the label and decides whether
// the settings button shows.
QWidget* OnboardingWindowController::makeStartupStack(QWidget* parent) {
    startupStack_ = new QWidget(parent);
    auto* layout = new QVBoxLayout(startupStack_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    startupStatusLabel_ = statusLabel(startupStack_);
    const QString noteText = QStringLiteral("Launch at Login is optional. You can enable it later from Settings when you want ") +
                             displayName() + QStringLiteral(" ready after sign-in.");
    auto* note = multilineLabel(noteText, startupStack_);
    // The whole note is also given as help and value, so it can be read out in full even where the
    // label has to shorten it.
    AccessibilityText::set(*note, QStringLiteral("Launch at Login note"), noteText);
    AccessibilityText::setValue(*note, noteText);
    openLoginItemsSettingsButton_ = new QPushButton(PlainText::fromUtf8(launchAtLoginTerms().openButtonTitle), startupStack_);
    openLoginItemsSettingsButton_->setAutoDefault(false);
    QObject::connect(openLoginItemsSettingsButton_, &QPushButton::clicked, startupStack_,
                     [this] { openLoginItemsSettingsFromOnboarding(); });
    layout->addWidget(sectionTitle(QStringLiteral("Startup"), startupStack_), 0, Qt::AlignHCenter);
    layout->addWidget(startupStatusLabel_, 0, Qt::AlignHCenter);
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addWidget(openLoginItemsSettingsButton_, 0, Qt::AlignHCenter);
    return startupStack_;
}

// Reads the trust state again and rewrites the whole section from it, including the label's colour
// and tooltip. Any note left by openAccessibilityPrivacySettings() is therefore replaced.
void OnboardingWindowController::refreshPermissionStatus() {
    // A missing check counts as not trusted.
    const bool trusted = services_.isAccessibilityTrusted && services_.isAccessibilityTrusted();
    auto presentation = AccessibilityMenuPresentation::current(trusted, operatingSystemName_);
    const WindowAccessTerms& terms = services_.windowAccess;
    // The desktop's own sentence replaces the standard text, which is passed in as input. The
    // manager's name is worked into the result below, so this has to come first.
    presentation.permissionStatusText = terms.statusSentence(trusted, presentation.permissionStatusText);
    // Where the access is a window manager, the one that runs is named, as the log names it.
    if (trusted && !terms.hasSettingsPage && services_.desktopShortcuts)
        presentation.permissionStatusText = ShortcutAvailabilityPresentation::namingManager(
            presentation.permissionStatusText, services_.desktopShortcuts().windowManagerName);
    presentation.permissionStatusAccessibilityLabel = terms.statusName + " status";
    permissionStatusLabel_->setText(PlainText::fromUtf8(presentation.permissionStatusText));
    permissionStatusLabel_->setColorRole(PanelColors::secondaryLabel);
    AccessibilityText::set(*permissionStatusLabel_, PlainText::fromUtf8(presentation.permissionStatusAccessibilityLabel),
                           PlainText::fromUtf8(presentation.permissionStatusHelp));
    AccessibilityText::setValue(*permissionStatusLabel_, PlainText::fromUtf8(presentation.permissionStatusText));
    PlainText::setToolTip(*permissionStatusLabel_, PlainText::fromUtf8(presentation.permissionStatusHelp));

    const bool enabled = presentation.permissionItemEnabled;
    // An empty request title in the terms falls back to the Accessibility wording.
    accessibilityPermissionButton_->setText(PlainText::forButton(PlainText::fromUtf8(
        presentation.permissionActionTitle(terms.requestTitle.empty() ? "Enable Accessibility" : terms.requestTitle))));
    accessibilityPermissionButton_->setEnabled(enabled);
    // Three cases follow from the two flags: with the item disabled, the whole row is hidden;
    // enabled with a settings page, all three buttons show; enabled without a page, only this one
    // does.
    accessibilityPermissionButton_->setHidden(!enabled);
    setHelp(*accessibilityPermissionButton_, presentation.permissionRequestHelp);
    // No page can grant the access on a desktop without one: the button could only fail.
    openAccessibilitySettingsButton_->setHidden(!enabled || !terms.hasSettingsPage);
    setHelp(*openAccessibilitySettingsButton_, presentation.openSettingsHelp);
    // Without a page to grant it, the request only checks again: one button, not two that do the same.
    refreshAccessibilityStatusButton_->setHidden(!enabled || !terms.hasSettingsPage);
    setHelp(*refreshAccessibilityStatusButton_, presentation.refreshStatusHelp);
    // Hiding the container as well removes the empty row and its spacing from the layout.
    permissionButtonStack_->setHidden(!enabled);
}

void OnboardingWindowController::refreshShortcutStatus() {
    // Nothing is lost by skipping a hidden window, because showWindow() rebuilds the content from
    // the facts of that moment.
    if (!services_.desktopShortcuts || !window_->isVisible()) return;
    const auto facts = services_.desktopShortcuts();
    shortcuts_.showFootnote(
        ShortcutSummaryPresentation::current(settingsRepository_.current(), services_.shortcutNaming, facts));
    // The permission sentence can name the window manager, which comes from the same desktop
    // facts, so it is refreshed along with the footnote.
    refreshPermissionStatus();
    // Comes last because both texts above may now need more or fewer lines.
    ShellWindow::fitHeightToContent(*window_);
}

LaunchAtLoginTerms OnboardingWindowController::launchAtLoginTerms() const {
    // value_or() evaluates its argument even when the services supply their own terms, so the
    // fallback is built on every call.
    return services_.launchAtLogin.value_or(LaunchAtLoginTerms::loginItems(operatingSystemName_));
}

void OnboardingWindowController::refreshStartupStatus() {
    const bool saved = settingsRepository_.current().launchAtLoginEnabled;
    // Without a status service the registration is treated as unknown, not as off.
    const LaunchAtLoginSystemStatus status =
        services_.loginItemStatus ? services_.loginItemStatus() : LaunchAtLoginSystemStatus::unknown;
    // The saved setting and the system's status can disagree. Both the saved and the resulting
    // value go to the presentation, which derives the text and the attention flag from them.
    const bool selected = LaunchAtLoginPresentation::selectedPreference(saved, status);
    startupStack_->setHidden(false);
    const auto presentation = LaunchAtLoginPresentation::current(saved, selected, status, launchAtLoginTerms());
    startupStatusLabel_->setText(PlainText::fromUtf8(presentation.statusText));
    const bool attention = presentation.showsAttention;
    // The flag is captured by copy, so the colour role stays valid after this method returns. It
    // takes the palette as an argument instead of fixing the ordinary colour now.
    startupStatusLabel_->setColorRole([attention](const QPalette& palette) {
        return attention ? PanelColors::orange() : PanelColors::secondaryLabel(palette);
    });
    AccessibilityText::set(*startupStatusLabel_, PlainText::fromUtf8(presentation.statusAccessibilityLabel),
                           PlainText::fromUtf8(presentation.statusHelp));
    AccessibilityText::setValue(*startupStatusLabel_, PlainText::fromUtf8(presentation.statusText));
    PlainText::setToolTip(*startupStatusLabel_, PlainText::fromUtf8(presentation.statusHelp));
    openLoginItemsSettingsButton_->setHidden(!presentation.showsSystemSettingsAction);
    setHelp(*openLoginItemsSettingsButton_, presentation.openSystemSettingsHelp);
    // Has to come last: a remembered save failure overrides the status text, colour and tooltip
    // just set.
    if (saveFailure_) showStartupNote(*saveFailure_, true);
}

// Overwrites the startup status until refreshStartupStatus() next runs. Both colour choices are
// wrapped in ColorRole because the conditional operator needs one common type.
void OnboardingWindowController::showStartupNote(const QString& text, bool failed) {
    startupStatusLabel_->setText(text);
    startupStatusLabel_->setColorRole(failed ? PanelTextLabel::ColorRole([](const QPalette&) { return PanelColors::red(); })
                                             : PanelTextLabel::ColorRole(PanelColors::secondaryLabel));
    PlainText::setToolTip(*startupStatusLabel_, text);
}

void OnboardingWindowController::requestAccessibilityPermission() {
    // Without a request service this step is skipped, and the refresh below still rereads the
    // state.
    if (services_.requestAccessibility) services_.requestAccessibility(true);
    refreshPermissionStatus();
}

void OnboardingWindowController::openAccessibilityPrivacySettings() {
    const bool opened = services_.openAccessibilitySettings && services_.openAccessibilitySettings();
    // The refresh rewrites the label's text, colour and tooltip, so it has to run before the
    // outcome is written; in the other order the note would vanish at once. An unset service is
    // reported as a failure to open.
    refreshPermissionStatus();
    const QString text = opened ? QStringLiteral("Opened Accessibility settings.")
                                : QStringLiteral("Could not open Accessibility settings.");
    permissionStatusLabel_->setText(text);
    permissionStatusLabel_->setColorRole(opened ? PanelTextLabel::ColorRole(PanelColors::secondaryLabel)
                                                : PanelTextLabel::ColorRole([](const QPalette&) { return PanelColors::red(); }));
    PlainText::setToolTip(*permissionStatusLabel_, text);
}

void OnboardingWindowController::openLoginItemsSettingsFromOnboarding() {
    const bool opened = services_.openLoginItemsSettings && services_.openLoginItemsSettings();
    // Refreshed first for the same reason as in openAccessibilityPrivacySettings(). The note then
    // also covers a remembered save failure, which returns at the next refresh because
    // saveFailure_ is kept.
    refreshStartupStatus();
    showStartupNote(PlainText::fromUtf8(SystemSettingsOpenPresentation::loginItemsSettingsStatus(opened, launchAtLoginTerms())),
                    !opened);
}

// Neither closes this window nor marks onboarding as completed; that is left to
// completeOnboarding().
void OnboardingWindowController::openSettingsFromOnboarding() {
    if (openSettings_) openSettings_();
}

void OnboardingWindowController::completeOnboarding() {
    // Starts from a copy of the current settings and changes one flag, so the other preferences
    // are saved as they are.
    AppSettings settings = settingsRepository_.current();
    settings.onboardingCompleted = true;
    try {
        settingsRepository_.save(settings, true);
        // Reached only when save() did not throw, so an earlier failure is forgotten only after a
        // successful save.
        saveFailure_.reset();
    } catch (...) {
        // The window still closes and the switcher opens; the reason waits in the startup status.
        saveFailure_ = QStringLiteral("Could not save settings: ") + PlainText::fromUtf8(errorText(std::current_exception()));
        // Changes the label of the content now on screen. Since the window closes below and its
        // content is rebuilt at the next showing, the stored text is what brings the message back
        // then.
        showStartupNote(*saveFailure_, true);
    }
    // The panel asks for the focus before this window goes: a manager that focuses the window behind a closed one
    // (marco) does so with a time later than the click, and then refuses the panel's request as older.
    if (startUsing_) startUsing_();
    // Runs whether or not the save succeeded, and also when no start callback is set.
    close();
}

}  // namespace vindrel
