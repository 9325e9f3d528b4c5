/*
 * Derives the data of the window lists from a registry snapshot without changing it. Both make
 * functions pass through filtered, so an ordinary list and a search see the same windows for the
 * same settings and snapshot. makeInput then compares the snapshot before and after filtering to
 * find the processes left without a window, while makeSearchInput adds the search memory instead.
 */
#include "VindrelApp/WindowManagement/WindowListDataProvider.hpp"

#include "VindrelCore/Domain/Settings/RulesEngine.hpp"

namespace vindrel {

WindowListDataProvider::WindowListDataProvider(std::int32_t ownProcessIdentifier,
                                               std::set<std::string> allowedOwnWindowTitles)
    : ownProcessIdentifier_(ownProcessIdentifier),
      excludedProcesses_{ownProcessIdentifier},
      allowedOwnWindowTitles_(std::move(allowedOwnWindowTitles)) {}

WindowIndexSnapshot WindowListDataProvider::filtered(const AppSettings& settings,
                                                     const WindowIndexSnapshot& snapshot) const {
    return RulesEngine::apply(snapshot, settings, excludedProcesses_, allowedOwnWindowTitles_);
}

WindowListDataInput WindowListDataProvider::makeInput(const AppSettings& settings,
                                                      const WindowIndexSnapshot& snapshot) const {
    WindowListDataInput input{settings, filtered(settings, snapshot), {}};
    // Collects the processes of the unfiltered windows, then erases those that still own a window.
    // With windows of processes 10, 10 and 20, of which one window of 10 is kept, the set goes
    // from {10, 20} to {20}. A process that had no window to begin with never enters it.
    for (const WindowItem& window : snapshot.windows) input.processesHiddenByRules.insert(window.identity.processIdentifier);
    for (const WindowItem& window : input.snapshot.windows)
        input.processesHiddenByRules.erase(window.identity.processIdentifier);
    return input;
}

SearchWindowDataInput WindowListDataProvider::makeSearchInput(const AppSettings& settings,
                                                              const WindowIndexSnapshot& snapshot,
                                                              const SearchMemory& searchMemory) const {
    return {settings, filtered(settings, snapshot), searchMemory};
}

}  // namespace vindrel
