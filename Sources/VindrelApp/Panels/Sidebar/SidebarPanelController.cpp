/*
 * Moves the sidebar between hidden, icon strip and expanded, and decides when it collapses by
 * itself. A request first sets the mode in presentation_, then targetWindowFrame derives a frame
 * from that mode, and animateWindow takes the window there. When the animation ends, the
 * transition is completed, a postponed size change is applied, the caller's completion runs and a
 * postponed pointer exit is resolved, in that order. animationGeneration_ voids completions of
 * replaced animations, and the lifetime_ token voids callbacks that arrive after destruction.
 * Diagnostics follow the same path: a preparation interaction is handed on to the animation it
 * leads to.
 */
#include "VindrelApp/Panels/Sidebar/SidebarPanelController.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "VindrelApp/Diagnostics/DiagnosticCaptureController.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarFrameLayout.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPerformanceTelemetry.hpp"
#include "VindrelApp/Settings/AppSettingsRepository.hpp"
#include "VindrelApp/SystemIntegration/Windowing/CurrentDisplayContext.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

namespace {

using Mode = SidebarPresentationStateMachine::Mode;
using Source = SidebarPresentationStateMachine::Source;
using Channel = PerformanceLogChannel;

// Built on first use and shared by the functions here.
const Logger& logger() {
    static const Logger instance("SidebarPresentation");
    return instance;
}

// Uses %g, which keeps six significant digits and drops trailing zeros, so 320.0 becomes "320" and
// 0.5 stays "0.5".
std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The usual rectangle text, "{{x, y}, {width, height}}".
std::string rectangleText(const WindowFrame& frame) {
    return "{{" + number(frame.x) + ", " + number(frame.y) + "}, {" + number(frame.width) + ", " +
           number(frame.height) + "}}";
}

// The 1-point strip at the anchored edge of a frame.
WindowFrame edgeStrip(const WindowFrame& frame, SidebarScreenEdge edge) {
    // For a frame at x 1600 with width 320, the right edge gives a strip at x 1919 and the left
    // edge one at x 1600. Both keep the frame's full height.
    const double x = edge == SidebarScreenEdge::right ? frame.x + frame.width - 1 : frame.x;
    return {x, frame.y, 1, frame.height};
}

// An unset variable gives nullopt, while one set to nothing gives an empty string;
// SidebarFrameLayout::widthOverride judges the text. The value is copied because getenv's pointer
// can become stale when the environment changes.
std::optional<std::string> environmentWidth() {
    const char* value = std::getenv("VINDREL_SIDEBAR_WIDTH");
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

// The settings repository must not be null, since the initialisers read the current mode and edge
// from it. They read the member because the parameter has already been moved from, so
// settingsRepository_ has to be initialised before them.
SidebarPanelController::SidebarPanelController(std::shared_ptr<AppSettingsRepository> settingsRepository,
                                               std::shared_ptr<WindowListRegistry> windowRegistryService,
                                               std::function<void()> openSettings,
                                               std::function<void()> copySupportSummary,
                                               std::function<void()> quitVindrel, Dependencies dependencies)
    : settingsRepository_(std::move(settingsRepository)),
      windowRegistryService_(std::move(windowRegistryService)),
      dependencies_(std::move(dependencies)),
      appliedInactiveMode_(settingsRepository_->current().sidebarInactiveMode),
      screenEdge_(settingsRepository_->current().sidebarScreenEdge),
      lifetime_(std::make_shared<SidebarPanelController*>(this)) {
    // With these two defaults in place, later code calls both functions without testing them.
    if (!dependencies_.reducesMotion) dependencies_.reducesMotion = [] { return false; };
    if (!dependencies_.widthVariable) dependencies_.widthVariable = environmentWidth;
    installViewCallbacks(std::move(openSettings), std::move(copySupportSummary), std::move(quitVindrel));
}

// The token goes first, so that a callback arriving from now on finds no controller. The view, the
// animator or the executor may still hold such callbacks.
SidebarPanelController::~SidebarPanelController() {
    lifetime_.reset();
    cancelEdgeExitCollapseTask();
}

// Gives the controller if it still exists, otherwise null. The token does not keep the controller
// alive; it just tells whether the destructor has begun, so the result is meant for immediate use
// and not for storing.
SidebarPanelController* SidebarPanelController::alive(const Lifetime& lifetime) {
    const std::shared_ptr<SidebarPanelController*> self = lifetime.lock();
    return self ? *self : nullptr;
}

// The view's callbacks into this controller carry the weak token instead of a bare this, so the
// view may outlive the controller. The three application callbacks are handed over unchanged and
// do not depend on the controller's lifetime.
void SidebarPanelController::installViewCallbacks(std::function<void()> openSettings,
                                                  std::function<void()> copySupportSummary,
                                                  std::function<void()> quitVindrel) {
    SidebarViewControlling& view = *dependencies_.view;
    const Lifetime lifetime = lifetime_;
    // Turns a member function without arguments into a view callback that does nothing once the
    // controller is gone.
    const auto forward = [lifetime](void (SidebarPanelController::*operation)()) {
        return [lifetime, operation] {
            if (SidebarPanelController* self = alive(lifetime)) (self->*operation)();
        };
    };
    // A hide request goes to the configured inactive mode, so with the icons setting it leads to
    // the strip and not to a hidden panel.
    view.requestHideSidebar = [lifetime] {
        if (SidebarPanelController* self = alive(lifetime)) self->returnToInactiveMode();
    };
    view.prepareForItemActivation = [lifetime] {
        SidebarPanelController* self = alive(lifetime);
        if (self != nullptr && self->dependencies_.window) self->dependencies_.window->resignKey();
    };
    view.requestExpandSidebar = forward(&SidebarPanelController::expandSidebarFromHover);
    view.requestCollapseSidebar = forward(&SidebarPanelController::collapseSidebarFromTrackingArea);
    view.pointerDidEnterSidebar = forward(&SidebarPanelController::sidebarPointerDidEnter);
    view.contextMenuWillOpen = forward(&SidebarPanelController::sidebarContextMenuWillOpen);
    view.contextMenuDidClose = forward(&SidebarPanelController::sidebarContextMenuDidClose);
    view.requestOpenSettings = std::move(openSettings);
    view.requestCopySupportSummary = std::move(copySupportSummary);
    view.requestQuitVindrel = std::move(quitVindrel);
    view.contentSizeDidChange = forward(&SidebarPanelController::contentSizeDidChange);
}

// Every time here is read from the executor's clock in seconds, so starts, durations and
// lastDismissedAt_ can be subtracted from each other.
double SidebarPanelController::uptime() const { return dependencies_.executor->clock().now(); }

bool SidebarPanelController::hasVisibleWindow() const {
    return dependencies_.window && dependencies_.window->isVisible();
}

bool SidebarPanelController::isPanelVisible() const { return hasVisibleWindow(); }

// MARK: Showing

void SidebarPanelController::showSidebar(bool activate, bool collapseOnPointerExit, bool animated, Source source,
                                         bool suppressesAutomaticCollapse) {
    beginDiagnosticPreparation();
    const double start = uptime();
    // A value of -1 means that no dismissal has been noted yet.
    const double idle = lastDismissedAt_ ? start - *lastDismissedAt_ : -1.0;

    // The mode is set before anything is measured, because targetWindowFrame reads it. An animated
    // show stays in transition until the animation ends, while an immediate one settles here.
    presentation_.configurePresentation(source, suppressesAutomaticCollapse);
    if (animated) {
        presentation_.beginTransition(Mode::expanded);
    } else {
        presentation_.settle(Mode::expanded);
    }
    screenEdge_ = settingsRepository_->current().sidebarScreenEdge;
    // Has to come before the refresh test below: a change of display clears hasLoadedRows, which
    // makes even an animated show load its rows again.
    takeTargetDisplay();

    SidebarViewControlling& view = *dependencies_.view;
    view.setIconOnly(false);
    view.pointerExitCollapseArmed = false;
    view.deselectAll();
    // An animated show over preloaded rows starts at once.
    if (!animated || !view.hasLoadedRows) view.refreshRows(false, false);
    const double dataDone = uptime();

    // Asked for after the refresh, since the frame is computed from the view's current rows.
    const std::optional<WindowFrame> target = targetWindowFrame();
    if (!dependencies_.window || !target) {
        finish(diagnosticPreparation_, DiagnosticOutcome::failed);
        diagnosticPreparation_.reset();
        return;
    }
    SidebarPanelWindow& window = *dependencies_.window;
    if (source == Source::edgeReveal) logger().info("Showing sidebar from edge reveal: frame=" + rectangleText(*target));
    const double placementDone = uptime();

    double frameDone = 0;
    double layout = 0;
    double display = 0;
    if (animated) {
        // The view is told the final width while the window is still a 1-point strip at the
        // anchored edge, and the animation then widens the window from there. Layout and drawing
        // are done at this point, before the window is ordered front, and are timed separately.
        view.beginReveal(target->width, screenEdge_, false);
        const WindowFrame strip = edgeStrip(*target, screenEdge_);
        if (window.frame() != strip) window.setFrame(strip, false);
        frameDone = uptime();
        window.layoutIfNeeded();
        const double layoutDone = uptime();
        layout = layoutDone - frameDone;
        window.displayIfNeeded();
        display = uptime() - layoutDone;
    } else {
        window.setFrame(*target, true);
        frameDone = uptime();
    }

    const double orderStart = uptime();
    record(DiagnosticEventName::preparationFinished, diagnosticPreparation_);
    record(DiagnosticEventName::presentationStarted, diagnosticPreparation_);
    // The activate branch makes the window key and gives the table the keyboard; the other brings
    // the panel up without asking for either.
    if (activate) {
        window.makeKeyAndOrderFront();
        view.makeTableFirstResponder();
    } else {
        window.orderFrontRegardless();
    }
    const double returned = uptime();
    record(DiagnosticEventName::presentationReturned, diagnosticPreparation_);
    // The phases come from neighbouring time marks: data runs from start to dataDone, placement on
    // to placementDone, and frame on to frameDone. Layout and display stay 0 for an immediate
    // show.
    SidebarPerformanceTelemetry::record(
        [&] {
            return "event=present-return idle=" + Channel::seconds(idle) + " total=" + Channel::seconds(returned - start) +
                   " data=" + Channel::seconds(dataDone - start) + " placement=" +
                   Channel::seconds(placementDone - dataDone) + " frame=" + Channel::seconds(frameDone - placementDone) +
                   " layout=" + Channel::seconds(layout) + " display=" + Channel::seconds(display) +
                   " order=" + Channel::seconds(returned - orderStart);
        },
        returned - start, 0);

    // animateWindow takes over the preparation interaction and finishes it with the animation,
    // whereas the immediate branch has to finish it here. Collapse on pointer exit is likewise
    // armed only once the panel has its full size, so the opening itself does not run with it
    // armed.
    if (animated) {
        const Lifetime lifetime = lifetime_;
        animateWindow(*target, true, false, [lifetime, collapseOnPointerExit] {
            SidebarPanelController* self = alive(lifetime);
            if (self != nullptr && collapseOnPointerExit) self->dependencies_.view->pointerExitCollapseArmed = true;
        });
    } else {
        finish(diagnosticPreparation_, DiagnosticOutcome::completed);
        diagnosticPreparation_.reset();
        if (collapseOnPointerExit) view.pointerExitCollapseArmed = true;
    }
}

// The icon strip also counts as a visible window, so an edge reveal does nothing while the strip
// is shown. Otherwise the panel opens animated, without taking the keyboard, and collapses on
// pointer exit.
void SidebarPanelController::showSidebarFromEdgeReveal() {
    if (hasVisibleWindow()) {
        logger().debug("Ignored edge reveal while sidebar is already visible");
        return;
    }
    // A collapse still scheduled from an earlier reveal would otherwise close the new one.
    cancelEdgeExitCollapseTask();
    showSidebar(false, true, true, Source::edgeReveal, false);
}

// Puts up the strip at once, without a transition. A caller that may have an animation running
// must abandon it first, as returnToInactiveMode does, or its completion would still act on the
// presentation.
void SidebarPanelController::showSidebarIcons(bool suppressesAutomaticCollapse) {
    presentation_.configurePresentation(Source::direct, suppressesAutomaticCollapse);
    presentation_.settle(Mode::icons);
    screenEdge_ = settingsRepository_->current().sidebarScreenEdge;
    takeTargetDisplay();

    SidebarViewControlling& view = *dependencies_.view;
    view.setIconOnly(true);
    view.pointerExitCollapseArmed = false;
    view.deselectAll();
    // The rows are refreshed before the frame is computed, because the strip's frame depends on
    // them too.
    view.refreshRows(false, false);

    if (!dependencies_.window) return;
    const std::optional<WindowFrame> frame = targetWindowFrame();
    if (!frame) return;
    dependencies_.window->setFrame(*frame, true);
    dependencies_.window->orderFrontRegardless();
}

// Picks the display under the pointer, or none without a screen source. When the display differs
// from the last one, the loaded rows no longer count as valid and hasLoadedRows is cleared.
void SidebarPanelController::takeTargetDisplay() {
    targetDisplayID_ = dependencies_.screens ? CurrentDisplayContext::mouseDisplayID(*dependencies_.screens)
                                             : std::nullopt;
    SidebarViewControlling& view = *dependencies_.view;
    if (view.targetDisplayID != targetDisplayID_) {
        view.targetDisplayID = targetDisplayID_;
        view.hasLoadedRows = false;
    }
}

// Only the strip can expand on hover; a panel already expanded or hidden is left alone. A pressed
// mouse button also blocks it, so the strip does not grow under a drag.
void SidebarPanelController::expandSidebarFromHover() {
    if (presentation_.mode() != Mode::icons) return;
    if (dependencies_.screens && dependencies_.screens->isAnyMouseButtonPressed()) return;
    beginDiagnosticPreparation();
    const double start = uptime();

    // Drops a pointer exit postponed earlier, which would otherwise collapse the panel as soon as
    // this expansion ends.
    presentation_.consumeDeferredPointerExitCollapse();
    presentation_.beginTransition(Mode::expanded);
    dependencies_.view->setIconOnly(false);

    // A frame comes back only if there is a window, so the window needs no test of its own below.
    // Without one the transition is cancelled again, so that the presentation does not stay in
    // transit.
    const std::optional<WindowFrame> frame = targetWindowFrame();
    if (!frame) {
        finish(diagnosticPreparation_, DiagnosticOutcome::failed);
        diagnosticPreparation_.reset();
        presentation_.cancelTransition();
        return;
    }
    dependencies_.window->orderFrontRegardless();
    const double duration = uptime() - start;
    record(DiagnosticEventName::preparationFinished, diagnosticPreparation_);
    SidebarPerformanceTelemetry::recordIconsExpandPrepared(duration);
    animateWindow(*frame, true, true, {});
}

// Leads to the strip or to a hidden panel, depending on the inactive mode in the settings. It does
// nothing while the presentation forbids automatic collapse, so code that must close the panel
// regardless calls hidePanel or returnToInactiveMode.
void SidebarPanelController::collapseSidebar() {
    if (!presentation_.canAutomaticallyCollapse()) return;
    presentation_.consumeDeferredPointerExitCollapse();
    if (settingsRepository_->current().sidebarInactiveMode != SidebarInactiveMode::icons) {
        hidePanel(true);
        return;
    }
    // The mode becomes icons before the frame is asked for, so the target is the strip's frame and
    // not the expanded one.
    presentation_.beginTransition(Mode::icons);
    const std::optional<WindowFrame> frame = targetWindowFrame();
    if (!frame) {
        presentation_.cancelTransition();
        return;
    }
    dependencies_.window->orderFrontRegardless();
    const Lifetime lifetime = lifetime_;
    // The list turns to icons only once the strip has its final width.
    animateWindow(*frame, false, true, [lifetime] {
        SidebarPanelController* self = alive(lifetime);
        // The list is switched only if icons is still the mode when the animation ends.
        if (self == nullptr || self->presentation_.mode() != Mode::icons) return;
        self->dependencies_.view->setIconOnly(true);
        if (self->dependencies_.window) self->dependencies_.window->orderFrontRegardless();
        // Shrinking to the strip counts as a dismissal, so the idle time of the next show is
        // measured from here.
        self->lastDismissedAt_ = self->uptime();
    });
}

// Hides the panel whatever the inactive mode says, and ignores the suppression of automatic
// collapse. A visible panel can shrink away first; otherwise it vanishes at once.
void SidebarPanelController::hidePanel(bool animated) {
    cancelEdgeExitCollapseTask();
    presentation_.resetTransientPresentationContext();
    SidebarViewControlling& view = *dependencies_.view;
    if (!dependencies_.window) {
        presentation_.settle(Mode::hidden);
        view.deselectAll();
        return;
    }
    SidebarPanelWindow& window = *dependencies_.window;
    // The window shrinks to the 1-point strip at its anchored edge and is ordered out only in the
    // completion, since ordering it out now would leave nothing to see of the animation. A panel
    // at x 1600 with width 320 on the right edge ends at x 1919.
    if (animated && window.isVisible()) {
        presentation_.beginTransition(Mode::hidden);
        const Lifetime lifetime = lifetime_;
        animateWindow(edgeStrip(window.frame(), screenEdge_), false, false, [lifetime] {
            SidebarPanelController* self = alive(lifetime);
            if (self == nullptr) return;
            if (self->dependencies_.window) self->dependencies_.window->orderOut();
            self->dependencies_.view->deselectAll();
            self->lastDismissedAt_ = self->uptime();
        });
        return;
    }
    // The running animation is voided before the mode settles, so its late completion cannot act
    // on the hidden panel. That completion would also have ended the reveal and applied a
    // postponed size change, so the reveal is ended here and the size change is dropped.
    abandonAnimation();
    presentation_.settle(Mode::hidden);
    presentation_.consumeDeferredContentSizeUpdate();
    window.orderOut();
    view.endReveal();
    view.deselectAll();
    lastDismissedAt_ = uptime();
}

// Unlike collapseSidebar, this does not ask whether automatic collapse is allowed, because it
// serves an explicit request to hide.
void SidebarPanelController::returnToInactiveMode() {
    if (settingsRepository_->current().sidebarInactiveMode != SidebarInactiveMode::icons) {
        hidePanel(true);
        return;
    }
    // The strip is on screen, or on its way there.
    if (presentation_.mode() == Mode::icons && hasVisibleWindow()) return;
    // Read before showSidebarIcons, which makes the window visible. A dismissal is noted only if
    // something was on screen before.
    const bool wasShown = hasVisibleWindow();
    cancelEdgeExitCollapseTask();
    // The strip is set up without animation, so one still running must lose its claim first, and
    // the reveal it began must be ended here in its place.
    abandonAnimation();
    dependencies_.view->endReveal();
    showSidebarIcons(false);
    if (wasShown) lastDismissedAt_ = uptime();
}

// Takes over new settings. With reconcilesPresentation false, appliedInactiveMode_ keeps its old
// value, so a later reconciling call still notices the change of mode.
void SidebarPanelController::settingsDidChange(bool reconcilesPresentation) {
    SidebarViewControlling& view = *dependencies_.view;
    const AppSettings& settings = settingsRepository_->current();
    view.currentSettings = settings;
    const SidebarScreenEdge oldEdge = screenEdge_;
    screenEdge_ = settings.sidebarScreenEdge;

    if (reconcilesPresentation) {
        const SidebarInactiveMode oldApplied = appliedInactiveMode_;
        appliedInactiveMode_ = settings.sidebarInactiveMode;
        // A hidden sidebar whose inactive mode is icons has to show the strip. showSidebarIcons
        // reads the edge and refreshes the rows itself, so nothing is left to do here.
        if (appliedInactiveMode_ == SidebarInactiveMode::icons && presentation_.mode() == Mode::hidden) {
            showSidebarIcons(false);
            return;
        }
        // Closes the strip, and also an expanded panel if the mode applied before was icons. Going
        // from icons to hidden while expanded therefore hides the panel at once; if hidden was
        // applied before as well, an expanded panel stays open.
        if (appliedInactiveMode_ == SidebarInactiveMode::hidden &&
            (presentation_.mode() == Mode::icons || oldApplied == SidebarInactiveMode::icons)) {
            hidePanel(false);
            return;
        }
    }
    // Rows are refreshed even while nothing is shown, so the next show starts from the new
    // settings.
    if (!hasVisibleWindow()) {
        view.refreshRows(false, false);
        return;
    }
    // The other edge needs a new place on screen, so the visible panel jumps there without
    // animation.
    if (oldEdge != screenEdge_) {
        if (const std::optional<WindowFrame> frame = targetWindowFrame()) setFrameIfDifferent(*frame);
    }
    view.refreshRows(true, false);
}

// Loads the view and its rows ahead of time, so that the animated show can skip its refresh and
// start at once. Rows already loaded are kept.
void SidebarPanelController::prepareForEdgeReveal() {
    SidebarViewControlling& view = *dependencies_.view;
    if (view.hasLoadedRows) return;
    view.loadViewIfNeeded();
    view.refreshRows(false, false);
}

void SidebarPanelController::historyDidChange() { dependencies_.view->refreshRows(true, false); }

void SidebarPanelController::settleTransientPresentation() {
    // The suppression must be lifted first, since collapseSidebar refuses to act while automatic
    // collapse is not allowed.
    presentation_.setAutomaticCollapseSuppressed(false);
    switch (presentation_.mode()) {
        case Mode::hidden:
            return;
        case Mode::icons:
            // The strip stays if icons is still the inactive mode; after a change of that setting
            // it is hidden.
            if (settingsRepository_->current().sidebarInactiveMode != SidebarInactiveMode::icons) hidePanel(true);
            return;
        case Mode::expanded:
            collapseSidebar();
            return;
    }
}

// Clears just the selection. The mode is not changed here, so whoever reports the close has to
// call hidePanel as well, as SidebarPanel::make does.
void SidebarPanelController::windowWillClose() { dependencies_.view->deselectAll(); }

void SidebarPanelController::contentSizeDidChange() {
    if (!hasVisibleWindow()) return;
    // Setting a frame now would compete with the running animation, so the change is only noted.
    // applyDeferredContentSizeUpdateIfNeeded picks it up when the transition ends.
    if (presentation_.isTransitioning()) {
        presentation_.deferContentSizeUpdate();
        return;
    }
    if (const std::optional<WindowFrame> frame = targetWindowFrame()) setFrameIfDifferent(*frame);
}

// A shown panel is placed for the new screens as for a new list height: at once, or when a transition ends.
void SidebarPanelController::screenParametersDidChange() { contentSizeDidChange(); }

void SidebarPanelController::applyDeferredContentSizeUpdateIfNeeded() {
    // The note is consumed before the other tests, so a size change postponed during a hide is
    // dropped and does not wait for the next show.
    if (!presentation_.consumeDeferredContentSizeUpdate()) return;
    if (presentation_.mode() == Mode::hidden || !dependencies_.window) return;
    if (const std::optional<WindowFrame> frame = targetWindowFrame()) setFrameIfDifferent(*frame);
}

// Needs a window; the callers check for one beforehand. An unchanged frame is not set again.
void SidebarPanelController::setFrameIfDifferent(const WindowFrame& frame) {
    if (dependencies_.window->frame() != frame) dependencies_.window->setFrame(frame, true);
}

// MARK: Frame and animation

std::optional<WindowFrame> SidebarPanelController::targetWindowFrame() {
    // Gives the frame for the current mode, edge and rows, so all three must be up to date before
    // the call. The result is empty when there is no window.
    if (!dependencies_.window) return std::nullopt;
    std::optional<ScreenInfo> screen;
    if (dependencies_.screens) {
        screen = SidebarFrameLayout::screen(dependencies_.screens->screens(), targetDisplayID_,
                                            dependencies_.screens->pointerLocation());
    }
    // Without a screen to place it on, the window centres itself and its own frame is the answer.
    // In this case the call moves the window and does not just compute.
    if (!screen) {
        dependencies_.window->center();
        return dependencies_.window->frame();
    }
    // Read on every call, so a changed value takes effect at the next placement. The text view
    // passed below points into this local string, which therefore has to stay in scope.
    const std::optional<std::string> variable = dependencies_.widthVariable();
    const std::optional<double> override =
        SidebarFrameLayout::widthOverride(variable ? std::optional<std::string_view>(*variable) : std::nullopt);
    return SidebarFrameLayout::frame(screen->visibleFrame, screenEdge_, presentation_.mode(), override,
                                     dependencies_.view->rows());
}

// Takes the window to the target and runs the completion once it is there. With no animation time,
// or without a window, the completion runs before this returns, so callers must have their state
// ready before the call.
void SidebarPanelController::animateWindow(const WindowFrame& target, bool expanding, bool keepsIconsVisible,
                                           std::function<void()> completion) {
    if (!dependencies_.window) {
        finish(diagnosticPreparation_, DiagnosticOutcome::failed);
        diagnosticPreparation_.reset();
        if (completion) completion();
        return;
    }
    // An animation still being recorded is replaced by this one and ends as interrupted.
    finish(diagnosticAnimation_, DiagnosticOutcome::interrupted);
    // The interaction begun while preparing continues as that of the animation. Moves without one,
    // such as a collapse, begin their own here if a capture is recording.
    std::optional<DiagnosticInteraction> interaction = std::move(diagnosticPreparation_);
    diagnosticPreparation_.reset();
    if (!interaction) {
        if (const std::shared_ptr<DiagnosticCaptureController> recorder = capture()) {
            interaction = recorder->begin(DiagnosticInteractionKind::sidebar, [&] {
                return DiagnosticMetrics{{DiagnosticMetric::expanding, expanding ? 1.0 : 0.0}};
            });
        }
    }
    diagnosticAnimation_ = interaction;

    // Each animation gets its own number. If animation 4 is running and this one becomes 5, the
    // completion of 4 no longer matches and is ignored.
    const std::uint64_t generation = ++animationGeneration_;
    SidebarViewControlling& view = *dependencies_.view;
    SidebarPanelWindow& window = *dependencies_.window;
    // The larger width covers both directions: growing from 60 to 320 gives 320, and so does
    // shrinking from 320 to 60. The contents thus have one width for the whole movement.
    view.beginReveal(std::max(target.width, window.frame().width), screenEdge_, keepsIconsVisible);

    // Reduced motion turns every duration into 0, which selects the immediate branch below.
    const double duration = dependencies_.reducesMotion() ? 0.0 : expanding ? openingDuration : closingDuration;
    if (duration > 0) {
        // Overlapping animations share one lease.
        if (!queryDeferral_) queryDeferral_.emplace(windowRegistryService_->deferQueriesForAnimation());
    } else {
        // An earlier animation may have left its lease here, and its completion is void by now, so
        // nothing else would release it.
        queryDeferral_.reset();
    }
    // Durations are in seconds and the metric in milliseconds, so 0.25 is recorded as 250.
    record(DiagnosticEventName::animationStarted, interaction,
           {{DiagnosticMetric::expectedDelayMs, duration * 1000}, {DiagnosticMetric::expanding, expanding ? 1.0 : 0.0}});

    // Does at once what animationDidComplete does later. The transition is completed before the
    // caller's completion, which may look at the mode, and the postponed pointer exit comes last
    // because it can start another animation.
    if (duration == 0) {
        window.setFrame(target, true);
        view.endReveal();
        presentation_.completeTransition();
        record(DiagnosticEventName::animationFinished, interaction);
        finish(interaction, DiagnosticOutcome::completed);
        diagnosticAnimation_.reset();
        applyDeferredContentSizeUpdateIfNeeded();
        if (completion) completion();
        resolveDeferredPointerExitCollapseIfNeeded();
        return;
    }

    const double start = uptime();
    const SidebarTimingFunction timing = expanding ? SidebarTimingFunction::sidebarExpand : SidebarTimingFunction::linear;
    const Lifetime lifetime = lifetime_;
    // The callback carries everything it needs by value, since another animation may have replaced
    // the members by the time it runs. The lifetime token and the generation decide whether it
    // still counts.
    dependencies_.animator->animate(
        dependencies_.window, target, duration, timing,
        [lifetime, generation, start, duration, expanding, interaction, completion = std::move(completion)] {
            if (SidebarPanelController* self = alive(lifetime))
                self->animationDidComplete(generation, start, duration, expanding, interaction, completion);
        });
}

// Releases what a running animation holds and voids its completion. That completion would have
// ended the reveal and the transition, so the caller has to see to both itself.
void SidebarPanelController::abandonAnimation() {
    queryDeferral_.reset();
    finish(diagnosticAnimation_, DiagnosticOutcome::interrupted);
    diagnosticAnimation_.reset();
    // A completion still on its way finds a newer generation and does nothing.
    ++animationGeneration_;
}

void SidebarPanelController::animationDidComplete(std::uint64_t generation, double start, double duration,
                                                  bool expanding,
                                                  const std::optional<DiagnosticInteraction>& interaction,
                                                  const std::function<void()>& completion) {
    // A later animation or an immediate hide has taken over.
    if (generation != animationGeneration_) return;
    // Released only after the generation test, because an outdated completion would otherwise take
    // the lease away from the animation that replaced it.
    queryDeferral_.reset();
    const double elapsed = uptime() - start;
    record(DiagnosticEventName::animationFinished, interaction, {{DiagnosticMetric::durationMs, elapsed * 1000}});
    // finish takes a modifiable optional, hence the copy of the constant one.
    std::optional<DiagnosticInteraction> finished = interaction;
    finish(finished, DiagnosticOutcome::completed);
    diagnosticAnimation_.reset();
    SidebarPerformanceTelemetry::recordAnimationCompleted(expanding, elapsed, duration);
    // From here on the presentation counts as settled, so the size change and the completion below
    // work on the final mode. The pointer exit is resolved last, as it may begin a collapse and
    // with it a new animation.
    presentation_.completeTransition();
    dependencies_.view->endReveal();
    applyDeferredContentSizeUpdateIfNeeded();
    if (completion) completion();
    resolveDeferredPointerExitCollapseIfNeeded();
}

// MARK: Pointer tracking and automatic collapse

bool SidebarPanelController::windowContainsPointer() const {
    // Without a window or a screen source the pointer counts as outside, which favours collapsing.
    if (!dependencies_.window || !dependencies_.screens) return false;
    return ScreenSpace::contains(dependencies_.window->frame(), dependencies_.screens->pointerLocation());
}

// Handles the exit reported by the view's tracking area. The pointer's real position is read
// again, because the report alone does not prove that it has left the panel.
void SidebarPanelController::collapseSidebarFromTrackingArea() {
    if (!dependencies_.window) {
        collapseSidebar();
        return;
    }
    switch (presentation_.pointerExitAction(windowContainsPointer())) {
        case SidebarPointerExitAction::ignore:
            // The panel stays open, so the exit has to be armed again for a later one to be
            // noticed.
            dependencies_.view->pointerExitCollapseArmed = true;
            return;
        case SidebarPointerExitAction::deferCollapse:
            // Nothing to do now; resolveDeferredPointerExitCollapseIfNeeded looks at the exit
            // again after the animation.
            return;
        case SidebarPointerExitAction::collapse:
            collapseSidebar();
            return;
    }
}

// Once the pointer has been inside, leaving collapses the panel without delay, so the timer for a
// pointer that never arrived is no longer needed.
void SidebarPanelController::sidebarPointerDidEnter() {
    presentation_.recordPointerEnteredPanel();
    cancelEdgeExitCollapseTask();
}

void SidebarPanelController::sidebarPointerDidMove(bool isAtEdge, ScreenPoint mouseLocation) {
    // Updated before the tests below, so the scheduled collapse finds the current value even when
    // this move is otherwise ignored.
    presentation_.updatePointerAtRevealEdge(isAtEdge);
    // Only a panel opened from the screen edge follows pointer moves, and not while a context menu
    // or other transient interaction is open.
    if (!hasVisibleWindow() || presentation_.source() != Source::edgeReveal ||
        presentation_.transientInteractionDepth() >= 1)
        return;
    const WindowFrame frame = dependencies_.window->frame();
    const bool inside = ScreenSpace::contains(frame, mouseLocation);
    if (isAtEdge) {
        if (inside) {
            sidebarPointerDidEnter();
        } else {
            // Back at the edge.
            cancelEdgeExitCollapseTask();
        }
        return;
    }
    if (inside) {
        sidebarPointerDidEnter();
        return;
    }
    // The pointer has been in the panel and is now outside it and off the edge, so the collapse
    // needs no grace period.
    if (presentation_.pointerHasEnteredPanel()) {
        logger().info("Collapsing sidebar after pointer left panel");
        collapseSidebar();
        return;
    }
    // Moves arrive in quick succession, and a collapse already scheduled is not restarted by them.
    // The delay thus counts from the first move away from the edge.
    if (edgeExitCollapseTask_) return;
    char text[128];
    std::snprintf(text, sizeof text, "x=%f, y=%f, frame=", mouseLocation.x, mouseLocation.y);
    logger().debug(std::string("Pointer left edge before entering panel: ") + text + rectangleText(frame));
    scheduleEdgeExitCollapse();
}

// Gives the pointer time to travel from the screen edge into the panel before the reveal is taken
// back.
void SidebarPanelController::scheduleEdgeExitCollapse() {
    const Lifetime lifetime = lifetime_;
    edgeExitCollapseTask_ = dependencies_.executor->schedule(edgeExitCollapseDelay, [lifetime] {
        SidebarPanelController* self = alive(lifetime);
        if (self == nullptr || !self->hasVisibleWindow()) return;
        // Checked when the delay is over, since the pointer may have returned to the edge or
        // reached the panel without another move being handled.
        if (self->presentation_.pointerIsAtRevealEdge() || self->windowContainsPointer()) return;
        logger().info("Collapsing sidebar after pointer left edge without entering panel");
        self->collapseSidebar();
    });
}

void SidebarPanelController::cancelEdgeExitCollapseTask() {
    if (!edgeExitCollapseTask_) return;
    edgeExitCollapseTask_->cancel();
    // The empty handle lets sidebarPointerDidMove schedule a new collapse.
    edgeExitCollapseTask_.reset();
}

void SidebarPanelController::sidebarContextMenuWillOpen() {
    // Counted as a depth, so nested menus hold the panel open until the last one closes. Each
    // opening needs its matching close.
    presentation_.beginTransientInteraction();
    cancelEdgeExitCollapseTask();
}

void SidebarPanelController::sidebarContextMenuDidClose() {
    presentation_.endTransientInteraction();
    // An outer menu may still be open, or the panel may have been collapsed or hidden meanwhile;
    // in both cases there is nothing to decide.
    if (presentation_.transientInteractionDepth() != 0 || presentation_.mode() != Mode::expanded ||
        !hasVisibleWindow())
        return;
    // The pointer may have left while the menu was open, so its position is checked now: inside,
    // the next exit is armed, and outside, the missed collapse is made up for.
    if (windowContainsPointer()) {
        dependencies_.view->pointerExitCollapseArmed = true;
    } else {
        collapseSidebar();
    }
}

// Settles an exit that came during the animation. The note is consumed first, so it is acted on
// once at most, and the pointer's position now decides, not the one at the time of the exit.
void SidebarPanelController::resolveDeferredPointerExitCollapseIfNeeded() {
    if (!presentation_.consumeDeferredPointerExitCollapse()) return;
    if (presentation_.mode() != Mode::expanded || !hasVisibleWindow()) return;
    switch (presentation_.pointerExitAction(windowContainsPointer())) {
        case SidebarPointerExitAction::collapse:
            collapseSidebar();
            return;
        case SidebarPointerExitAction::ignore:
            dependencies_.view->pointerExitCollapseArmed = true;
            return;
        case SidebarPointerExitAction::deferCollapse:
            return;
    }
}

// MARK: Diagnostics

std::shared_ptr<DiagnosticCaptureController> SidebarPanelController::capture() const {
    // The application's capture may be installed after this panel was made.
    std::shared_ptr<DiagnosticCaptureController> recorder =
        dependencies_.capture ? dependencies_.capture : DiagnosticCaptureController::shared();
    // Gives a recorder only while it is recording, so callers have a single null test to make.
    return recorder && recorder->isRecording() ? recorder : nullptr;
}

// Starts a new preparation and ends one left over as interrupted. Without a recording capture the
// optional stays empty, and the later record and finish calls pass over it.
void SidebarPanelController::beginDiagnosticPreparation() {
    finish(diagnosticPreparation_, DiagnosticOutcome::interrupted);
    diagnosticPreparation_.reset();
    const std::shared_ptr<DiagnosticCaptureController> recorder = capture();
    if (recorder == nullptr) return;
    diagnosticPreparation_ = recorder->begin(DiagnosticInteractionKind::sidebar,
                                             [] { return DiagnosticMetrics{{DiagnosticMetric::expanding, 1.0}}; });
    record(DiagnosticEventName::preparationStarted, diagnosticPreparation_);
}

// The recorder is looked up for each event, so an event is dropped if recording has stopped since
// the interaction began.
void SidebarPanelController::record(DiagnosticEventName name, const std::optional<DiagnosticInteraction>& interaction,
                                    DiagnosticMetrics metrics) {
    const std::shared_ptr<DiagnosticCaptureController> recorder = capture();
    if (recorder == nullptr || !interaction) return;
    recorder->record(name, interaction, [&] { return std::move(metrics); });
    recorder->finishCaptureIfNeeded();
}

// Leaves the interaction untouched when nothing is recording, so callers reset their member
// themselves to keep an old one from being carried into the next animation.
void SidebarPanelController::finish(std::optional<DiagnosticInteraction>& interaction, DiagnosticOutcome outcome) {
    const std::shared_ptr<DiagnosticCaptureController> recorder = capture();
    if (recorder == nullptr || !interaction) return;
    recorder->finish(interaction, outcome);
    recorder->finishCaptureIfNeeded();
}

}  // namespace vindrel
