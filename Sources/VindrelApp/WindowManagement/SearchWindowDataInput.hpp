#pragma once

#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"
#include "VindrelCore/Domain/Search/SearchMemory.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"

namespace vindrel {

// The switcher's list input: as a window list's, plus the learned choices that ranking needs.
struct SearchWindowDataInput {
    AppSettings settings;
    WindowIndexSnapshot snapshot;
    SearchMemory searchMemory;

    bool operator==(const SearchWindowDataInput&) const = default;
};

}  // namespace vindrel
