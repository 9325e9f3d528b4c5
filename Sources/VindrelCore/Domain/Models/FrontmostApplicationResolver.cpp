/*
 * Chooses the application to target, passing over this process, and supplies a name for showing
 * it.
 */
#include "VindrelCore/Domain/Models/FrontmostApplicationResolver.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

std::string FrontmostApplicationInfo::displayName() const {
    std::string trimmed = text::trimmedWhitespaceAndNewlines(localizedName);
    return trimmed.empty() ? std::string("Current App") : trimmed;
}

bool FrontmostApplicationInfo::operator==(const FrontmostApplicationInfo& other) const {
    // Compares the raw name, not displayName(): an empty name and "Current App" display alike but
    // are not equal.
    return processIdentifier == other.processIdentifier && text::canonicallyEqual(localizedName, other.localizedName);
}

std::optional<FrontmostApplicationInfo> FrontmostApplicationResolver::currentApplication(
    const std::optional<FrontmostApplicationInfo>& current, const std::optional<FrontmostApplicationInfo>& fallback,
    std::int32_t ownProcessIdentifier) {
    if (current && current->processIdentifier != ownProcessIdentifier) return current;
    // A fallback that is this process is refused too, so the result can be absent even with both
    // candidates given.
    if (fallback && fallback->processIdentifier != ownProcessIdentifier) return fallback;
    return std::nullopt;
}

}  // namespace vindrel
