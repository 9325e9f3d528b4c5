/*
 * Reduces a window's identity to one of five kinds of key and gives the key the equality and hash
 * that unordered containers need. The kind is the active alternative of a variant, so keys of
 * different kinds are never equal, even if they came from the same window. Equality and hashing
 * have to change together: texts compared by canonical equivalence are also hashed canonically,
 * otherwise equal keys could land in different buckets.
 */
#include "VindrelApp/Panels/WindowSwitcher/SessionWindowKey.hpp"

#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

bool SessionWindowKey::Accessibility::operator==(const Accessibility& other) const {
    // The integers are compared first, so the costlier text comparison runs only when they agree.
    return processIdentifier == other.processIdentifier && accessibilityElementToken == other.accessibilityElementToken &&
           text::canonicallyEqual(bundleIdentifier, other.bundleIdentifier);
}

bool SessionWindowKey::Numbered::operator==(const Numbered& other) const {
    return processIdentifier == other.processIdentifier && windowNumber == other.windowNumber &&
           text::canonicallyEqual(bundleIdentifier, other.bundleIdentifier);
}

bool SessionWindowKey::Titled::operator==(const Titled& other) const {
    return processIdentifier == other.processIdentifier &&
           text::canonicallyEqual(bundleIdentifier, other.bundleIdentifier) &&
           text::canonicallyEqual(fallbackTitle, other.fallbackTitle);
}

SessionWindowKey SessionWindowKey::of(const WindowIdentity& identity) {
    if (identity.nodeID) return {Node{*identity.nodeID}};
    // Both parts are required. An identity with a window number but no process instance goes on to
    // the element token, and failing that to Numbered.
    if (identity.processInstanceID && identity.windowNumber)
        return {Native{*identity.processInstanceID, *identity.windowNumber}};
    if (identity.accessibilityElementToken)
        return {Accessibility{identity.bundleIdentifier, identity.processIdentifier,
                              *identity.accessibilityElementToken}};
    if (identity.windowNumber)
        return {Numbered{identity.bundleIdentifier, identity.processIdentifier, *identity.windowNumber}};
    // With only a title left, two windows of one process with equivalent titles get equal keys,
    // and a changed title gives a different key.
    return {Titled{identity.bundleIdentifier, identity.processIdentifier, identity.fallbackTitle}};
}

}  // namespace vindrel

std::size_t std::hash<vindrel::SessionWindowKey>::operator()(const vindrel::SessionWindowKey& key) const noexcept {
    using K = vindrel::SessionWindowKey;
    using vindrel::text::canonicalHash;
    // Mixing in the kind separates payloads that look alike: token 7 and window number 7 of the
    // same process are hashed with index 2 and index 3.
    const std::size_t index = key.value.index();
    return std::visit(
        [&](const auto& payload) -> std::size_t {
            using T = std::decay_t<decltype(payload)>;
            // The last branch takes whatever is not named before it, at present Titled, so a new
            // alternative needs a branch of its own.
            if constexpr (std::is_same_v<T, K::Node>) return vindrel::hashValues(index, payload.nodeID);
            else if constexpr (std::is_same_v<T, K::Native>)
                return vindrel::hashValues(index, payload.processInstanceID, payload.windowNumber);
            else if constexpr (std::is_same_v<T, K::Accessibility>)
                return vindrel::hashValues(index, canonicalHash(payload.bundleIdentifier), payload.processIdentifier,
                                           payload.accessibilityElementToken);
            else if constexpr (std::is_same_v<T, K::Numbered>)
                return vindrel::hashValues(index, canonicalHash(payload.bundleIdentifier), payload.processIdentifier,
                                           payload.windowNumber);
            else
                return vindrel::hashValues(index, canonicalHash(payload.bundleIdentifier), payload.processIdentifier,
                                           canonicalHash(payload.fallbackTitle));
        },
        key.value);
}
