/*
 * Compares, matches, stores and hashes window identities. Equality takes in every field, while
 * matchesSelection walks from the strongest shared key to the weakest and lets the first usable
 * one decide. Equality and the hash both treat the two strings by canonical equivalence, and they
 * must stay in step for hashed containers to work.
 */
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"

#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

// A title with a composed "é" equals one with "e" plus a combining accent, so plain string
// comparison would be too strict here.
bool WindowIdentity::operator==(const WindowIdentity& other) const {
    return nodeID == other.nodeID && processInstanceID == other.processInstanceID &&
           processIdentifier == other.processIdentifier && windowNumber == other.windowNumber &&
           accessibilityElementToken == other.accessibilityElementToken &&
           text::canonicallyEqual(bundleIdentifier, other.bundleIdentifier) &&
           text::canonicallyEqual(fallbackTitle, other.fallbackTitle);
}

bool WindowIdentity::matchesSelection(const WindowIdentity& other) const {
    if (*this == other) return true;
    // Two node IDs settle the matter even if all else agrees. Identities with nodes 1 and 2
    // differ, yet both can match a third that has no node but shares their process instance and
    // window number.
    if (nodeID && other.nodeID) return *nodeID == *other.nodeID;
    if (processInstanceID && other.processInstanceID && windowNumber && other.windowNumber)
        return *windowNumber == *other.windowNumber && *processInstanceID == *other.processInstanceID;
    // Without a stronger key the application must be known and the same.
    if (bundleIdentifier.empty()) return false;
    if (!text::canonicallyEqual(bundleIdentifier, other.bundleIdentifier)) return false;
    // A token held by one side only decides nothing, and the weaker keys below are tried.
    if (accessibilityElementToken && other.accessibilityElementToken)
        return *accessibilityElementToken == *other.accessibilityElementToken &&
               processIdentifier == other.processIdentifier;
    // A number on this side demands the same number on the other.
    if (windowNumber)
        return other.windowNumber && *windowNumber == *other.windowNumber && processIdentifier == other.processIdentifier;
    // Reached only without a number on this side; requiring none on the other keeps the result
    // equal in both directions.
    return processIdentifier == other.processIdentifier && !other.windowNumber &&
           text::canonicallyEqual(fallbackTitle, other.fallbackTitle);
}

Json WindowIdentity::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("nodeID", nodeID)
        .set("processInstanceID", processInstanceID)
        .set("bundleIdentifier", bundleIdentifier)
        .set("processIdentifier", processIdentifier)
        .set("windowNumber", windowNumber)
        .set("accessibilityElementToken", accessibilityElementToken)
        .set("fallbackTitle", fallbackTitle)
        .take();
}

WindowIdentity WindowIdentity::fromJson(const JsonDecoder& decoder) {
    WindowIdentity identity;
    identity.nodeID = decoder.optional<WindowNodeID>("nodeID");
    identity.processInstanceID = decoder.optional<ProcessInstanceID>("processInstanceID");
    identity.bundleIdentifier = decoder.required<std::string>("bundleIdentifier");
    identity.processIdentifier = decoder.required<std::int32_t>("processIdentifier");
    identity.windowNumber = decoder.optional<std::int64_t>("windowNumber");
    identity.accessibilityElementToken = decoder.optional<std::uint64_t>("accessibilityElementToken");
    identity.fallbackTitle = decoder.required<std::string>("fallbackTitle");
    return identity;
}

}  // namespace vindrel

// Strings go through canonicalHash because equal identities may hold different bytes.
std::size_t std::hash<vindrel::WindowIdentity>::operator()(const vindrel::WindowIdentity& identity) const noexcept {
    using vindrel::text::canonicalHash;
    return vindrel::hashValues(identity.nodeID, identity.processInstanceID, canonicalHash(identity.bundleIdentifier),
                               identity.processIdentifier, identity.windowNumber, identity.accessibilityElementToken,
                               canonicalHash(identity.fallbackTitle));
}
