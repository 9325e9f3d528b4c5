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
        const std::string& ruleTitle = window.title.empty() ? window.identity.fallbackTitle : window.title;
        if (excludingProcessIdentifiers.contains(window.identity.processIdentifier) &&
            !allowedWindowTitlesForExcludedProcesses.contains(ruleTitle))
            continue;
        if (ignoredBundleIdentifiers.contains(window.identity.bundleIdentifier)) continue;
        if (ignoredTitles.matches(ruleTitle)) continue;
        kept.push_back(window);
    }
    return kept;
}

WindowIndexSnapshot apply(const WindowIndexSnapshot& snapshot, const AppSettings& settings,
                          const std::set<std::int32_t>& excludingProcessIdentifiers,
                          const std::set<std::string>& allowedWindowTitlesForExcludedProcesses) {
    WindowIndexSnapshot filtered = snapshot;
    filtered.windows =
        filter(snapshot.windows, settings, excludingProcessIdentifiers, allowedWindowTitlesForExcludedProcesses);
    return filtered;
}

}  // namespace vindrel::RulesEngine
