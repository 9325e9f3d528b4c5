#include "VindrelCore/Domain/Sidebar/SidebarEdgeRevealTrigger.hpp"

#include <algorithm>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

SidebarEdgeRevealTrigger::SidebarEdgeRevealTrigger(int requiredConsecutiveEdgeTicks)
    : requiredConsecutiveEdgeTicks_(std::max(1, requiredConsecutiveEdgeTicks)) {}

bool SidebarEdgeRevealTrigger::update(bool isAtEdge, bool isMouseButtonPressed, bool isSuppressed) {
    if (isMouseButtonPressed) {
        // A drag onto the edge, or a click there, must not reveal when the button comes up.
        suppressCurrentContact();
        return false;
    }
    if (!isAtEdge) {
        requiresFreshEdgeEntry_ = false;
        consecutiveEdgeTicks_ = 0;
        hasRevealedDuringCurrentEdgeContact_ = false;
        return false;
    }
    if (isSuppressed) {
        suppressCurrentContact();
        return false;
    }
    if (requiresFreshEdgeEntry_) return false;
    // Capped at the requirement, so a pointer resting at the edge never overflows the count.
    if (consecutiveEdgeTicks_ < requiredConsecutiveEdgeTicks_) ++consecutiveEdgeTicks_;
    if (consecutiveEdgeTicks_ < requiredConsecutiveEdgeTicks_ || hasRevealedDuringCurrentEdgeContact_) return false;
    hasRevealedDuringCurrentEdgeContact_ = true;
    return true;
}

void SidebarEdgeRevealTrigger::suppressCurrentContact() {
    requiresFreshEdgeEntry_ = true;
    consecutiveEdgeTicks_ = 0;
}

}  // namespace vindrel

std::size_t std::hash<vindrel::SidebarEdgeRevealTrigger>::operator()(
    const vindrel::SidebarEdgeRevealTrigger& trigger) const noexcept {
    return vindrel::hashValues(trigger.consecutiveEdgeTicks(), trigger.hasRevealedDuringCurrentEdgeContact(),
                               trigger.requiredConsecutiveEdgeTicks(), trigger.requiresFreshEdgeEntry());
}
