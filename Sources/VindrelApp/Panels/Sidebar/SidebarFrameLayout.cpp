/*
 * Computes the sidebar's frame from a screen, an edge, a mode and the rows, keeping no state
 * between calls. The caller picks a screen with screen, may parse a width with widthOverride, and
 * passes both results to frame. That function sets width bounds by mode, derives the height from
 * contentHeight, leaves the anchoring to FloatingPanelPlacement and rounds the answer outward with
 * integral.
 */
#include "VindrelApp/Panels/Sidebar/SidebarFrameLayout.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <variant>

#include "VindrelCore/Presentation/FloatingPanelPlacement.hpp"

namespace vindrel::SidebarFrameLayout {

namespace {

constexpr double headerRowHeight = 22;
constexpr double itemRowHeight = 28;
constexpr double emptyExpandedHeight = 150;
constexpr double emptyIconStripHeight = 36;
constexpr double contentPadding = 16;
constexpr double minimumExpandedHeight = 44;
constexpr double minimumIconStripHeight = 36;
constexpr double screenHeightAllowance = 24;
constexpr double verticalMargin = 12;
constexpr double preferredWidthFraction = 0.14;

}  // namespace

std::optional<double> widthOverride(std::optional<std::string_view> value) {
    if (!value || value->empty()) return std::nullopt;
    std::string_view text = *value;
    // A leading plus is a number's own sign; from_chars alone would refuse it.
    if (text.front() == '+') {
        text.remove_prefix(1);
        // Once the plus is gone, from_chars would accept the rest of "+-5" as -5, so a second sign
        // is refused here.
        if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // The end check rejects trailing text: "200px" parses as 200 but stops before the p.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(parsed)) return std::nullopt;
    // A finite number outside the range is clamped, not ignored: "300" gives 220 and "-5" gives
    // 180.
    return std::min(maximumExpandedWidth, std::max(minimumExpandedWidth, parsed));
}

double contentHeight(const std::vector<SidebarListRow>& rows, bool iconStrip) {
    if (rows.empty()) return iconStrip ? emptyIconStripHeight : emptyExpandedHeight;
    double height = 0;
    // One header and three windows need 22 + 3 * 28 = 106.
    for (const SidebarListRow& row : rows)
        height += std::holds_alternative<SidebarListRow::Header>(row.value) ? headerRowHeight : itemRowHeight;
    return height;
}

std::optional<ScreenInfo> screen(const std::vector<ScreenInfo>& screens, std::optional<std::uint32_t> targetDisplayID,
                                 ScreenPoint pointer) {
    // A target display that is no longer in the list falls through to the pointer's screen.
    if (targetDisplayID)
        for (const ScreenInfo& candidate : screens)
            if (candidate.id == targetDisplayID) return candidate;
    for (const ScreenInfo& candidate : screens)
        if (ScreenSpace::contains(candidate.frame, pointer)) return candidate;
    for (const ScreenInfo& candidate : screens)
        if (candidate.isMain) return candidate;
    return std::nullopt;
}

WindowFrame frame(const WindowFrame& visibleFrame, SidebarScreenEdge edge, SidebarPresentationStateMachine::Mode mode,
                  std::optional<double> widthOverride, const std::vector<SidebarListRow>& rows) {
    const bool iconStrip = mode == SidebarPresentationStateMachine::Mode::icons;
    double preferredWidth = 0;
    double minimumWidth = 0;
    double maximumWidth = 0;
    if (iconStrip) {
        // Equal preferred, minimum and maximum leave no room for the width to vary; the strip
        // ignores any override.
        preferredWidth = minimumWidth = maximumWidth = iconStripWidth;
    } else if (widthOverride) {
        preferredWidth = minimumWidth = maximumWidth = *widthOverride;
    } else {
        // A visible width of 1440 prefers 201.6, while 1920 prefers 268.8, above the maximum of
        // 220 passed along with it.
        preferredWidth = preferredWidthFraction * visibleFrame.width;
        minimumWidth = minimumExpandedWidth;
        maximumWidth = maximumExpandedWidth;
    }
    // The floor of 0 keeps the limit from going negative on a visible frame lower than 24.
    const double heightLimit = std::max(visibleFrame.height - screenHeightAllowance, 0.0);
    const double minimumHeight = iconStrip ? minimumIconStripHeight : minimumExpandedHeight;
    // Rows needing 106 want 122 with padding; an empty icon strip wants 36 + 16 = 52.
    const double wantedHeight = std::max(minimumHeight, contentHeight(rows, iconStrip) + contentPadding);
    // The screen limit is applied last, so it wins even over the minimum height.
    const double height = std::min(heightLimit, wantedHeight);
    return integral(FloatingPanelPlacement::edgeAnchoredFrame(visibleFrame, edge, preferredWidth, minimumWidth,
                                                              maximumWidth, height, verticalMargin));
}

WindowFrame integral(const WindowFrame& frame) {
    const double minX = std::floor(frame.x);
    const double minY = std::floor(frame.y);
    const double maxX = std::ceil(frame.x + frame.width);
    const double maxY = std::ceil(frame.y + frame.height);
    // The size comes from the rounded edges, not from rounding the width: x 10.5 and width 20.2
    // span 10 to 31, so the width is 21.
    return {minX, minY, maxX - minX, maxY - minY};
}

}  // namespace vindrel::SidebarFrameLayout
