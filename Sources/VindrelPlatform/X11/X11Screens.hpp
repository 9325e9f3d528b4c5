#pragma once

#include <memory>
#include <optional>

#include "VindrelPlatform/System/Screens.hpp"
#include "VindrelPlatform/X11/X11Desktop.hpp"
#include "VindrelPlatform/X11/X11RawPointerReader.hpp"

namespace vindrel::x11 {

// Screens on an X server: its RandR monitors as the server states them when asked, the primary one (else the
// first) as the main screen, each visible frame the monitor less what lies outside the current desktop's
// _NET_WORKAREA. Monitor rectangles
// and the pointer are converted once from root pixels to screen space, so a pixel's containment in a monitor
// is the not-flipped rectangle test. The poll's reading of the pointer stands while the raw pointer readers have
// seen nothing since it, so an idle pointer costs the server nothing. Main thread.
class X11Screens final : public Screens {
public:
    // The activity, when given, is what the session's raw pointer readers have seen.
    explicit X11Screens(std::shared_ptr<X11Desktop> desktop, std::shared_ptr<const X11PointerActivity> activity = nullptr);
    ~X11Screens() override;
    X11Screens(const X11Screens&) = delete;
    X11Screens& operator=(const X11Screens&) = delete;

    std::vector<ScreenInfo> screens() override;
    // The monitors the table holds (kept by RandR's notices and each fresh read): no request.
    std::vector<ScreenInfo> knownScreens() override;
    ScreenPoint pointerLocation() override;
    // Buttons 1 to 3 (4 and 5 are the wheel).
    bool isAnyMouseButtonPressed() override;
    PointerState polledPointer() override;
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
    std::vector<ScreenInfo> screensOf(const std::vector<X11Monitor>& monitors, std::uint32_t currentDesktop);
    // One QueryPointer: the position in root pixels and the button mask; none when the server does not answer.
    struct Reading {
        std::int16_t rootX = 0;
        std::int16_t rootY = 0;
        std::uint16_t mask = 0;
        // The activity's count when it was asked; none when nothing listened, so the reading stands for nothing.
        std::optional<std::uint64_t> epoch;
    };
    std::optional<Reading> readPointer(std::optional<std::uint64_t> epoch);
    ScreenPoint location(const Reading& reading);

    std::shared_ptr<X11Desktop> desktop_;
    std::shared_ptr<const X11PointerActivity> activity_;
    std::optional<Reading> polled_;
    // Read again after each screen change.
    std::optional<Anchor> anchor_;
    // _NET_WORKAREA as last read, four values a desktop: asked for on every placement and every sidebar
    // refresh, and changed only with a display change.
    std::optional<std::vector<std::uint32_t>> workAreas_;
    std::shared_ptr<bool> anchorIsStale_ = std::make_shared<bool>(false);
    ObservationToken changeObserver_ = 0;
};

}  // namespace vindrel::x11
