/*
 * Chooses the applications and windows that window lists show. Application records are grouped by
 * pid and reduced to at most one current record per process. currentApplications returns those
 * records, while presented checks each window against the record of its pid. Both presentedWindows
 * overloads share that template, and the constness of the list they pass decides between copying
 * and moving.
 */
#include "VindrelCore/Domain/Windowing/WindowListProjection.hpp"

#include <map>
#include <optional>
#include <set>

#include "VindrelCore/Support/Text.hpp"

namespace vindrel::WindowListProjection {
namespace {

constexpr std::string_view systemEventsBundleIdentifier = "com.apple.systemevents";

bool isSystemEvents(const std::string& bundleIdentifier) {
    // ASCII case folding never changes the length, so only a text of equal size needs the
    // character loop; com.apple.SystemEvents matches here.
    if (bundleIdentifier.size() == systemEventsBundleIdentifier.size()) {
        bool equal = true;
        for (std::size_t i = 0; i < bundleIdentifier.size() && equal; ++i) {
            char c = bundleIdentifier[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            equal = c == systemEventsBundleIdentifier[i];
        }
        if (equal) return true;
    }
    // Non-ASCII text can only match through Unicode case mapping.
    for (const char c : bundleIdentifier)
        if (static_cast<unsigned char>(c) >= 0x80) return text::lowercased(bundleIdentifier) == systemEventsBundleIdentifier;
    return false;
}

Date launchOrDistantPast(const ApplicationRecord& record) { return record.launchDate.value_or(Date::distantPast()); }

// The records of one process, in input order.
std::optional<ApplicationRecord> currentApplication(const std::vector<const ApplicationRecord*>& records) {
    if (records.empty()) return std::nullopt;
    const ApplicationRecord* newest = records.front();
    // The strict comparison keeps the first of equally new records. A missing launch date counts
    // as the distant past, so a record with a later date beats it.
    for (const auto* record : records)
        if (launchOrDistantPast(*newest) < launchOrDistantPast(*record)) newest = record;
    // Two absent launch dates compare equal, so undated records of one pid are treated as the same
    // launch.
    std::vector<const ApplicationRecord*> candidates;
    for (const auto* record : records)
        if (record->launchDate == newest->launchDate) candidates.push_back(record);
    // Two applications claiming one launch of one pid: the record cannot be trusted.
    for (const auto* candidate : candidates)
        if (!text::canonicallyEqual(candidate->bundleIdentifier, newest->bundleIdentifier)) return std::nullopt;
    // Among records of the same launch a non-regular one wins, which makes includesApplication
    // reject the process and hides its windows.
    for (const auto* candidate : candidates)
        if (!candidate->isRegular) return *candidate;
    return *newest;
}

std::map<std::int32_t, ApplicationRecord> currentRecordsByProcess(const std::vector<ApplicationRecord>& applications) {
    // The groups point into the caller's vector, which has to outlive them; the returned map holds
    // its own records.
    std::map<std::int32_t, std::vector<const ApplicationRecord*>> groups;
    for (const auto& record : applications) groups[record.processIdentifier].push_back(&record);
    std::map<std::int32_t, ApplicationRecord> current;
    for (const auto& [pid, records] : groups)
        if (auto record = currentApplication(records)) current.emplace(pid, std::move(*record));
    return current;
}

}  // namespace

std::vector<ApplicationRecord> currentApplications(const std::vector<ApplicationRecord>& applications) {
    const auto current = currentRecordsByProcess(applications);
    std::vector<ApplicationRecord> result;
    std::set<std::int32_t> taken;
    for (const auto& record : applications) {
        const auto found = current.find(record.processIdentifier);
        // Compares whole records, so an older record with the same pid is skipped. Identical
        // duplicates all pass this test, and the taken set lets only the first through.
        if (found == current.end() || !(found->second == record)) continue;
        if (taken.insert(record.processIdentifier).second) result.push_back(record);
    }
    return result;
}

bool includesApplication(const ApplicationRecord& application) {
    return application.isRegular && !isSystemEvents(application.bundleIdentifier);
}

namespace {

// `Windows` is a const list (the kept windows are copied) or one the caller gave up (they are moved).
template <class Windows>
std::vector<WindowItem> presented(Windows& windows, const std::vector<ApplicationRecord>& applications) {
    const auto current = currentRecordsByProcess(applications);
    std::vector<WindowItem> result;
    result.reserve(windows.size());
    for (auto& window : windows) {
        if (isSystemEvents(window.identity.bundleIdentifier)) continue;
        // Without any records there is nothing to match a pid against, so the process checks are
        // skipped instead of dropping every window.
        if (applications.empty()) {
            result.push_back(std::move(window));
            continue;
        }
        const auto found = current.find(window.identity.processIdentifier);
        if (found == current.end()) continue;
        const ApplicationRecord& record = found->second;
        if (!text::canonicallyEqual(record.bundleIdentifier, window.identity.bundleIdentifier) ||
            !includesApplication(record))
            continue;
        // Only two known dates that differ reject the window; if either is missing, the matching
        // pid and bundle identifier are enough.
        const auto& instance = window.identity.processInstanceID;
        // A window of an earlier process that held the same pid.
        if (instance && instance->launchedAt && record.launchDate && !(*instance->launchedAt == *record.launchDate))
            continue;
        // On a const list std::move yields a const rvalue, which is copied. The move comes after
        // all checks because they read the window's identity.
        result.push_back(std::move(window));
    }
    return result;
}

}  // namespace

std::vector<WindowItem> presentedWindows(const std::vector<WindowItem>& windows,
                                         const std::vector<ApplicationRecord>& applications) {
    return presented(windows, applications);
}

std::vector<WindowItem> presentedWindows(std::vector<WindowItem>&& windows,
                                         const std::vector<ApplicationRecord>& applications) {
    // A named rvalue reference is an lvalue, so Windows is deduced as non-const and the kept
    // windows are moved out.
    return presented(windows, applications);
}

}  // namespace vindrel::WindowListProjection
