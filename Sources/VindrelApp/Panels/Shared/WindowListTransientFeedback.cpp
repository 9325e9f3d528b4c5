/*
 * Shows one reusable message panel, sizes it to its text, places it on a screen and schedules its
 * hiding. show drives the sequence: it cancels the pending dismissal, sets the labels, lets
 * updateFrame measure and move the panel, and then schedules a new dismissal on the executor.
 * Placement uses the platform's screens while they are alive and Qt's screen list otherwise. The
 * functions at the end hold the shared executor and screens, from which presenter builds its
 * single instance.
 */
#include "VindrelApp/Panels/Shared/WindowListTransientFeedback.hpp"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/Shared/PanelWindowChrome.hpp"
#include "VindrelApp/Support/AccessibilityText.hpp"
#include "VindrelApp/Support/PanelColors.hpp"
#include "VindrelApp/Support/PanelFonts.hpp"
#include "VindrelApp/Support/PanelTextLabel.hpp"
#include "VindrelApp/Support/PlainText.hpp"
#include "VindrelApp/Support/QtMainExecutor.hpp"
#include "VindrelApp/Support/ScreenCoordinates.hpp"

namespace vindrel {

// An empty pointerLocation falls back to QCursor. The screens are stored only as a weak pointer,
// so passing null simply selects the Qt path in updateFrame. The surface and labels start without
// a parent; configureContent puts them in layouts, which makes them children of panel_, and they
// are then deleted with it.
WindowListTransientFeedbackPresenter::WindowListTransientFeedbackPresenter(std::shared_ptr<MainExecutor> executor,
                                                                           PointerLocation pointerLocation,
                                                                           std::shared_ptr<Screens> screens)
    : executor_(std::move(executor)),
      pointerLocation_(pointerLocation ? std::move(pointerLocation) : PointerLocation([] { return QCursor::pos(); })),
      screens_(screens),
      // An override-redirect window on every desktop that clicks pass through and that never takes focus.
      panel_(std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                    Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus)),
      surface_(new PanelSurfaceView(PanelVisualStyle::Surface::windowSwitcher, 10)),
      titleLabel_(new PanelTextLabel(1)),
      messageLabel_(new PanelTextLabel(3)),
      lifetime_(std::make_shared<WindowListTransientFeedbackPresenter*>(this)) {
    // Showing the panel must not activate it, or the window the user is working in would lose
    // activation.
    panel_->setAttribute(Qt::WA_ShowWithoutActivating);
    panel_->setFocusPolicy(Qt::NoFocus);
    PanelWindowChrome::apply(*panel_);
    configureContent();
}

// Drops a dismissal still pending; the weak lifetime_ check in the callback covers one that runs
// after the presenter is gone.
WindowListTransientFeedbackPresenter::~WindowListTransientFeedbackPresenter() { dismissal_.cancel(); }

void WindowListTransientFeedbackPresenter::configureContent() {
    auto* panelLayout = new QVBoxLayout(panel_.get());
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(surface_);
    panel_->resize(panelWidth, minimumHeight);

    titleLabel_->setLabelFont(PanelFonts::system(13, QFont::DemiBold));
    titleLabel_->setColorRole(PanelColors::label);
    messageLabel_->setLabelFont(PanelFonts::system(12, QFont::Normal));
    messageLabel_->setColorRole(PanelColors::secondaryLabel);

    auto* stack = new QVBoxLayout(&surface_->contentView());
    stack->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    stack->setSpacing(spacing);
    stack->addWidget(titleLabel_);
    stack->addWidget(messageLabel_);
    // The stretch takes the spare height when the minimum height applies, so the labels stay
    // together at the top.
    stack->addStretch(1);
}

void WindowListTransientFeedbackPresenter::show(const std::string& message, const std::string& title) {
    // Without this, the dismissal of an earlier message could hide the new one before its own time
    // is up.
    dismissal_.cancel();
    titleLabel_->setText(PlainText::fromUtf8(title));
    messageLabel_->setText(PlainText::fromUtf8(message));
    // Needs the new texts in the labels, since it measures them, and runs before show so that the
    // panel appears at its final size and place.
    updateFrame();
    panel_->show();
    panel_->raise();
    // The callback captures no raw this, only a weak pointer to the holder of this, which expires
    // when the presenter is destroyed.
    std::weak_ptr<WindowListTransientFeedbackPresenter*> weak = lifetime_;
    dismissal_ = executor_->schedule(displayDuration, [weak] {
        // The lock fails once lifetime_ is gone, and the callback then touches nothing.
        const auto alive = weak.lock();
        if (!alive) return;
        (*alive)->panel_->hide();
        (*alive)->dismissal_ = ScheduledWork();
    });
}

void WindowListTransientFeedbackPresenter::updateFrame() {
    const int titleHeight = titleLabel_->sizeHint().height();
    // The wrap width of 352 is the panel's 380 less the 14 inset on each side, so the measured
    // height matches the width the text is laid out in.
    const int messageHeight = messageLabel_->heightForWidth(messageWrapWidth);
    // A title of 16 and a message of 45 give 16 + 45 + 4 + 24 = 89; with a message of 15 the sum
    // is 59 and the minimum of 66 applies.
    const int height = std::max(minimumHeight, static_cast<int>(std::ceil(titleHeight + messageHeight + spacing +
                                                                          2.0 * verticalInset)));
    panel_->resize(panelWidth, height);
    // Applies the layout now instead of waiting for a later event, so the labels have their new
    // geometry at once.
    panel_->layout()->activate();

    // One element for assistive technology: the title as its name, the message as its description.
    AccessibilityText::set(*surface_, titleLabel_->text(), messageLabel_->text());

    const ScreenCoordinates coordinates = ScreenCoordinates::current();
    std::optional<WindowFrame> visibleFrame;
    // The lock keeps the screens alive for this block; if they were never given or are already
    // destroyed, the Qt branch runs.
    if (const std::shared_ptr<Screens> platform = screens_.lock()) {
        // The pointer's screen, else the main one, else the first.
        const std::vector<ScreenInfo> all = platform->screens();
        // Pointer and screen frames come from the same platform object here, so contains compares
        // like with like.
        const ScreenPoint pointer = platform->pointerLocation();
        const auto under = std::find_if(all.begin(), all.end(),
                                        [&](const ScreenInfo& candidate) { return ScreenSpace::contains(candidate.frame, pointer); });
        const auto main = std::find_if(all.begin(), all.end(), [](const ScreenInfo& candidate) { return candidate.isMain; });
        if (under != all.end()) visibleFrame = under->visibleFrame;
        else if (main != all.end()) visibleFrame = main->visibleFrame;
        else if (!all.empty()) visibleFrame = all.front().visibleFrame;
    } else {
        // In this branch the pointer and the geometries are both in Qt coordinates; only the
        // chosen area is converted to screen space.
        const QPoint pointer = pointerLocation_();
        const QList<QScreen*> screens = QGuiApplication::screens();
        const QScreen* screen = nullptr;
        for (const QScreen* candidate : screens) {
            if (candidate->geometry().contains(pointer)) {
                screen = candidate;
                break;
            }
        }
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        if (screen == nullptr && !screens.isEmpty()) screen = screens.first();
        // The available geometry leaves out areas reserved by the desktop, such as task bars,
        // where the window system reports them.
        if (screen != nullptr) visibleFrame = coordinates.toScreenSpace(QRectF(screen->availableGeometry()));
    }
    // With no screen found the panel keeps its earlier position, though its size and accessible
    // text are already updated.
    if (!visibleFrame) return;

    // Centred horizontally, the top edge 42 below the top of the visible area; whole pixels, halves away from 0.
    const WindowFrame& visible = *visibleFrame;
    // On a visible area 1920 wide starting at 0, x is 960 - 190 = 770.
    const double x = std::round(visible.x + visible.width / 2.0 - panelWidth / 2.0);
    // Screen space has y pointing up, so this is the panel's bottom edge: a visible area 1040 high
    // from 0 and a panel of 66 give 1040 - 66 - 42 = 932.
    const double y = std::round(visible.y + visible.height - height - distanceFromTop);
    const QRectF frame = coordinates.toQt(WindowFrame{x, y, static_cast<double>(panelWidth), static_cast<double>(height)});
    panel_->move(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())));
}

namespace WindowListTransientFeedback {

namespace {
std::shared_ptr<MainExecutor>& sharedExecutor() {
    static std::shared_ptr<MainExecutor> executor;
    return executor;
}
std::weak_ptr<Screens>& sharedScreens() {
    static std::weak_ptr<Screens> screens;
    return screens;
}
}  // namespace

// Has to come before the first call of presenter, which keeps its own copy of the executor; a
// later change does not reach it.
void setMainExecutor(std::shared_ptr<MainExecutor> executor) { sharedExecutor() = std::move(executor); }
void setScreens(const std::shared_ptr<Screens>& screens) { sharedScreens() = screens; }

WindowListTransientFeedbackPresenter& presenter() {
    // Kept for the life of the process.
    static auto* shared = [] {
        // A QtMainExecutor is made only when none was set beforehand.
        if (!sharedExecutor()) sharedExecutor() = std::make_shared<QtMainExecutor>();
        // The empty braces select the QCursor default, and lock gives null when no screens were
        // set or they are gone.
        return new WindowListTransientFeedbackPresenter(sharedExecutor(), {}, sharedScreens().lock());
    }();
    return *shared;
}

}  // namespace WindowListTransientFeedback

}  // namespace vindrel
