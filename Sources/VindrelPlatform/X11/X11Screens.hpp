#pragma once

#include <memory>
#include <optional>

#include "VindrelPlatform/System/Screens.hpp"
#include "VindrelPlatform/X11/X11Desktop.hpp"

namespace vindrel::x11 {

// Screens on an X server: its RandR monitors, the primary one (else the first) as the main screen, each
// visible frame the monitor less what lies outside the current desktop's _NET_WORKAREA. Monitor rectangles
// and the pointer are converted once from root pixels to screen space, so a pixel's containment in a monitor
// is the not-flipped rectangle test. Main thread.
class X11Screens final : public Screens {
public:
    explicit X11Screens(std::shared_ptr<X11Desktop> desktop);
    ~X11Screens() override;
    X11Screens(const X11Screens&) = delete;
    X11Screens& operator=(const X11Screens&) = delete;

    std::vector<ScreenInfo> screens() override;
    ScreenPoint pointerLocation() override;
    // Buttons 1 to 3 (4 and 5 are the wheel).
    bool isAnyMouseButtonPressed() override;
    // RandR screen changes and work-area changes.
    ObservationToken addScreenChangeObserver(std::function<void()> handler) override;
    void removeObserver(ObservationToken token) override;

private:
    // The main monitor's root origin and height: all a conversion needs.
    struct Anchor {
        double x = 0;
        double y = 0;
        double height = 0;
    };
    Anchor anchor();

    std::shared_ptr<X11Desktop> desktop_;
    // Read again after each screen change.
    std::optional<Anchor> anchor_;
    // _NET_WORKAREA as last read, four values a desktop: asked for on every placement and every sidebar
    // refresh, and changed only with a display change.
    std::optional<std::vector<std::uint32_t>> workAreas_;
    std::shared_ptr<bool> anchorIsStale_ = std::make_shared<bool>(false);
    ObservationToken changeObserver_ = 0;
};

}  // namespace vindrel::x11
