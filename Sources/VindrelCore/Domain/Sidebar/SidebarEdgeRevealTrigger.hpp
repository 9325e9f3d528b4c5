#pragma once

#include <cstddef>
#include <functional>

namespace vindrel {

// Turns a run of pointer samples at the screen edge into at most one reveal per contact with the edge. A pressed
// mouse button or a suppressed sample spoils the rest of the contact: the pointer must leave the edge and come back.
class SidebarEdgeRevealTrigger {
public:
    // A requirement below 1 is stored as 1.
    explicit SidebarEdgeRevealTrigger(int requiredConsecutiveEdgeTicks);

    int consecutiveEdgeTicks() const { return consecutiveEdgeTicks_; }
    bool hasRevealedDuringCurrentEdgeContact() const { return hasRevealedDuringCurrentEdgeContact_; }
    int requiredConsecutiveEdgeTicks() const { return requiredConsecutiveEdgeTicks_; }
    bool requiresFreshEdgeEntry() const { return requiresFreshEdgeEntry_; }

    // One pointer sample; true when this sample reveals the sidebar.
    bool update(bool isAtEdge, bool isMouseButtonPressed, bool isSuppressed);
    void suppressCurrentContact();

    bool operator==(const SidebarEdgeRevealTrigger&) const = default;

private:
    int consecutiveEdgeTicks_ = 0;
    bool hasRevealedDuringCurrentEdgeContact_ = false;
    int requiredConsecutiveEdgeTicks_;
    bool requiresFreshEdgeEntry_ = false;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::SidebarEdgeRevealTrigger> {
    std::size_t operator()(const vindrel::SidebarEdgeRevealTrigger& trigger) const noexcept;
};
