/*
 * Builds the window-server error values and renders them as text and as engine-unavailable
 * reasons. The constructor is private, so new errors come from the named factories, which fill the
 * payload their kind uses and leave the rest empty or 0. That keeps comparison by value
 * meaningful. description and reason each switch over the kind, so a new kind needs a case in
 * both.
 */
#include "VindrelPlatform/Windowing/WindowServerClientError.hpp"

namespace vindrel {

// The numbers are kept as signed 64-bit values, which hold both unsigned 32-bit window numbers and
// negative statuses unchanged.
WindowServerClientError::WindowServerClientError(Kind kind, std::vector<std::string> names, std::int64_t first,
                                                 std::int64_t second)
    : kind_(kind), names_(std::move(names)), first_(first), second_(second) {
    // Must run after the members are set, because description reads them. Storing the text lets
    // what() return a pointer that stays valid as long as the error does.
    text_ = description();
}

WindowServerClientError WindowServerClientError::missingSymbols(std::vector<std::string> names) {
    return {Kind::missingSymbols, std::move(names), 0, 0};
}
WindowServerClientError WindowServerClientError::notificationRegistrationFailed(std::uint32_t notification,
                                                                                std::int32_t status) {
    return {Kind::notificationRegistrationFailed, {}, notification, status};
}
WindowServerClientError WindowServerClientError::subscriptionFailed(std::int32_t status) {
    return {Kind::subscriptionFailed, {}, status, 0};
}
WindowServerClientError WindowServerClientError::conflictingWindowIdentity(std::uint32_t windowID) {
    return {Kind::conflictingWindowIdentity, {}, windowID, 0};
}
WindowServerClientError WindowServerClientError::unsupportedSystemVersion(int majorVersion) {
    return {Kind::unsupportedSystemVersion, {}, majorVersion, 0};
}
WindowServerClientError WindowServerClientError::connectionFailed() { return {Kind::connectionFailed, {}, 0, 0}; }
WindowServerClientError WindowServerClientError::inventoryFailed() { return {Kind::inventoryFailed, {}, 0, 0}; }
WindowServerClientError WindowServerClientError::queryFailed() { return {Kind::queryFailed, {}, 0, 0}; }
WindowServerClientError WindowServerClientError::inconsistentState() { return {Kind::inconsistentState, {}, 0, 0}; }

std::string WindowServerClientError::description() const {
    switch (kind_) {
        case Kind::missingSymbols: {
            // The names A and B give missingSymbols(["A", "B"]); an empty list gives
            // missingSymbols([]).
            std::string text = "missingSymbols([";
            for (std::size_t index = 0; index < names_.size(); ++index) {
                if (index > 0) text += ", ";
                text += "\"" + names_[index] + "\"";
            }
            return text + "])";
        }
        case Kind::notificationRegistrationFailed:
            return "notificationRegistrationFailed(" + std::to_string(first_) + ", " + std::to_string(second_) + ")";
        case Kind::subscriptionFailed:
            return "subscriptionFailed(" + std::to_string(first_) + ")";
        case Kind::conflictingWindowIdentity:
            return "conflictingWindowIdentity(" + std::to_string(first_) + ")";
        case Kind::unsupportedSystemVersion:
            return "unsupportedSystemVersion(" + std::to_string(first_) + ")";
        case Kind::connectionFailed:
            return "connectionFailed";
        case Kind::inventoryFailed:
            return "inventoryFailed";
        case Kind::queryFailed:
            return "queryFailed";
        case Kind::inconsistentState:
            return "inconsistentState";
    }
    // Reached only if kind_ holds a value outside the enumeration, since each kind returns above.
    return "unknown";
}

// Only the kind carries over. A caller that also needs the names or numbers must take description
// too, as the compatibility probe does for its failure detail.
WindowEngineUnavailableReason WindowServerClientError::reason() const {
    using R = WindowEngineUnavailableReason;
    switch (kind_) {
        case Kind::missingSymbols: return R::missingSymbols;
        case Kind::notificationRegistrationFailed: return R::notificationRegistrationFailed;
        case Kind::subscriptionFailed: return R::subscriptionFailed;
        case Kind::conflictingWindowIdentity: return R::conflictingWindowIdentity;
        case Kind::unsupportedSystemVersion: return R::unsupportedSystemVersion;
        case Kind::connectionFailed: return R::connectionFailed;
        case Kind::inventoryFailed: return R::inventoryFailed;
        case Kind::queryFailed: return R::queryFailed;
        case Kind::inconsistentState: return R::inconsistentState;
    }
    return R::inconsistentState;
}

}  // namespace vindrel
