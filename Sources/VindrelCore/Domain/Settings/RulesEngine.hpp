#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"

// The ignore rules of the window lists: the user's ignored applications and title patterns, and the
// caller's own processes, whose windows stay only when their title is allowed.
namespace vindrel::RulesEngine {

// The windows that pass, unchanged and in their order.
std::vector<WindowItem> filter(const std::vector<WindowItem>& windows, const AppSettings& settings,
                               const std::set<std::int32_t>& excludingProcessIdentifiers = {},
                               const std::set<std::string>& allowedWindowTitlesForExcludedProcesses = {});

// A copy of the snapshot with only its windows filtered; applications and every other field stay.
WindowIndexSnapshot apply(const WindowIndexSnapshot& snapshot, const AppSettings& settings,
                          const std::set<std::int32_t>& excludingProcessIdentifiers = {},
                          const std::set<std::string>& allowedWindowTitlesForExcludedProcesses = {});

}  // namespace vindrel::RulesEngine
