#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "VindrelApp/WindowManagement/SearchWindowDataInput.hpp"
#include "VindrelApp/WindowManagement/WindowListDataInput.hpp"

namespace vindrel {

// Makes the inputs of the window lists: the registry's snapshot with this application's own windows
// removed (but for those whose title is allowed, such as the settings window) and the user's ignore
// rules applied. Every other field of the snapshot stays the registry's; the processes the rules left without
// a window are named beside it.
class WindowListDataProvider {
public:
    WindowListDataProvider(std::int32_t ownProcessIdentifier, std::set<std::string> allowedOwnWindowTitles);

    WindowListDataInput makeInput(const AppSettings& settings, const WindowIndexSnapshot& snapshot) const;
    SearchWindowDataInput makeSearchInput(const AppSettings& settings, const WindowIndexSnapshot& snapshot,
                                          const SearchMemory& searchMemory) const;

    std::int32_t ownProcessIdentifier() const { return ownProcessIdentifier_; }

private:
    WindowIndexSnapshot filtered(const AppSettings& settings, const WindowIndexSnapshot& snapshot) const;

    std::int32_t ownProcessIdentifier_;
    std::set<std::int32_t> excludedProcesses_;
    std::set<std::string> allowedOwnWindowTitles_;
};

}  // namespace vindrel
