#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherPanelController.hpp"

#include <xcb/xcb.h>

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QEvent>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <array>
#include <cmath>
#include <sstream>

#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Diagnostics/WindowSwitchFeedbackDiagnostics.hpp"
#include "VindrelApp/Panels/Shared/PanelShortcutWindow.hpp"
#include "VindrelApp/Panels/Shared/PanelSurfaceView.hpp"
#include "VindrelApp/Panels/Shared/PanelWindowChrome.hpp"
#include "VindrelApp/Panels/Shared/WindowListTransientFeedback.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SearchCommandField.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherPerformanceTelemetry.hpp"
#include "VindrelApp/Panels/WindowSwitcher/SwitcherSearchTyping.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowResultTableView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherContentView.hpp"
#include "VindrelApp/Panels/WindowSwitcher/WindowSwitcherTableAdapter.hpp"
#include "VindrelApp/Support/QtMainExecutor.hpp"
#include "VindrelCore/Diagnostics/WindowSwitchFeedbackEvent.hpp"
#include "VindrelCore/Domain/Models/ScreenSpace.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Domain/Shortcuts/KeyboardModifierFlags.hpp"
#include "VindrelCore/Presentation/FloatingPanelPlacement.hpp"
#include "VindrelCore/Presentation/SwitcherPanelLayout.hpp"
#include "VindrelCore/Presentation/VindrelFeatureName.hpp"
#include "VindrelPlatform/X11/X11KeyboardGrab.hpp"

namespace vindrel {

namespace {

// The core's event flags of a Qt input event: Super is command, Alt is option.
std::uint64_t eventFlags(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= KeyboardModifierFlags::shift;
    if (modifiers & Qt::ControlModifier) flags |= KeyboardModifierFlags::control;
    if (modifiers & Qt::AltModifier) flags |= KeyboardModifierFlags::option;
    if (modifiers & Qt::MetaModifier) flags |= KeyboardModifierFlags::command;
    return flags;
}

std::string number(double value) {
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

std::string searchWindowTitle() {
    return std::string(VindrelProduct::displayName) + " " + std::string(VindrelFeatureName::searchWindows);
}

bool sameVisibleFrame(const std::optional<WindowFrame>& a, const std::optional<WindowFrame>& b) { return a == b; }

// Qt numbers the keys that type a character below Escape's code; the lock keys and modifiers are no one's shortcut.
bool isKeyWithoutCharacter(const QKeyEvent& event) {
    return event.key() >= Qt::Key_Escape && !isModifierKeyEvent(event) && event.key() != Qt::Key_CapsLock &&
           event.key() != Qt::Key_NumLock && event.key() != Qt::Key_ScrollLock;
}

}  // namespace

// Keeps the focus-outs X sends when a keyboard grab starts (ours, for the shortcuts, or anyone's) from Qt:
// Qt would take them for the panel losing the keyboard, and the search would close under the user's keys.
// While the panel itself holds the keyboard, a focus-out "while grabbed" is the real focus leaving it (another
// client took it, or the user clicked elsewhere): that one Qt sees.
class WindowSwitcherPanelController::GrabFocusFilter final : public QAbstractNativeEventFilter {
public:
    GrabFocusFilter(const QWidget& window, const x11::X11KeyboardGrab* panelGrab)
        : window_(window), panelGrab_(panelGrab) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || message == nullptr) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_FOCUS_OUT) return false;
        const auto* focus = static_cast<const xcb_focus_out_event_t*>(message);
        if (focus->mode != XCB_NOTIFY_MODE_GRAB && focus->mode != XCB_NOTIFY_MODE_WHILE_GRABBED) return false;
        if (focus->mode == XCB_NOTIFY_MODE_WHILE_GRABBED && panelGrab_ != nullptr && panelGrab_->isHeld()) return false;
        return window_.testAttribute(Qt::WA_WState_Created) && focus->event == static_cast<xcb_window_t>(window_.winId());
    }

private:
    const QWidget& window_;
    const x11::X11KeyboardGrab* panelGrab_;
};

// The hold gesture's narrow view of the view controller.
class WindowSwitcherPanelController::HoldView final : public RecentHoldSwitcherView {
public:
    explicit HoldView(WindowSwitcherViewController& controller) : controller_(controller) {}

    void moveSelection(std::int64_t delta) override { controller_.selectionCoordinator().moveSelection(delta); }
    bool isRecentHoldMode(const RecentPanelScope& scope) const override { return controller_.isRecentHoldMode(scope); }
    void appendInlineSearchText(const std::string& text) override { controller_.appendInlineSearchText(text); }
    void setDismissSearchCapture(std::function<void()> callback) override {
        controller_.dismissSearchCapture = std::move(callback);
    }
    std::optional<DiagnosticInteraction> diagnosticInteraction() const override {
        return controller_.diagnosticInteraction;
    }
    std::optional<WindowIdentity> selectedWindowIdentity() const override {
        const std::int64_t row = controller_.contentView().tableView().selectedRow();
        const auto& results = controller_.resultsModel().results();
        if (row < 0 || static_cast<std::size_t>(row) >= results.size()) return std::nullopt;
        return results[static_cast<std::size_t>(row)].item.identity;
    }

private:
    WindowSwitcherViewController& controller_;
};

WindowSwitcherPanelController::WindowSwitcherPanelController(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                                             std::shared_ptr<WindowListRegistry> windowRegistryService,
                                                             std::function<void()> copySupportSummary,
                                                             std::function<void()> switcherSessionDidCancel,
                                                             Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      windowRegistryService_(std::move(windowRegistryService)),
      searchHeldModifiers_(KeyboardModifierFlags::command),
      lifetime_(std::make_shared<WindowSwitcherPanelController*>(this)) {
    if (!dependencies_.viewController.executor) dependencies_.viewController.executor = std::make_shared<QtMainExecutor>();
    if (!dependencies_.capture) dependencies_.capture = DiagnosticCaptureController::shared();
    if (!dependencies_.viewController.capture) dependencies_.viewController.capture = dependencies_.capture;

    switcherViewController_ = std::make_unique<WindowSwitcherViewController>(
        std::move(settingsRepository), windowRegistryService_, dependencies_.viewController);
    switcherSessionDidCancel_ = std::move(switcherSessionDidCancel);
    holdView_ = std::make_unique<HoldView>(*switcherViewController_);

    window_ = std::make_unique<PanelShortcutWindow>(dependencies_.viewController.keyCodeLookup);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&switcherViewController_->view());
    window_->setWindowTitle(QString::fromStdString(searchWindowTitle()));
    window_->resize(static_cast<int>(contentWidth), static_cast<int>(contentHeight));

    const Lifetime lifetime = lifetime_;
    window_->performPanelCancel = [lifetime] {
        WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock();
        if (self == nullptr) return;
        WindowSwitcherViewController& view = *self->switcherViewController_;
        if (view.state().mode.isSearch()) {
            self->closePanel();
        } else if (view.requestCancelSwitcherSession) {
            view.requestCancelSwitcherSession();
        }
    };
    window_->performPanelClose = [lifetime] {
        WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock();
        if (self == nullptr) return;
        PanelWindowChrome::hide(*self->window_);
        self->switcherViewController_->prepareForDismissal();
    };
    PanelWindowChrome::apply(*window_);

    window_->installEventFilter(this);
    window_->interceptSearchEvent = [lifetime](QEvent& event) {
        WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock();
        return self != nullptr && self->interceptSearchEvent(event);
    };
    switcherViewController_->requestCopySupportSummary = std::move(copySupportSummary);
    switcherViewController_->requestResizeRecentPanel = [lifetime](QSizeF size) {
        if (WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock()) {
            self->resizeVisibleRecentPanel(size);
        }
    };
    switcherViewController_->requestClosePanel = [lifetime] {
        if (WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock()) self->closePanel();
    };
    switcherViewController_->requestCancelSwitcherSession = [lifetime] {
        if (WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock()) {
            self->cancelSwitcherSession();
        }
    };

    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        if (xcb_connection_t* connection = PanelShortcutWindow::toolkitConnection())
            keyboardGrab_ = std::make_unique<x11::X11KeyboardGrab>(connection, *dependencies_.viewController.executor,
                                                                   "the search panel");
        // A key the panel has no use for that another program grabbed (a volume or mute key, Print) goes to that
        // program despite the panel's hold on the keyboard. A key with a character stays the panel's, even with
        // Super held: another program's Super+letter does not fire from the search.
        window_->handOnUnusedKey = [lifetime](const QKeyEvent& event) {
            WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock();
            if (self == nullptr || !self->keyboardGrab_ || !isKeyWithoutCharacter(event)) return false;
            return self->keyboardGrab_->handOn(static_cast<std::uint8_t>(event.nativeScanCode()),
                                               static_cast<std::uint16_t>(event.nativeModifiers()));
        };
        grabFocusFilter_ = std::make_unique<GrabFocusFilter>(*window_, keyboardGrab_.get());
        QCoreApplication::instance()->installNativeEventFilter(grabFocusFilter_.get());
    }
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                applicationDidBecomeActive();
                return;
            }
            // Inactive means "resigned" only when another process is frontmost: a focus move inside this
            // program, or our own keyboard grab, leaves the application active as far as the desktop goes.
            const std::shared_ptr<WorkspaceInterface>& workspace = dependencies_.viewController.workspace;
            if (workspace) {
                const std::optional<RunningApplicationInfo> front = workspace->frontmostApplication();
                const std::int32_t own = dependencies_.viewController.ownProcessIdentifier.value_or(
                    static_cast<std::int32_t>(QCoreApplication::applicationPid()));
                if (front && front->processIdentifier == own) return;
            }
            applicationDidResignActive();
        });
    }
}

WindowSwitcherPanelController::~WindowSwitcherPanelController() {
    lifetime_.reset();
    if (grabFocusFilter_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(grabFocusFilter_.get());
    }
    if (window_) {
        window_->removeEventFilter(this);
        window_->interceptSearchEvent = nullptr;
        window_->handOnUnusedKey = nullptr;
        window_->afterNextPaint = nullptr;
        window_->performPanelCancel = nullptr;
        window_->performPanelClose = nullptr;
    }
    keyboardGrab_.reset();
    // The view controller first: the window owns the root view and deletes it with itself.
    holdView_.reset();
    switcherViewController_.reset();
    window_.reset();
}

RecentHoldSwitcherView& WindowSwitcherPanelController::switcherView() { return *holdView_; }

bool WindowSwitcherPanelController::isPanelVisible() const { return window_->isVisible(); }

bool WindowSwitcherPanelController::panelHoldsInputFocus() const { return holdsInputFocus_; }

double WindowSwitcherPanelController::uptime() const { return dependencies_.viewController.executor->clock().now(); }

// MARK: Presentations

void WindowSwitcherPanelController::showSearch() {
    resetSearchEditor();
    ++presentationGeneration_;
    lastRecentContentSize_.reset();
    preparedRecentHoldScope_.reset();
    pendingKeyPresentationStartedAt_.reset();
    searchOwnsKeyboard_ = true;
    searchAwaitingModifierRelease_ = false;
    switcherViewController_->refreshAndFocus(WindowSwitcherMode::search());
    const RecentPanelScope scope = RecentPanelScope::allWindows(std::nullopt);
    beginDirectDiagnosticInteraction(scope);
    presentRecent(scope);
    searchTitle();
    updateKeyboardGrab();
}

void WindowSwitcherPanelController::showRecent(const RecentPanelScope& scope) {
    searchOwnsKeyboard_ = false;
    searchAwaitingModifierRelease_ = false;
    updateKeyboardGrab();
    ++presentationGeneration_;
    preparedRecentHoldScope_.reset();
    switcherViewController_->refreshAndFocus(WindowSwitcherMode::recent(scope));
    beginDirectDiagnosticInteraction(scope);
    presentRecent(scope);
}

void WindowSwitcherPanelController::searchTitle() {
    window_->setWindowTitle(QString::fromStdString(searchWindowTitle()));
}

void WindowSwitcherPanelController::presentRecent(const RecentPanelScope& scope) {
    WindowSwitcherViewController& view = *switcherViewController_;
    const std::optional<DiagnosticInteraction> interaction = view.diagnosticInteraction;
    record(DiagnosticEventName::presentationStarted, interaction);
    view.diagnosticWasPresented = true;

    lastRecentContentSize_.reset();
    const double start = uptime();

    const bool allWindows = std::holds_alternative<RecentPanelScope::AllWindows>(scope.value);
    window_->setWindowTitle(QString::fromStdString(std::string(VindrelProduct::displayName) +
                                                   (allWindows ? " Recent Windows" : " Current App Windows")));

    presentedBeforeWindowList_ =
        !windowRegistryService_->hasLoadedSnapshot() || !windowRegistryService_->windowEngineStatus().isReady();
    presentedDisplayID_ = scope.displayID();
    placeForPresentation(scope.displayID());

    view.prepareForPresentation();
    if (QLayout* layout = window_->layout()) layout->activate();
    const double contentReady = uptime();

    WindowResultTableView& table = view.contentView().tableView();
    const Lifetime lifetime = lifetime_;
    std::shared_ptr<DiagnosticCaptureController> capture = dependencies_.capture;
    table.setNextDraw([lifetime, interaction, capture] {
        if (capture) {
            capture->record(DiagnosticEventName::tableWillDraw, interaction);
            capture->finishCaptureIfNeeded();
        }
        WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock();
        if (self == nullptr || !self->pendingKeyPresentationStartedAt_) return;
        SwitcherPerformanceTelemetry::recordFirstTableDraw(self->uptime() - *self->pendingKeyPresentationStartedAt_);
    });
    table.viewport()->update();
    pendingKeyPresentationStartedAt_ = contentReady;

    orderFront(!view.state().mode.isRecentHold());

    const double returned = uptime();
    record(DiagnosticEventName::presentationReturned, interaction);
    recordFirstFrameLatency(returned);
    SwitcherPerformanceTelemetry::record(
        [&] {
            return "event=present-return total=" + number(returned - start) + " content=" +
                   number(contentReady - start) + " orderFront=" + number(returned - contentReady);
        },
        returned - start);
}

void WindowSwitcherPanelController::placeForPresentation(std::optional<std::uint32_t> displayID) {
    WindowSwitcherViewController& view = *switcherViewController_;
    const double preferredHeight = view.preferredSwitcherContentHeight();
    const double columnWidth = view.tableAdapter().applicationColumnWidth();
    const double preferredWidth = columnWidth > 0 ? columnWidth + columnSpacing + contentWidth : contentWidth;
    const double minimumWidth = columnWidth > 0 ? columnSpacing + columnWidth + minimumContentWidth : minimumContentWidth;

    std::optional<ScreenInfo> screen = screenForDisplay(displayID);
    if (!screen) screen = pointerOrMainScreen(screens());
    if (screen) {
        setFrameIfDifferent(FloatingPanelPlacement::centeredFrame(screen->visibleFrame, preferredWidth, preferredHeight,
                                                                  minimumWidth, minimumContentHeight, screenMargin));
    } else {
        centreWithoutScreen();
    }
}

void WindowSwitcherPanelController::orderFront(bool activate) {
    // A hold must leave the keyboard with the window the user is switching away from.
    window_->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    // Qt hands the attribute to the native window only when it is created; a panel created earlier (its
    // window number registered, say) needs it on the window itself, or xcb shows it with a user time.
    if (QWindow* handle = window_->windowHandle()) handle->setProperty("_q_showWithoutActivating", !activate);
    const bool mapping = !window_->isVisible();
    if (mapping) window_->markAsPanelBeforeMap();
    window_->show();
    window_->raise();
    if (mapping) {
        placedBeforeMap_ = window_->geometry().topLeft();
        confirmPositionAfterMap();
    }
    if (!activate) return;
    if (dependencies_.ownApplication) {
        // Through the window manager with the input layer's latest event time: Qt's own request carries the
        // last event time Qt saw, older than a global shortcut it never saw, and may be refused.
        dependencies_.ownApplication->makeKeyAndOrderFront(static_cast<std::uint32_t>(window_->winId()));
    } else {
        window_->activateWindow();
    }
}

// A window manager may place a window it maps again by its own rules (openbox's smart placement puts it in the
// work area's corner) when the toolkit's request for this map did not name a position; asked once it manages the
// window, it moves it where the panel was placed.
void WindowSwitcherPanelController::confirmPositionAfterMap() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) return;
    xcb_connection_t* connection = PanelShortcutWindow::toolkitConnection();
    if (connection == nullptr) return;
    const QPoint position = window_->geometry().topLeft() * window_->devicePixelRatio();
    const std::array<std::uint32_t, 2> values{static_cast<std::uint32_t>(position.x()),
                                              static_cast<std::uint32_t>(position.y())};
    xcb_configure_window(connection, static_cast<xcb_window_t>(window_->winId()),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values.data());
    xcb_flush(connection);
}

void WindowSwitcherPanelController::updateKeyboardGrab() {
    if (!keyboardGrab_) return;
    // The search holds the whole keyboard while it shows: typed keys reach it whether or not the window manager
    // moved the focus (one that prevents focus stealing may refuse), and none reaches the window behind it.
    if (searchOwnsKeyboard_ && window_->isVisible()) {
        keyboardGrab_->take(static_cast<xcb_window_t>(window_->winId()));
    } else {
        keyboardGrab_->release();
    }
}

bool WindowSwitcherPanelController::holdsKeyboardGrab() const { return keyboardGrab_ && keyboardGrab_->isHeld(); }

void WindowSwitcherPanelController::recordFirstFrameLatency(double orderedAt) {
    const Lifetime lifetime = lifetime_;
    dependencies_.viewController.executor->post([lifetime, orderedAt] {
        WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock();
        if (self == nullptr) return;
        const double t1 = self->uptime();
        if (self->window_->isVisible()) self->window_->update();
        const double t2 = self->uptime();
        SwitcherPerformanceTelemetry::record(
            [&] {
                return "event=next-main-turn total=" + number(t2 - orderedAt) + " mainQueue=" + number(t1 - orderedAt) +
                       " display=" + number(t2 - t1);
            },
            t2 - orderedAt);
    });
}

void WindowSwitcherPanelController::hidePanel() {
    searchOwnsKeyboard_ = false;
    searchAwaitingModifierRelease_ = false;
    updateKeyboardGrab();
    ++presentationGeneration_;
    lastRecentContentSize_.reset();
    preparedRecentHoldScope_.reset();
    pendingKeyPresentationStartedAt_.reset();
    if (window_->isVisible()) PanelWindowChrome::hide(*window_);
    switcherViewController_->prepareForDismissal();
}

void WindowSwitcherPanelController::closePanel() {
    // What the close notice would do, done here: Qt sends none to a window closed before and not shown since.
    PanelWindowChrome::hide(*window_);
    windowWillClose();
}

void WindowSwitcherPanelController::windowWillClose() {
    searchOwnsKeyboard_ = false;
    searchAwaitingModifierRelease_ = false;
    updateKeyboardGrab();
    ++presentationGeneration_;
    switcherViewController_->prepareForDismissal();
}

void WindowSwitcherPanelController::windowDidBecomeKey() {
    focusedPresentationGeneration_ = presentationGeneration_;
    if (!pendingKeyPresentationStartedAt_) return;
    SwitcherPerformanceTelemetry::recordWindowKey(uptime() - *pendingKeyPresentationStartedAt_);
}

void WindowSwitcherPanelController::windowDidResignKey() {
    if (searchOwnsKeyboard_ && window_->isVisible() && !window_->isActiveWindow()) hidePanel();
}

void WindowSwitcherPanelController::applicationDidBecomeActive() { focusedPresentationGeneration_ = presentationGeneration_; }

void WindowSwitcherPanelController::applicationDidResignActive() {
    // A loss that belongs to an earlier presentation, or to none that ever had the focus, leaves the current one.
    if (focusedPresentationGeneration_ != presentationGeneration_) return;
    hidePanel();
}

void WindowSwitcherPanelController::cancelPendingActivation() {
    WindowSwitcherViewController& view = *switcherViewController_;
    view.isCompletingRecentHold = true;
    WindowSwitcherActivationHandler& handler = view.activationHandler();
    handler.pendingActivationID.reset();
    if (const auto& registry = handler.activationCoordinator().registry()) registry->cancelActivationRequest();
}

void WindowSwitcherPanelController::cancelSwitcherSession() {
    cancelPendingActivation();
    preparedRecentHoldScope_.reset();
    if (switcherSessionDidCancel_) switcherSessionDidCancel_();
    hidePanel();
}

void WindowSwitcherPanelController::historyDidChange() {
    WindowSwitcherViewController& view = *switcherViewController_;
    if (!view.isViewLoaded() || !view.hasLoadedWindowData()) return;
    if (view.activationHandler().isPublishingHistoryChange()) return;
    if (view.state().mode.isRecentHold() && !view.isCompletingRecentHold) return;
    view.refreshCachedData(true);
}

// MARK: Hold

Task<std::optional<WindowSwitcherPreparationResult>> WindowSwitcherPanelController::prepareRecentFocus(
    WindowListRegistry::PreparationProgress onProgress) {
    if (currentStopToken().stop_requested()) co_return std::nullopt;
    cancelPendingActivation();
    std::shared_ptr<WindowListRegistry> registry = windowRegistryService_;
    auto prepared = co_await registry->prepareForSwitcher(std::move(onProgress));
    co_return prepared;
}

void WindowSwitcherPanelController::prepareRecentHold(const RecentPanelScope& scope) {
    searchOwnsKeyboard_ = false;
    searchAwaitingModifierRelease_ = false;
    updateKeyboardGrab();
    preparedRecentHoldScope_ = scope;
    switcherViewController_->refreshAndFocus(WindowSwitcherMode::recentHold(scope));
}

void WindowSwitcherPanelController::presentPreparedRecentHold() {
    if (preparedRecentHoldScope_) presentRecent(*preparedRecentHoldScope_);
}

void WindowSwitcherPanelController::rebasePreparedRecentHold(const RecentPanelScope& scope) {
    if (!preparedRecentHoldScope_ || !(*preparedRecentHoldScope_ == scope) || window_->isVisible()) return;
    switcherViewController_->rebasePreparedRecentHold(scope);
}

void WindowSwitcherPanelController::completeRecentHold(HoldCompletion completion) {
    WindowSwitcherViewController& view = *switcherViewController_;
    if (!preparedRecentHoldScope_ && !view.state().mode.isRecentHold()) {
        if (completion) completion(std::nullopt);
        return;
    }
    preparedRecentHoldScope_.reset();
    record(DiagnosticEventName::modifierReleased, view.diagnosticInteraction);
    view.activateSelectionAfterHoldRelease(std::move(completion));
}

void WindowSwitcherPanelController::beginDiagnosticHold(const RecentPanelScope& scope, double eventAge) {
    const double ageMs = std::isnan(eventAge) || eventAge < 0 ? 0 : eventAge * 1000;
    beginDiagnosticInteraction(scope, ageMs, 120.0);
}

void WindowSwitcherPanelController::beginDirectDiagnosticInteraction(const RecentPanelScope& scope) {
    // Already part of one: a hold the panel came from, or a panel open before.
    if (switcherViewController_->diagnosticInteraction) return;
    // Shown at once, for a request that has just arrived.
    beginDiagnosticInteraction(scope, 0, 0);
}

void WindowSwitcherPanelController::beginDiagnosticInteraction(const RecentPanelScope& scope, double eventAgeMs,
                                                               double expectedDelayMs) {
    std::optional<DiagnosticInteraction> interaction;
    if (dependencies_.capture && dependencies_.capture->isRecording()) {
        const DiagnosticInteractionKind kind = std::holds_alternative<RecentPanelScope::AllWindows>(scope.value)
                                                   ? DiagnosticInteractionKind::recent
                                                   : DiagnosticInteractionKind::currentApplication;
        interaction = dependencies_.capture->begin(kind, [&] {
            return DiagnosticMetrics{{DiagnosticMetric::eventAgeMs, eventAgeMs},
                                     {DiagnosticMetric::expectedDelayMs, expectedDelayMs}};
        });
        dependencies_.capture->finishCaptureIfNeeded();
    }
    switcherViewController_->diagnosticInteraction = interaction;
    switcherViewController_->tableAdapter().diagnosticInteraction = interaction;
    switcherViewController_->diagnosticWasPresented = false;
}

void WindowSwitcherPanelController::record(DiagnosticEventName name,
                                           const std::optional<DiagnosticInteraction>& interaction) {
    if (!dependencies_.capture || !dependencies_.capture->isRecording() || !interaction) return;
    dependencies_.capture->record(name, interaction);
    dependencies_.capture->finishCaptureIfNeeded();
}

// MARK: Inline search

void WindowSwitcherPanelController::beginInlineSearch(const std::vector<HotkeyModifier>& heldModifiers,
                                                     const std::string& typedText) {
    // A search already under way takes the letters as typed into it.
    if (searchOwnsKeyboard_) {
        switcherViewController_->appendInlineSearchText(typedText);
        return;
    }
    resetSearchEditor();
    const std::optional<RecentPanelScope> preparedScope = preparedRecentHoldScope_;
    preparedRecentHoldScope_.reset();
    searchOwnsKeyboard_ = true;
    searchHeldModifiers_ = 0;
    for (HotkeyModifier modifier : heldModifiers) searchHeldModifiers_ |= KeyboardModifierFlags::eventFlag(modifier);
    const std::uint64_t held = dependencies_.sessionModifierFlags ? dependencies_.sessionModifierFlags() : 0;
    searchAwaitingModifierRelease_ = !heldModifiers.empty() && (held & searchHeldModifiers_) == searchHeldModifiers_;
    switcherViewController_->beginInlineSearch(typedText);
    searchTitle();
    // Typing into a hold the panel never showed for: the search appears where a presentation puts it, not
    // wherever the hidden window was last.
    if (!window_->isVisible()) {
        placeForPresentation(preparedScope ? preparedScope->displayID() : std::nullopt);
        // The search takes the keyboard; the application is not brought forward.
        orderFront(true);
        updateKeyboardGrab();
        return;
    }
    // A panel on screen draws the letters that began the search first: the window manager's activation and the
    // keyboard grab wait on the X server, and keys typed meanwhile still come through the hold's capture.
    const Lifetime lifetime = lifetime_;
    const std::uint64_t generation = presentationGeneration_;
    dependencies_.viewController.executor->post([lifetime, generation] {
        WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock();
        if (self == nullptr || self->presentationGeneration_ != generation || !self->searchOwnsKeyboard_ ||
            !self->window_->isVisible())
            return;
        self->window_->repaint();
        // The frame goes out before the window manager is asked for anything: the toolkit would keep it in its
        // connection's buffer until the loop goes idle, after the activation and the grab have waited on the server.
        if (xcb_connection_t* connection = PanelShortcutWindow::toolkitConnection()) xcb_flush(connection);
        self->orderFront(true);
        self->updateKeyboardGrab();
    });
}

bool WindowSwitcherPanelController::interceptSearchEvent(QEvent& event) {
    if (!searchOwnsKeyboard_) return false;
    const QEvent::Type type = event.type();
    const bool keyPress = type == QEvent::KeyPress;
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    auto& keyEvent = static_cast<QKeyEvent&>(event);
    const std::uint64_t flags = eventFlags(keyEvent.modifiers());
    if ((flags & searchHeldModifiers_) != searchHeldModifiers_) searchAwaitingModifierRelease_ = false;
    if (!searchAwaitingModifierRelease_ || type == QEvent::KeyRelease) return false;
    constexpr std::uint64_t commandOptionControl =
        KeyboardModifierFlags::command | KeyboardModifierFlags::option | KeyboardModifierFlags::control;
    if ((flags & commandOptionControl & ~searchHeldModifiers_) != 0) return false;
    const TranslatedKeyPress press = KeyEventTranslation::translate(keyEvent, dependencies_.viewController.keyCodeLookup);
    if (!press.keyCode || *press.keyCode < 0) return false;
    const std::optional<std::string> text = SwitcherSearchTyping::text(
        static_cast<std::uint32_t>(*press.keyCode), SearchCommandField::charactersIgnoringModifiers(keyEvent));
    if (!text) return false;
    if (!keyPress) {
        // Keeps the key from any shortcut; the press that follows types it.
        keyEvent.accept();
        return true;
    }
    switcherViewController_->contentView().searchField().insert(QString::fromStdString(*text));
    return true;
}

void WindowSwitcherPanelController::resetSearchEditor() {
    if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
    // Setting the text also clears the field's undo history.
    SearchCommandField& field = switcherViewController_->contentView().searchField();
    field.setText(QString());
    field.setSelection(0, 0);
}

// MARK: Feedback

void WindowSwitcherPanelController::showFeedback(WindowSwitchFeedbackKind kind, WindowSwitcherPreparationPhase phase,
                                                 double duration, const std::string& title,
                                                 const std::string& message) {
    const std::optional<double> kept =
        std::isfinite(duration) && duration >= 0 ? std::optional<double>(duration) : std::nullopt;
    WindowSwitchFeedbackDiagnostics& diagnostics =
        dependencies_.feedbackDiagnostics ? *dependencies_.feedbackDiagnostics : WindowSwitchFeedbackDiagnostics::shared();
    diagnostics.record(WindowSwitchFeedbackEvent(kind, WindowSwitchFeedbackSurface::hiddenHold, phase, kept));
    if (dependencies_.showFeedback) {
        dependencies_.showFeedback(message, title);
        return;
    }
    if (!feedbackPresenter_) {
        feedbackPresenter_ = std::make_unique<WindowListTransientFeedbackPresenter>(dependencies_.viewController.executor);
    }
    feedbackPresenter_->show(message, title);
}

void WindowSwitcherPanelController::showSourceChangedFeedback(WindowSwitcherPreparationPhase phase, double duration) {
    showFeedback(WindowSwitchFeedbackKind::sourceChanged, phase, duration, "Switching Interrupted",
                 "The active window changed. Please try switching again.");
}

void WindowSwitcherPanelController::showSourceVerificationTimeout(WindowSwitcherPreparationPhase phase,
                                                                  double duration) {
    showFeedback(WindowSwitchFeedbackKind::sourceTimeout, phase, duration, "Switching Took Too Long",
                 "Please try switching again.");
}

// MARK: Placement

ScreenCoordinates WindowSwitcherPanelController::coordinates() const {
    return dependencies_.coordinates ? dependencies_.coordinates() : ScreenCoordinates::current();
}

std::vector<ScreenInfo> WindowSwitcherPanelController::screens() const {
    return dependencies_.screens ? dependencies_.screens->screens() : std::vector<ScreenInfo>{};
}

std::optional<ScreenInfo> WindowSwitcherPanelController::screenForDisplay(std::optional<std::uint32_t> displayID) const {
    if (!dependencies_.screens || !displayID) return std::nullopt;
    for (const ScreenInfo& screen : screens())
        if (screen.id == displayID) return screen;
    return std::nullopt;
}

std::optional<ScreenInfo> WindowSwitcherPanelController::pointerOrMainScreen(std::vector<ScreenInfo> candidates) const {
    if (candidates.empty()) return std::nullopt;
    const ScreenPoint pointer = dependencies_.screens->pointerLocation();
    for (const ScreenInfo& screen : candidates)
        if (ScreenSpace::contains(screen.frame, pointer)) return screen;
    for (const ScreenInfo& screen : candidates)
        if (screen.isMain) return screen;
    return candidates.front();
}

WindowFrame WindowSwitcherPanelController::windowFrame() const {
    return coordinates().toScreenSpace(QRectF(window_->geometry()));
}

std::optional<ScreenInfo> WindowSwitcherPanelController::windowScreen() const {
    const WindowFrame frame = windowFrame();
    const ScreenPoint centre{frame.x + frame.width / 2, frame.y + frame.height / 2};
    for (const ScreenInfo& screen : screens())
        if (ScreenSpace::contains(screen.frame, centre)) return screen;
    return std::nullopt;
}

void WindowSwitcherPanelController::deferSearchShrink(const WindowFrame& frame) {
    const bool waiting = pendingSearchShrink_.has_value();
    pendingSearchShrink_ = frame;
    if (waiting) return;
    const Lifetime lifetime = lifetime_;
    const auto apply = [lifetime, generation = presentationGeneration_] {
        WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock();
        if (self == nullptr || !self->pendingSearchShrink_) return;
        // A frame of a presentation since hidden is no frame of the next one.
        if (self->presentationGeneration_ != generation) {
            self->pendingSearchShrink_.reset();
            return;
        }
        self->searchShrinkFallback_.cancel();
        self->searchShrinkFallback_ = {};
        const WindowFrame shrunk = *std::exchange(self->pendingSearchShrink_, std::nullopt);
        if (self->window_->isVisible()) self->setFrameIfDifferent(shrunk);
    };
    // After the paint, once the pixels it drew have gone out (the next turn); should no paint come, a moment later.
    window_->afterNextPaint = [lifetime, apply] {
        WindowSwitcherPanelController* self = lifetime.expired() ? nullptr : *lifetime.lock();
        if (self != nullptr) self->dependencies_.viewController.executor->post(apply);
    };
    searchShrinkFallback_ = dependencies_.viewController.executor->schedule(0.05, apply);
}

void WindowSwitcherPanelController::setFrameIfDifferent(const WindowFrame& frame) {
    const QRect target = coordinates().toQt(frame).toRect();
    if (placedBeforeMap_) placedBeforeMap_ = target.topLeft();
    if (target == window_->geometry()) return;
    ++frameChangeCount_;
    window_->setGeometry(target);
}

void WindowSwitcherPanelController::centreWithoutScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = window_->geometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

void WindowSwitcherPanelController::resizeVisibleRecentPanel(QSizeF size) {
    if (!window_->isVisible()) return;
    const std::optional<ScreenInfo> screen = windowScreen();
    const std::optional<WindowFrame> visibleFrame =
        screen ? std::optional<WindowFrame>(screen->visibleFrame) : std::nullopt;
    if (presentedBeforeWindowList_ && searchOwnsKeyboard_) {
        // The windows arriving after such a presentation are shown as if they had been there when it showed,
        // until the user types: grown from the first, nearly empty frame, the list would run off the screen's
        // lower half at the search's narrowest width, its selection on whichever window came first.
        WindowSwitcherContentView& content = switcherViewController_->contentView();
        if (content.searchField().text().isEmpty()) {
            lastRecentContentSize_ = size;
            lastRecentVisibleFrame_ = visibleFrame;
            placeForPresentation(presentedDisplayID_);
            content.tableView().selectRowAndScrollToVisible(0);
            return;
        }
        presentedBeforeWindowList_ = false;
    }
    if (lastRecentContentSize_ == size && sameVisibleFrame(visibleFrame, lastRecentVisibleFrame_)) return;
    lastRecentContentSize_ = size;
    lastRecentVisibleFrame_ = visibleFrame;
    if (screen && searchOwnsKeyboard_) {
        const WindowFrame current = windowFrame();
        const WindowFrame frame = searchResizeFrame(current, size.height(), screen->visibleFrame);
        // A letter that narrows the list shrinks the panel only once the letter's repaint is out: the shrink
        // uncovers the windows behind it, which the display repaints first, and the letter would wait for them
        // (some 6 ms at a thousand windows).
        if (window_->isVisible() && frame.height < current.height - 0.5) {
            deferSearchShrink(frame);
            return;
        }
        pendingSearchShrink_.reset();
        setFrameIfDifferent(frame);
        return;
    }
    std::optional<ScreenInfo> target = screen;
    if (!target) target = pointerOrMainScreen(screens());
    if (!target) {
        centreWithoutScreen();
        return;
    }
    setFrameIfDifferent(FloatingPanelPlacement::centeredFrame(target->visibleFrame, size.width(), size.height(),
                                                              minimumContentWidth, minimumContentHeight, screenMargin));
}

WindowFrame WindowSwitcherPanelController::searchResizeFrame(const WindowFrame& current, double requestedHeight,
                                                             const WindowFrame& visibleFrame) {
    const WindowFrame area{visibleFrame.x + screenMargin, visibleFrame.y + screenMargin,
                           visibleFrame.width - 2 * screenMargin, visibleFrame.height - 2 * screenMargin};
    const double areaMaxY = area.y + area.height;
    const double areaMaxX = area.x + area.width;
    const double top = std::min(areaMaxY, std::max(current.y + current.height,
                                                   area.y + std::min(area.height, minimumSearchHeight)));
    const double height = std::min(top - area.y, std::max(minimumSearchHeight, requestedHeight));
    const double width = std::min(area.width, current.width);
    const double x = std::min(areaMaxX - width, std::max(current.x, area.x));
    return WindowFrame{x, top - height, width, height};
}

// MARK: Window notices

bool WindowSwitcherPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.get() || event == nullptr) return false;
    switch (event->type()) {
        case QEvent::WindowActivate:
            holdsInputFocus_ = true;
            if (dependencies_.inputFocusDidChange) dependencies_.inputFocusDidChange(true);
            windowDidBecomeKey();
            break;
        case QEvent::WindowDeactivate:
            holdsInputFocus_ = false;
            if (dependencies_.inputFocusDidChange) dependencies_.inputFocusDidChange(false);
            windowDidResignKey();
            break;
        case QEvent::Close:
            windowWillClose();
            break;
        case QEvent::Hide:
            // Whichever way the panel went (its close shortcut hides it directly), the keyboard goes back.
            if (keyboardGrab_) keyboardGrab_->release();
            break;
        case QEvent::Move:
            // The window manager's first word on a panel just mapped: where it put it.
            if (event->spontaneous() && placedBeforeMap_) {
                const QPoint placed = *placedBeforeMap_;
                placedBeforeMap_.reset();
                if (window_->geometry().topLeft() != placed) window_->setGeometry(QRect(placed, window_->size()));
            }
            break;
        default: break;
    }
    return false;
}

}  // namespace vindrel
