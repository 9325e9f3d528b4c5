/*
 * Builds the settings window once and keeps its toolbar and its content on the same pane. A
 * toolbar click goes through selectToolbarPane to select, and a pane request from the content goes
 * straight to select, which updates both sides. Closing asks the content first, through
 * shouldClose. The window owns the toolbar and the content, so the raw pointers kept to them are
 * good only while window_ lives.
 */
#include "VindrelApp/Settings/SettingsWindowController.hpp"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtGui/QActionGroup>
#include <QtWidgets/QToolBar>

#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/ShellWindow.hpp"
#include "VindrelApp/Support/SymbolIcons.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel {

namespace {

QString qtText(std::string_view text) { return PlainText::fromUtf8(text); }

// Draws the symbol at pixel ratios 1 and 2, so Qt has a sharp pixmap for high-density screens too.
// The colour is the palette's at the moment of the call.
QIcon paneIcon(SettingsPane pane, const QPalette& palette) {
    QIcon icon;
    for (double ratio : {1.0, 2.0})
        icon.addPixmap(SymbolIcons::pixmap(SettingsPanes::symbolName(pane), 24, PanelColors::label(palette), ratio));
    return icon;
}

}  // namespace

void SettingsWindow::closeEvent(QCloseEvent* event) {
    // With no shouldClose set, the close goes through; an ignored event leaves the window on
    // screen.
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

const std::string& SettingsWindowController::windowTitle() { return VindrelProduct::settingsWindowTitle(); }

SettingsWindowController::SettingsWindowController(std::shared_ptr<AppSettingsRepository> repository,
                                                   SettingsWindowServices services,
                                                   const std::map<std::string, std::string>& environment)
    : window_(std::make_unique<SettingsWindow>()), settingsToolbar_(new QToolBar), settingsViewController_(nullptr) {
    settingsToolbar_->setObjectName(QStringLiteral("vindrel.settings.toolbar"));
    const SettingsPane initialPane = SettingsPanes::initialPane(environment);
    settingsViewController_ = new SettingsViewController(std::move(repository), initialPane, std::move(services));

    // The window becomes the content's parent and deletes it, so nothing here may delete it as
    // well.
    window_->setCentralWidget(settingsViewController_);
    // No "[*]" placeholder: the title stays exactly the one the window lists match.
    window_->setWindowTitle(qtText(windowTitle()));
    settingsViewController_->setMinimumSize(minimumContentWidth, minimumContentHeight);
    // Closing hides; the controller keeps the window for the next request.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setContextMenuPolicy(Qt::NoContextMenu);
    window_->shouldClose = [controller = settingsViewController_] { return controller->shouldCloseWindow(); };

    // The toolbar cannot be moved, hidden or customised.
    settingsToolbar_->setMovable(false);
    settingsToolbar_->setFloatable(false);
    settingsToolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    settingsToolbar_->toggleViewAction()->setEnabled(false);
    settingsToolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Matches the 24 that paneIcon draws, so the icons need no scaling.
    settingsToolbar_->setIconSize(QSize(24, 24));
    auto* group = new QActionGroup(settingsToolbar_);
    // Checking one action unchecks the one before it, so select never has to clear the old button.
    group->setExclusive(true);
    for (SettingsPane pane : SettingsPanes::allCases) {
        const QString title = qtText(SettingsPanes::title(pane));
        QAction* action = settingsToolbar_->addAction(paneIcon(pane, window_->palette()), title);
        action->setObjectName(QString::fromStdString(SettingsPanes::toolbarIdentifier(pane)));
        action->setCheckable(true);
        action->setToolTip(QStringLiteral("Show ") + title + QStringLiteral(" settings"));
        action->setStatusTip(action->toolTip());
        group->addAction(action);
        toolbarActions_[pane] = action;
        const std::string identifier = SettingsPanes::toolbarIdentifier(pane);
        // The connection captures this, which holds because the controller cannot be copied and
        // owns the window that is the connection's context.
        QObject::connect(action, &QAction::triggered, window_.get(), [this, identifier] { selectToolbarPane(identifier); });
    }
    // The content was built with the same pane, so only the button is set here; setChecked does
    // not emit triggered.
    toolbarActions_.at(initialPane)->setChecked(true);
    window_->addToolBar(Qt::TopToolBarArea, settingsToolbar_);

    // Runs once the toolbar has its actions, since its height hint counts, and before
    // placeAtCenter, which reads the resulting size.
    restoreContentSize();
    // A tiling manager (i3) would tile it into a column narrower than its minimum size.
    ShellWindow::requestFloating(*window_);
    placeAtCenter();

    settingsViewController_->onPaneSelectionRequested = [this](SettingsPane pane) { select(pane); };
}

SettingsWindowController::~SettingsWindowController() = default;

// The constants describe the content alone, so the toolbar's height is added. With a hint of 60
// the minimum becomes 620 by 400 and the size 640 by 580.
void SettingsWindowController::restoreContentSize() {
    window_->setMinimumSize(minimumContentWidth, minimumContentHeight + settingsToolbar_->sizeHint().height());
    window_->resize(contentWidth, contentHeight + settingsToolbar_->sizeHint().height());
}

// Uses the screen under the pointer, then the primary one, and leaves the position alone if there
// is neither. In an available area of 1920 by 1040 starting at (0, 40), a 640 by 580 window goes
// to (640, 270).
void SettingsWindowController::placeAtCenter() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect visible = screen->availableGeometry();
    const QSize size = window_->size();
    window_->move(visible.x() + (visible.width() - size.width()) / 2,
                  visible.y() + (visible.height() - size.height()) / 2);
}

void SettingsWindowController::showWindow() {
    settingsViewController_->synchronizeSettings();
    // Read before show(), which would make it true; a window already on screen keeps the size and
    // focus the user gave it.
    const bool wasVisible = window_->isVisible();
    window_->show();
    if (wasVisible) return;
    QPointer<SettingsWindow> window(window_.get());
    // The window is the timer's context, so destroying it cancels the call and this is still valid
    // whenever the call runs.
    QTimer::singleShot(0, window_.get(), [this, window] {
        if (!window) return;
        restoreContentSize();
        if (QWidget* focused = window->focusWidget()) focused->clearFocus();
        window->setFocus(Qt::OtherFocusReason);
    });
}

// Also reached from a toolbar click. Checking the action emits no triggered signal, so this cannot
// call itself again.
void SettingsWindowController::select(SettingsPane pane) {
    toolbarActions_.at(pane)->setChecked(true);
    settingsViewController_->selectPane(pane);
}

void SettingsWindowController::selectToolbarPane(const std::string& toolbarIdentifier) {
    const std::optional<SettingsPane> pane = SettingsPanes::fromToolbarIdentifier(toolbarIdentifier);
    if (pane) select(*pane);
}

}  // namespace vindrel
