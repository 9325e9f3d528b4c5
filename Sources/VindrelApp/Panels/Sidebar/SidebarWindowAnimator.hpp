#pragma once

#include <memory>

#include "VindrelApp/Panels/Sidebar/SidebarWindowAnimating.hpp"
#include "VindrelCore/Support/MainExecutor.hpp"

class QVariantAnimation;

namespace vindrel {

// Moves the sidebar window with a Qt variant animation over its frame, one frame change per step. A newer
// animation, or a frame change or order-out by somebody else, stops the running one; either way its completion
// is posted to the main executor after the animation has ended, never run inside Qt's signal. Main thread.
class SidebarWindowAnimator final : public SidebarWindowAnimating {
public:
    // `executor` runs the completions; none: Qt's event loop, queued.
    explicit SidebarWindowAnimator(std::shared_ptr<MainExecutor> executor = {});
    ~SidebarWindowAnimator() override;
    SidebarWindowAnimator(const SidebarWindowAnimator&) = delete;
    SidebarWindowAnimator& operator=(const SidebarWindowAnimator&) = delete;

    void animate(const std::shared_ptr<SidebarPanelWindow>& window, const WindowFrame& frame, double duration,
                 SidebarTimingFunction timingFunction, std::function<void()> completion) override;

    bool isAnimating() const;

private:
    struct Running;
    void end(std::shared_ptr<Running> running);
    void post(std::function<void()> completion);

    std::shared_ptr<MainExecutor> executor_;
    std::shared_ptr<Running> running_;
};

}  // namespace vindrel
