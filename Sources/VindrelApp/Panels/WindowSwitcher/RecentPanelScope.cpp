/*
 * Builds, compares and re-targets the value naming a panel's windows. Each factory wraps one
 * alternative of the variant, and the display functions visit whichever one is held, so a new
 * alternative must also have a displayID member or they won't compile.
 */
#include "VindrelApp/Panels/WindowSwitcher/RecentPanelScope.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

bool RecentPanelScope::FrontmostApplication::operator==(const FrontmostApplication& other) const {
    // The process and display are compared first, so the text comparison runs only when both
    // match.
    return processIdentifier == other.processIdentifier && displayID == other.displayID &&
           text::canonicallyEqual(applicationName, other.applicationName);
}

RecentPanelScope RecentPanelScope::allWindows(std::optional<std::uint32_t> displayID) {
    return {AllWindows{displayID}};
}

RecentPanelScope RecentPanelScope::frontmostApplication(std::int32_t processIdentifier, std::string applicationName,
                                                        std::optional<std::uint32_t> displayID) {
    return {FrontmostApplication{processIdentifier, std::move(applicationName), displayID}};
}

RecentPanelScope RecentPanelScope::currentApplicationUnavailable(std::optional<std::uint32_t> displayID) {
    return {CurrentApplicationUnavailable{displayID}};
}

std::optional<std::uint32_t> RecentPanelScope::displayID() const {
    return std::visit([](const auto& scope) { return scope.displayID; }, value);
}

RecentPanelScope RecentPanelScope::withDisplayID(std::optional<std::uint32_t> displayID) const {
    RecentPanelScope copy = *this;
    // Only the copy is changed; passing no display clears the one it had.
    std::visit([&](auto& scope) { scope.displayID = displayID; }, copy.value);
    return copy;
}

}  // namespace vindrel
