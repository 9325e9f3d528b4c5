/*
 * Builds the content of the About window: icon, name, version, description, shortcut summary and a
 * Done button. One routine makes all of it, run at construction and again each time the window is
 * shown, so what is on screen follows the settings and shortcut facts of that moment. The window
 * itself lives on between showings; just the widget inside it is replaced.
 */
#include "VindrelApp/About/AboutWindowController.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <optional>

#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/ShellWindow.hpp"
#include "VindrelCore/Domain/Models/MainBundle.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Models/VindrelVersion.hpp"
#include "VindrelCore/Presentation/StatusBarTooltipPresentation.hpp"

namespace vindrel {

void makeDecorative(QLabel& image) { AccessibilityText::setHidden(image); }

AboutWindowController::AboutWindowController(const AppSettingsRepository& settingsRepository,
                                             std::string platformName, ApplicationAssets::Lookup assets,
                                             ShortcutNaming shortcutNaming,
                                             std::function<DesktopShortcutAdvisor::DesktopShortcutFacts()> desktopShortcuts)
    : settingsRepository_(settingsRepository),
      platformName_(std::move(platformName)),
      assets_(std::move(assets)),
      shortcutNaming_(std::move(shortcutNaming)),
      desktopShortcuts_(std::move(desktopShortcuts)),
      window_(ShellWindow::makeFixed(QStringLiteral("About ") + QString::fromUtf8(VindrelProduct::displayName), QSize(contentWidth, contentHeight))) {
    loadView();
}

AboutWindowController::~AboutWindowController() = default;

// Rebuilds before presenting, even if the window is already open, so a setting changed since the
// last build shows up.
void AboutWindowController::showWindow() {
    loadView();
    ShellWindow::present(*window_);
}

void AboutWindowController::close() { window_->close(); }

void AboutWindowController::loadView() {
    // One copy of the settings serves both the version line and the shortcut summary, so the two
    // agree within a build.
    const AppSettings settings = settingsRepository_.current();
    // Deleting the old content also deletes its child widgets and takes it out of the window's
    // layout, so two contents never stack up. From here the label and button members dangle until
    // they are assigned again below; nothing may use them in between.
    if (content_) delete content_.data();
    auto* content = new QWidget(window_.get());
    content_ = content;
    window_->layout()->addWidget(content);

    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(14);
    stack->setContentsMargins(36, 28, 36, 28);

    iconView_ = new QLabel(content);
    const QSize iconSize(92, 92);
    const qreal scale = window_->devicePixelRatioF();
    // The icon is requested in device pixels: at a scale of 2, 92 x 92 becomes 184 x 184. Setting
    // the same ratio on the pixmap below makes it draw at 92 logical units again, but sharp.
    const QSize pixels = iconSize * scale;
    QPixmap icon = assets_ ? assets_(QStringLiteral("AppIcon"), pixels).value_or(QPixmap()) : QPixmap();
    // Reached with a null pixmap both when there is no lookup and when the lookup finds no image.
    if (icon.isNull()) icon = ApplicationAssets::applicationIcon(pixels);
    icon.setDevicePixelRatio(scale);
    iconView_->setPixmap(icon);
    iconView_->setFixedSize(iconSize);
    iconView_->setScaledContents(true);
    makeDecorative(*iconView_);

    nameLabel_ = new PanelTextLabel(1, content);
    nameLabel_->setText(QString::fromUtf8(VindrelProduct::displayName));
    nameLabel_->setLabelFont(PanelFonts::system(28, QFont::DemiBold));
    nameLabel_->setCentered(true);

    versionLabel_ = new PanelTextLabel(1, content);
    versionLabel_->setText(PlainText::fromUtf8(AboutVersionPresentation::text(
        VindrelVersion::current(), MainBundle::currentIdentifier(), settings.developerModeEnabled)));
    versionLabel_->setLabelFont(PanelFonts::system(13));
    versionLabel_->setColorRole(PanelColors::secondaryLabel);
    versionLabel_->setCentered(true);

    descriptionLabel_ = new PanelTextLabel(2, content);
    descriptionLabel_->setText(PlainText::fromUtf8(productDescription(platformName_)));
    descriptionLabel_->setLabelFont(PanelFonts::system(13));
    descriptionLabel_->setColorRole(PanelColors::secondaryLabel);
    descriptionLabel_->setCentered(true);
    descriptionLabel_->setMaximumWidth(420);

    // Stays empty without a lookup, and the summary then gets a null pointer instead of facts.
    std::optional<DesktopShortcutAdvisor::DesktopShortcutFacts> facts;
    if (desktopShortcuts_) facts = desktopShortcuts_();
    // A shortcut that does not work is said whole, with who holds it: up to four lines at this width.
    ShortcutSummaryStack::Style style;
    style.footnoteMaximumLines = 4;
    shortcuts_ = ShortcutSummaryStack::make(settings, style, content, shortcutNaming_, facts ? &*facts : nullptr);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    doneButton_ = new QPushButton(QStringLiteral("Done"), content);
    doneButton_->setDefault(true);
    doneButton_->setAutoDefault(true);
    // With the window as context, the connection ends when the window is destroyed; a rebuild ends
    // it too, by deleting the button.
    QObject::connect(doneButton_, &QPushButton::clicked, window_.get(), [this] { close(); });
    buttons->addWidget(doneButton_);

    stack->addWidget(iconView_, 0, Qt::AlignHCenter);
    stack->addWidget(nameLabel_, 0, Qt::AlignHCenter);
    stack->addWidget(versionLabel_, 0, Qt::AlignHCenter);
    stack->addWidget(descriptionLabel_, 0, Qt::AlignHCenter);
    stack->addWidget(shortcuts_.stack, 0, Qt::AlignHCenter);
    stack->addLayout(buttons);
    stack->setAlignment(buttons, Qt::AlignHCenter);
    // Takes up spare height below the button, so the rows stay together at the top.
    stack->addStretch(1);
    // Needed on every build, since the button that had the focus before was deleted with the old
    // content.
    doneButton_->setFocus();
    // Comes last, once all rows are in the layout, because the summary's height depends on the
    // settings and facts.
    ShellWindow::fitHeightToContent(*window_);
}

}  // namespace vindrel
