#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel {

// Whether a remembered process is the same run as an application read now. The pid decides first, then
// the bundle identifiers (which agree when either is empty or they differ only in letter case), then the
// launch dates (which agree when either is absent). Pure.
struct RegistryProcessIdentityPolicy {
    static bool matches(const ProcessInstanceID& instance, const ApplicationRecord& application);
    // With a process instance exactly its rule; without, pid and bundle identifier only.
    static bool matches(const WindowIdentity& identity, const ApplicationRecord& application);
    static bool matches(const ApplicationRecord& remembered, const ApplicationRecord& application);
    // Pid and bundle identifier; no dates.
    static bool matchesIdentity(std::int32_t expectedProcessIdentifier, std::string_view expectedBundleIdentifier,
                                const ApplicationRecord& application);

    static bool bundleIdentifiersAgree(std::string_view a, std::string_view b);
    static bool launchDatesAgree(const std::optional<Date>& a, const std::optional<Date>& b);
};

}  // namespace vindrel
