/*
 * Turns a registry window into the item that lists show, and compares two registry windows in
 * full. The conversion copies stored facts and stamps and works out one value itself, whether the
 * window is on a current desktop, from the set of desktops the caller passes in. Equality adds the
 * reducer's times and sequences to the comparison of facts.
 */
#include "VindrelCore/Domain/Windowing/WindowRegistryWindow.hpp"

#include <tuple>

namespace vindrel {
namespace {

// Walks both sorted sets together, stepping past the smaller value each time, so one pass is
// enough. For {2, 5} and {3, 5} it skips 2, then 3, and returns true at 5; an empty set gives
// false.
bool sharesAnyElement(const std::set<std::uint64_t>& a, const std::set<std::uint64_t>& b) {
    auto left = a.begin();
    auto right = b.begin();
    while (left != a.end() && right != b.end()) {
        if (*left < *right) {
            ++left;
        } else if (*right < *left) {
            ++right;
        } else {
            return true;
        }
    }
    return false;
}

}  // namespace

WindowItem WindowRegistryWindow::item(const std::set<std::uint64_t>& currentSpaceIDs) const {
    WindowItem item;
    item.identity.nodeID = nodeID;
    item.identity.processInstanceID = processInstanceID;
    item.identity.bundleIdentifier = processInstanceID.bundleIdentifier;
    item.identity.processIdentifier = processInstanceID.processIdentifier;
    item.identity.windowNumber = nativeWindowNumber;
    item.identity.fallbackTitle = title;
    item.applicationName = applicationName;
    item.title = title;
    item.frame = frame;
    item.display = display;
    item.source = source;
    item.isMinimized = isMinimized;
    item.isHidden = isHidden;
    item.isOnScreen = isOnScreen;
    item.spaceIDs = spaceIDs;
    // Without desktops on either side, being on screen is the best evidence there is.
    item.isOnCurrentSpace = (spaceIDs.empty() || currentSpaceIDs.empty()) ? isOnScreen
                                                                           : sharesAnyElement(spaceIDs, currentSpaceIDs);
    item.presentationState = presentationState;
    item.lastSeenAt = lastSeenAt;
    item.lastFocusedAt = lastFocusedAt;
    item.focusSequence = focusSequence;
    item.discoverySequence = discoverySequence;
    return item;
}

// Two windows that would be listed alike still differ here when their titleRevision or
// metadataSequence differs.
bool WindowRegistryWindow::operator==(const WindowRegistryWindow& other) const {
    return WindowRegistryWindowFacts::operator==(other) &&
           std::tie(lastSeenAt, lastFocusedAt, focusSequence, discoverySequence, titleRevision, metadataSequence) ==
               std::tie(other.lastSeenAt, other.lastFocusedAt, other.focusSequence, other.discoverySequence,
                        other.titleRevision, other.metadataSequence);
}

}  // namespace vindrel
