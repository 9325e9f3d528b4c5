/*
 * Drops the windows the user's settings or the caller rule out and keeps the rest in order. Each
 * window gets one rule title, then passes three tests in turn: excluded process, ignored bundle
 * identifier, ignored title pattern. The first test that hits drops it. apply runs the same filter
 * on the windows of a snapshot.
 */
#include "VindrelCore/Domain/Settings/RulesEngine.hpp"

#include "VindrelCore/Domain/Settings/IgnoredTitlePatterns.hpp"

namespace vindrel::RulesEngine {

std::vector<WindowItem> filter(const std::vector<WindowItem>& windows, const AppSettings& settings,
                               const std::set<std::int32_t>& excludingProcessIdentifiers,
                               const std::set<std::string>& allowedWindowTitlesForExcludedProcesses) {
    const std::set<std::string> ignoredBundleIdentifiers(settings.ignoredBundleIdentifiers.begin(),
                                                         settings.ignoredBundleIdentifiers.end());
    // Folded once per pass: the folding cannot change between the windows of one pass.
    const IgnoredTitlePatterns ignoredTitles(settings.ignoredWindowTitlePatterns);
    std::vector<WindowItem> kept;
    kept.reserve(windows.size());
    for (const auto& window : windows) {
        // The exception list and the patterns must both see this title, so an untitled window is
        // judged by its fallback title in both.
        const std::string& ruleTitle = window.title.empty() ? window.identity.fallbackTitle : window.title;
        // An allowed title lifts only the process exclusion; such a window can still be dropped by
        // the two tests below.
        if (excludingProcessIdentifiers.contains(window.identity.processIdentifier) &&
            !allowedWindowTitlesForExcludedProcesses.contains(ruleTitle))
            continue;
        if (ignoredBundleIdentifiers.contains(window.identity.bundleIdentifier)) continue;
        if (ignoredTitles.matches(ruleTitle)) continue;
        kept.push_back(window);
    }
    return kept;
}

// An application stays listed even when all its windows are dropped, since only the window list is
// filtered.
WindowIndexSnapshot apply(const WindowIndexSnapshot& snapshot, const AppSettings& settings,
                          const std::set<std::int32_t>& excludingProcessIdentifiers,
                          const std::set<std::string>& allowedWindowTitlesForExcludedProcesses) {
    // Field by field, so the windows are copied once (a field added later without a value here does not compile).
    return WindowIndexSnapshot{
        snapshot.generatedAt,
        snapshot.accessibilityTrusted,
        snapshot.windowEngineStatus,
        snapshot.displays,
        snapshot.currentSpaceIDs,
        snapshot.spaces,
        snapshot.applications,
        filter(snapshot.windows, settings, excludingProcessIdentifiers, allowedWindowTitlesForExcludedProcesses),
    };
}

}  // namespace vindrel::RulesEngine
