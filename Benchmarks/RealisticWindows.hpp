#pragma once

#include <string>
#include <vector>

#include "VindrelApp/WindowManagement/SearchWindowDataInput.hpp"
#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"
#include "VindrelCore/Domain/Models/WindowItem.hpp"
#include "VindrelCore/Domain/Search/SearchPhoneticIndex.hpp"
#include "VindrelCore/Support/Date.hpp"

namespace vindrel::benchmarks {

// The present moment of every realistic window list.
Date realisticNow();

// A desktop's worth of windows: browsers, editors, terminals, chat and documents, a few with Han titles.
// The salt makes every title new, for runs that must not find warm caches.
std::vector<WindowItem> realisticWindows(int count, const std::string& salt = "");

// The same windows as the registry publishes them: each with its node, process instance and focus
// history (most windows focused at some time), with one regular application record per process.
struct RegistryWindows {
    std::vector<ApplicationRecord> applications;
    std::vector<WindowItem> windows;
};
RegistryWindows realisticRegistryWindows(int count);

// The switcher's input over those windows, ready and trusted, every desktop listed, no search memory.
SearchWindowDataInput switcherInputFor(const RegistryWindows& registry);

// The romanised aliases of every application name and title, as the switcher keeps them.
SearchPhoneticIndex phoneticIndexFor(const std::vector<WindowItem>& items);

}  // namespace vindrel::benchmarks
