#pragma once

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <string>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/Screens.hpp"

class QWidget;

namespace vindrel {

class PanelSurfaceView;
class PanelTextLabel;

// A short message near the top of the screen under the pointer: a bold title and up to three lines of text in
// a small panel that takes no clicks and no keyboard focus, on every desktop, hiding itself after 3 seconds.
// A newer message replaces the one shown and starts the 3 seconds again.
class WindowListTransientFeedbackPresenter {
public:
    using PointerLocation = std::function<QPoint()>;

    static constexpr int panelWidth = 380;
    static constexpr int minimumHeight = 66;
    static constexpr int horizontalInset = 14;
    static constexpr int verticalInset = 12;
    static constexpr int spacing = 4;
    static constexpr int messageWrapWidth = 352;
    static constexpr int distanceFromTop = 42;
    static constexpr TimeInterval displayDuration = 3;

    // The pointer is read from QCursor unless a test supplies it. With the platform's screens (held weakly: the
    // shared presenter outlives the desktop they read), they and their pointer place the panel, since the
    // toolkit's own list may still hold a monitor that is gone.
    explicit WindowListTransientFeedbackPresenter(std::shared_ptr<MainExecutor> executor,
                                                  PointerLocation pointerLocation = {},
                                                  std::shared_ptr<Screens> screens = nullptr);
    ~WindowListTransientFeedbackPresenter();
    WindowListTransientFeedbackPresenter(const WindowListTransientFeedbackPresenter&) = delete;
    WindowListTransientFeedbackPresenter& operator=(const WindowListTransientFeedbackPresenter&) = delete;

    void show(const std::string& message, const std::string& title);

    QWidget& panel() const { return *panel_; }
    PanelSurfaceView& surface() const { return *surface_; }
    const PanelTextLabel& titleLabel() const { return *titleLabel_; }
    const PanelTextLabel& messageLabel() const { return *messageLabel_; }

private:
    void configureContent();
    void updateFrame();

    std::shared_ptr<MainExecutor> executor_;
    PointerLocation pointerLocation_;
    std::weak_ptr<Screens> screens_;
    std::unique_ptr<QWidget> panel_;
    PanelSurfaceView* surface_;
    PanelTextLabel* titleLabel_;
    PanelTextLabel* messageLabel_;
    ScheduledWork dismissal_;
    // Held weakly by the scheduled dismissal.
    std::shared_ptr<WindowListTransientFeedbackPresenter*> lifetime_;
};

// The one presenter the lists share, created on first use with the application's main executor.
namespace WindowListTransientFeedback {

void setMainExecutor(std::shared_ptr<MainExecutor> executor);
// Before the first use; held weakly.
void setScreens(const std::shared_ptr<Screens>& screens);
WindowListTransientFeedbackPresenter& presenter();

}  // namespace WindowListTransientFeedback

}  // namespace vindrel
