/*
 * Builds a window's native key and compares two sets of window facts. The key pairs the process
 * instance with the number, so the same number under another instance is a different key.
 */
#include "VindrelCore/Domain/Windowing/WindowRegistryWindowFacts.hpp"

#include <tuple>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

std::optional<NativeWindowKey> WindowRegistryWindowFacts::nativeKey() const {
    if (!nativeWindowNumber) return std::nullopt;
    return NativeWindowKey{processInstanceID, *nativeWindowNumber};
}

// The two texts stay out of the tie, whose == would tell apart differently encoded forms of the
// same text.
bool WindowRegistryWindowFacts::operator==(const WindowRegistryWindowFacts& other) const {
    return std::tie(nodeID, processInstanceID, nativeWindowNumber, frame, display, source, isMinimized, isHidden,
                    isOnScreen, spaceIDs, presentationState) ==
               std::tie(other.nodeID, other.processInstanceID, other.nativeWindowNumber, other.frame, other.display,
                        other.source, other.isMinimized, other.isHidden, other.isOnScreen, other.spaceIDs,
                        other.presentationState) &&
           text::canonicallyEqual(applicationName, other.applicationName) && text::canonicallyEqual(title, other.title);
}

}  // namespace vindrel
