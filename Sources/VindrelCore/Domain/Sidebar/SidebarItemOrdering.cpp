#include "VindrelCore/Domain/Sidebar/SidebarItemOrdering.hpp"

#include <cstdint>
#include <limits>

#include "VindrelCore/Domain/Windowing/WindowItemOrdering.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel::SidebarItemOrdering {

bool applicationComesBefore(const ApplicationRecord& a, const ApplicationRecord& b) {
    if (const int byName = text::localizedCaseInsensitiveCompare(a.localizedName, b.localizedName); byName != 0)
        return byName < 0;
    if (const int byBundle = text::localizedCaseInsensitiveCompare(a.bundleIdentifier, b.bundleIdentifier);
        byBundle != 0)
        return byBundle < 0;
    return a.processIdentifier < b.processIdentifier;
}

bool windowComesBefore(const WindowItem& a, const WindowItem& b) {
    // Each key is compared by its substituted value, so an absent sequence and a 0 sequence (or an absent number and
    // the largest number) tie and fall through to the next key. That keeps the order a strict weak one, which the
    // sorts need, and agrees with comparing "absent differs from present" on every pair that rule orders.
    const std::uint64_t discoveryA = a.discoverySequence.value_or(0);
    const std::uint64_t discoveryB = b.discoverySequence.value_or(0);
    if (discoveryA != discoveryB) return discoveryA < discoveryB;

    constexpr std::int64_t unnumbered = std::numeric_limits<std::int64_t>::max();
    const std::int64_t numberA = a.identity.windowNumber.value_or(unnumbered);
    const std::int64_t numberB = b.identity.windowNumber.value_or(unnumbered);
    if (numberA != numberB) return numberA < numberB;

    const auto& nodeA = a.identity.nodeID;
    const auto& nodeB = b.identity.nodeID;
    if (nodeA != nodeB) {
        // An absent identifier counts as the empty text. The byte order of two identifiers equals the order of their
        // upper-case texts (hex digits sort like their values, hyphens sit at the same places), so no text is built.
        if (!nodeA) return true;
        if (!nodeB) return false;
        return nodeA->rawValue < nodeB->rawValue;
    }
    return WindowItemOrdering::stableTieBreak(a, b);
}

}  // namespace vindrel::SidebarItemOrdering
