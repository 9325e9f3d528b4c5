/*
 * Converts the server's monitors and pointer position from root pixels to screen space, both
 * measured from one anchor: the main monitor's root origin and height. Fresh and remembered
 * monitor lists alike pass through screensOf, which sets that anchor, while pointer conversions
 * take it from there and cause a listing only when it is missing or stale. A display notice merely
 * raises a shared flag; the next listing then reads the work areas again and lowers it. The polled
 * pointer reading is kept and answers again for as long as the raw readers' count stands still.
 */
#include "VindrelPlatform/X11/X11Screens.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "VindrelPlatform/X11/X11InputSupport.hpp"

namespace vindrel::x11 {
namespace {

// The list must not be empty, since front() stands in when no monitor is marked primary. The
// result refers into the list itself, which screensOf relies on to recognise the main monitor by
// its address.
const X11Monitor& mainMonitor(const std::vector<X11Monitor>& monitors) {
    const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
    return primary != monitors.end() ? *primary : monitors.front();
}

WindowFrame rootFrame(const X11Monitor& monitor) {
    return WindowFrame{static_cast<double>(monitor.x), static_cast<double>(monitor.y), static_cast<double>(monitor.width),
                       static_cast<double>(monitor.height)};
}

// Rectangles that only touch do not overlap: spans 0 to 1920 and 1920 to 3840 give left and right
// both 1920, hence none.
std::optional<WindowFrame> intersection(const WindowFrame& a, const WindowFrame& b) {
    const double left = std::max(a.x, b.x);
    const double top = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) return std::nullopt;
    return WindowFrame{left, top, right - left, bottom - top};
}

bool anyButton(std::uint16_t mask) { return (mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0; }

}  // namespace

X11Screens::X11Screens(std::shared_ptr<X11Desktop> desktop, std::shared_ptr<const X11PointerActivity> activity)
    : desktop_(std::move(desktop)), activity_(std::move(activity)) {
    if (desktop_ && desktop_->isConnected()) {
        // The observer holds the flag weakly and nothing of this object, so a notice that arrives
        // after destruction finds no flag and does nothing.
        changeObserver_ = desktop_->addDisplayObserver([stale = std::weak_ptr<bool>(anchorIsStale_)] {
            if (const auto flag = stale.lock()) *flag = true;
        });
    }
}

X11Screens::~X11Screens() {
    if (changeObserver_ != 0) desktop_->removeObserver(changeObserver_);
}

X11Screens::Anchor X11Screens::anchor() {
    // Called for the anchor it leaves behind, not for its list. Without a connection it returns
    // before touching the anchor, so the last one still serves, or zeros if there was none.
    if (!anchor_ || *anchorIsStale_) (void)screens();
    return anchor_.value_or(Anchor{});
}

std::vector<ScreenInfo> X11Screens::screens() {
    if (!desktop_ || !desktop_->isConnected()) return {};
    const auto state = desktop_->state();
    // Read afresh: a monitor a client deletes comes with no notice, and a panel placed by the old list would
    // straddle the edge of the one that remains.
    return screensOf(desktop_->refreshMonitors(), state.currentDesktop);
}

std::vector<ScreenInfo> X11Screens::knownScreens() {
    if (!desktop_ || !desktop_->isConnected()) return {};
    auto state = desktop_->state();
    // Nothing read yet: the server answers.
    if (state.monitors.empty()) return screens();
    return screensOf(state.monitors, state.currentDesktop);
}

std::vector<ScreenInfo> X11Screens::screensOf(const std::vector<X11Monitor>& monitors, std::uint32_t currentDesktop) {
    std::vector<ScreenInfo> result;
    auto& connection = desktop_->connection();
    // A property that cannot be read is stored as an empty list, which counts as read: it is not
    // asked for again until a display notice raises the flag.
    if (!workAreas_ || *anchorIsStale_) {
        workAreas_ = connection.cardinals(connection.root(), connection.internAtom("_NET_WORKAREA"), XCB_ATOM_CARDINAL)
                         .value_or(std::vector<std::uint32_t>{});
    }
    *anchorIsStale_ = false;
    // Dropping the anchor makes the next conversion list the monitors again instead of using the
    // origin of a monitor that is gone.
    if (monitors.empty()) {
        anchor_.reset();
        return result;
    }
    const X11Monitor& main = mainMonitor(monitors);
    anchor_ = Anchor{static_cast<double>(main.x), static_cast<double>(main.y), static_cast<double>(main.height)};
    std::optional<WindowFrame> workArea;
    const auto desktop = currentDesktop;
    // Desktop 1 needs at least 8 values and its area starts at index 4. With a shorter property
    // there is no work area, and each visible frame is the whole monitor.
    if (const auto& areas = workAreas_; areas->size() >= 4 * (static_cast<std::size_t>(desktop) + 1)) {
        const std::size_t at = 4 * static_cast<std::size_t>(desktop);
        // Root coordinates are 16-bit signed on the wire; the property's values are unsigned words.
        workArea = WindowFrame{static_cast<double>(static_cast<std::int32_t>((*areas)[at])),
                               static_cast<double>(static_cast<std::int32_t>((*areas)[at + 1])),
                               static_cast<double>((*areas)[at + 2]), static_cast<double>((*areas)[at + 3])};
    }
    // The origin moves before the conversion: with the main monitor at root x 1920, a monitor at
    // root x 0 starts at -1920.
    const auto toScreen = [&](const WindowFrame& root) {
        return ScreenSpace::fromWindowSpace(WindowFrame{root.x - anchor_->x, root.y - anchor_->y, root.width, root.height},
                                            anchor_->height);
    };
    for (const auto& monitor : monitors) {
        const WindowFrame frame = rootFrame(monitor);
        const auto visible = workArea ? intersection(frame, *workArea) : std::nullopt;
        // A monitor that lies wholly outside the work area reports its full frame as visible,
        // never an empty one. Comparing addresses marks exactly one entry as main.
        result.push_back(ScreenInfo{displayIdentifier(monitor.name), toScreen(frame), toScreen(visible.value_or(frame)),
                                    &monitor == &main});
    }
    return result;
}

// The caller passes the count it read before asking; none marks a reading that must not be reused.
std::optional<X11Screens::Reading> X11Screens::readPointer(std::optional<std::uint64_t> epoch) {
    if (!desktop_ || !desktop_->isConnected()) return std::nullopt;
    auto& connection = desktop_->connection();
    auto pointer = reply(xcb_query_pointer_reply(connection.raw(), xcb_query_pointer(connection.raw(), connection.root()), nullptr));
    if (!pointer) return std::nullopt;
    return Reading{pointer->root_x, pointer->root_y, pointer->mask, epoch};
}

ScreenPoint X11Screens::location(const Reading& reading) {
    const Anchor main = anchor();
    return ScreenSpace::fromWindowSpace(reading.rootX - main.x, reading.rootY - main.y, main.height);
}

ScreenPoint X11Screens::pointerLocation() {
    const auto reading = readPointer(std::nullopt);
    return reading ? location(*reading) : ScreenPoint{};
}

bool X11Screens::isAnyMouseButtonPressed() {
    const auto reading = readPointer(std::nullopt);
    return reading && anyButton(reading->mask);
}

PointerState X11Screens::polledPointer() {
    // Read before asking: news that arrives while the answer is on its way makes the next poll ask again.
    const auto epoch = activity_ ? activity_->epoch() : std::nullopt;
    // Without a listening reader there is no count, so each poll asks the server. A failed request
    // leaves nothing stored, and the next poll tries again.
    if (!epoch || !polled_ || polled_->epoch != epoch) polled_ = readPointer(epoch);
    if (!polled_) return {};
    return {location(*polled_), anyButton(polled_->mask)};
}

// Zero means nothing was registered, and removeObserver ignores it.
ObservationToken X11Screens::addScreenChangeObserver(std::function<void()> handler) {
    if (!desktop_ || !desktop_->isConnected()) return 0;
    return desktop_->addDisplayObserver(std::move(handler));
}

void X11Screens::removeObserver(ObservationToken token) {
    if (desktop_ && token != 0) desktop_->removeObserver(token);
}

}  // namespace vindrel::x11
