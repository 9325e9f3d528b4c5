#include "VindrelCore/Presentation/FloatingPanelPlacement.hpp"

#include <algorithm>

namespace vindrel::FloatingPanelPlacement {

namespace {

// Negative values and NaN count as 0.
double nonNegative(double value) { return value >= 0 ? value : 0; }

struct Span {
    double offset;
    double size;
};

// One dimension of the centred frame.
Span centeredSpan(double visible, double preferred, double minimum, double margin) {
    const double v = nonNegative(visible);
    const double m = nonNegative(margin);
    const double insideMargins = nonNegative(v - 2 * m);
    // A margin larger than the screen is ignored rather than giving an empty panel.
    const double room = insideMargins == 0 ? v : insideMargins;
    double size = std::min(nonNegative(preferred), room);
    size = std::max(size, nonNegative(minimum));  // the minimum wins over the margins
    size = std::min(v, size);                     // the screen wins over the minimum
    return {nonNegative((visible - size) / 2), size};
}

}  // namespace

WindowFrame centeredFrame(const WindowFrame& visibleFrame, double preferredWidth, double preferredHeight,
                          double minimumWidth, double minimumHeight, double margin) {
    const Span horizontal = centeredSpan(visibleFrame.width, preferredWidth, minimumWidth, margin);
    const Span vertical = centeredSpan(visibleFrame.height, preferredHeight, minimumHeight, margin);
    return {visibleFrame.x + horizontal.offset, visibleFrame.y + vertical.offset, horizontal.size, vertical.size};
}

WindowFrame edgeAnchoredFrame(const WindowFrame& visibleFrame, SidebarScreenEdge edge, double preferredWidth,
                              double minimumWidth, double maximumWidth, std::optional<double> preferredHeight,
                              double verticalMargin) {
    const double visibleWidth = nonNegative(visibleFrame.width);
    const double visibleHeight = nonNegative(visibleFrame.height);
    // Unlike the centred frame, the sidebar never waives its margin.
    const double heightRoom =
        verticalMargin >= 0 ? nonNegative(visibleHeight - 2 * verticalMargin) : visibleHeight;

    double width = std::max(nonNegative(minimumWidth), nonNegative(preferredWidth));
    width = std::min(nonNegative(maximumWidth), width);  // the maximum wins over the minimum
    width = std::min(visibleWidth, width);

    const double height = std::min(heightRoom, nonNegative(preferredHeight.value_or(visibleHeight)));

    const double x = edge == SidebarScreenEdge::left ? visibleFrame.x : visibleFrame.x + visibleWidth - width;
    const double y = visibleFrame.y + nonNegative((visibleHeight - height) / 2);
    return {x, y, width, height};
}

}  // namespace vindrel::FloatingPanelPlacement
