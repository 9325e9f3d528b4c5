#pragma once

#include <functional>
#include <map>
#include <vector>

#include "VindrelCore/Support/MainExecutor.hpp"
#include "VindrelPlatform/System/Screens.hpp"

namespace vindrel::test_support {

// Screens, pointer and buttons as a test sets them. A change of the screens tells the observers through the
// executor, as the platform does.
class SimulatedScreens final : public Screens {
public:
    explicit SimulatedScreens(MainExecutor& executor) : executor_(executor) {}

    std::vector<ScreenInfo> screens() override { return screens_; }
    ScreenPoint pointerLocation() override { return pointer_; }
    bool isAnyMouseButtonPressed() override { return buttonPressed_; }
    ObservationToken addScreenChangeObserver(std::function<void()> handler) override;
    void removeObserver(ObservationToken token) override { observers_.erase(token); }

    // Replaces the screens and posts the change to every observer.
    void setScreens(std::vector<ScreenInfo> screens);
    void movePointer(double x, double y) { pointer_ = ScreenPoint{x, y}; }
    void setButtonPressed(bool pressed) { buttonPressed_ = pressed; }
    std::size_t observerCount() const { return observers_.size(); }

    // A screen whose visible frame is its frame.
    static ScreenInfo screen(WindowFrame frame, std::optional<std::uint32_t> id = std::nullopt, bool isMain = false);

private:
    MainExecutor& executor_;
    std::vector<ScreenInfo> screens_;
    ScreenPoint pointer_;
    bool buttonPressed_ = false;
    std::map<ObservationToken, std::function<void()>> observers_;
    ObservationToken nextToken_ = 1;
};

}  // namespace vindrel::test_support
