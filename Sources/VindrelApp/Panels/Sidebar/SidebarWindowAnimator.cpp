/*
 * Moves a panel window to a target frame by interpolating a rectangle over time and applying each
 * step to the window. One run is current at a time, and starting another ends it first. A run
 * finishes on time, by replacement, or because its window was changed elsewhere or destroyed;
 * these paths meet in one ending routine, which queues the completion instead of calling it.
 */
#include "VindrelApp/Panels/Sidebar/SidebarWindowAnimator.hpp"

#include <QtCore/QCoreApplication>
#include <QtCore/QEasingCurve>
#include <QtCore/QRectF>
#include <QtCore/QVariantAnimation>
#include <cmath>

#include "VindrelApp/Panels/Shared/PanelVisualStyle.hpp"
#include "VindrelApp/Panels/Sidebar/SidebarPanelWindow.hpp"

namespace vindrel {

namespace {

QRectF toRect(const WindowFrame& frame) { return {frame.x, frame.y, frame.width, frame.height}; }
WindowFrame toFrame(const QRectF& rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }

}  // namespace

struct SidebarWindowAnimator::Running {
    // Weak, so a running animation does not keep a closed panel alive; the next step finds it gone
    // and ends the run.
    std::weak_ptr<SidebarPanelWindow> window;
    std::unique_ptr<QVariantAnimation> animation;
    std::function<void()> completion;
    // The window's revision after the animation's own last frame change.
    std::uint64_t revision = 0;
    // Set once, before the animation is stopped, so late signals and repeated endings do nothing
    // and the completion is posted at most once.
    bool ended = false;
};

SidebarWindowAnimator::SidebarWindowAnimator(std::shared_ptr<MainExecutor> executor) : executor_(std::move(executor)) {}

SidebarWindowAnimator::~SidebarWindowAnimator() {
    // Completions of an animation cut short by the animator's end are dropped: their owner is going too.
    if (running_) {
        running_->ended = true;
        running_->animation.reset();
    }
}

bool SidebarWindowAnimator::isAnimating() const { return running_ != nullptr && !running_->ended; }

void SidebarWindowAnimator::animate(const std::shared_ptr<SidebarPanelWindow>& window, const WindowFrame& frame,
                                    double duration, SidebarTimingFunction timingFunction,
                                    std::function<void()> completion) {
    // The replaced run leaves the window where it is, and the new one starts from that frame.
    if (running_) end(running_);
    auto running = std::make_shared<Running>();
    running->window = window;
    running->completion = std::move(completion);
    running->revision = window->frameRevision();
    running_ = running;

    running->animation = std::make_unique<QVariantAnimation>();
    QVariantAnimation& animation = *running->animation;
    animation.setStartValue(toRect(window->frame()));
    animation.setEndValue(toRect(frame));
    // Seconds become whole milliseconds, at least 1: 0.25 gives 250, while 0 or 0.0004 gives 1.
    animation.setDuration(std::max(1, static_cast<int>(std::lround(duration * 1000))));
    animation.setEasingCurve(timingFunction == SidebarTimingFunction::sidebarExpand
                                 ? PanelVisualStyle::sidebarExpandTimingFunction()
                                 : QEasingCurve(QEasingCurve::Linear));
    // Weak, because the run owns the animation whose connections hold these lambdas; a shared
    // pointer would form a cycle.
    const std::weak_ptr<Running> weakRunning = running;
    QObject::connect(&animation, &QVariantAnimation::valueChanged, [this, weakRunning](const QVariant& value) {
        const std::shared_ptr<Running> current = weakRunning.lock();
        if (!current || current->ended) return;
        const std::shared_ptr<SidebarPanelWindow> target = current->window.lock();
        // Moved or hidden by somebody else: that change wins.
        if (!target || target->frameRevision() != current->revision) {
            end(current);
            return;
        }
        target->setFrame(toFrame(value.toRectF()), true);
        // Read back after the step, so the animation's own change is not taken for somebody else's
        // at the next one.
        current->revision = target->frameRevision();
    });
    QObject::connect(&animation, &QVariantAnimation::finished, [this, weakRunning] {
        if (const std::shared_ptr<Running> current = weakRunning.lock()) end(current);
    });
    animation.start();
}

// Taken by value: the copy keeps the run alive after `running_` is reset.
void SidebarWindowAnimator::end(std::shared_ptr<Running> running) {
    if (running->ended) return;
    running->ended = true;
    if (running_ == running) running_.reset();
    // Deleting the animation inside its own signal is not allowed; it goes once control is back in the loop.
    if (running->animation) {
        running->animation->stop();
        running->animation.release()->deleteLater();
    }
    post(std::move(running->completion));
}

void SidebarWindowAnimator::post(std::function<void()> completion) {
    if (!completion) return;
    if (executor_) {
        executor_->post(std::move(completion));
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(completion), Qt::QueuedConnection);
}

}  // namespace vindrel
