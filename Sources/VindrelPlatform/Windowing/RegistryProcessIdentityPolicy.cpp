/*
 * Compares remembered processes with current application records through two tolerant field
 * checks, which the matches() overloads combine with a strict pid comparison.
 */
#include "VindrelPlatform/Windowing/RegistryProcessIdentityPolicy.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

// Not transitive: "a.b" agrees with "" and "" with "c.d", yet "a.b" and "c.d" disagree. Agreement
// therefore must not be used to group processes.
bool RegistryProcessIdentityPolicy::bundleIdentifiersAgree(std::string_view a, std::string_view b) {
    return a.empty() || b.empty() || text::caseInsensitivelyEqual(a, b);
}

bool RegistryProcessIdentityPolicy::launchDatesAgree(const std::optional<Date>& a, const std::optional<Date>& b) {
    // Two present dates must be exactly equal, with no tolerance, so both sides need the date from
    // a source of the same precision.
    return !a || !b || *a == *b;
}

bool RegistryProcessIdentityPolicy::matchesIdentity(std::int32_t expectedProcessIdentifier,
                                                    std::string_view expectedBundleIdentifier,
                                                    const ApplicationRecord& application) {
    return expectedProcessIdentifier == application.processIdentifier &&
           bundleIdentifiersAgree(expectedBundleIdentifier, application.bundleIdentifier);
}

bool RegistryProcessIdentityPolicy::matches(const ProcessInstanceID& instance, const ApplicationRecord& application) {
    return matchesIdentity(instance.processIdentifier, instance.bundleIdentifier, application) &&
           launchDatesAgree(instance.launchedAt, application.launchDate);
}

bool RegistryProcessIdentityPolicy::matches(const WindowIdentity& identity, const ApplicationRecord& application) {
    // The instance replaces the identity's own pid and bundle identifier, which are not read in
    // this case.
    if (identity.processInstanceID) return matches(*identity.processInstanceID, application);
    return matchesIdentity(identity.processIdentifier, identity.bundleIdentifier, application);
}

bool RegistryProcessIdentityPolicy::matches(const ApplicationRecord& remembered, const ApplicationRecord& application) {
    return matchesIdentity(remembered.processIdentifier, remembered.bundleIdentifier, application) &&
           launchDatesAgree(remembered.launchDate, application.launchDate);
}

}  // namespace vindrel
