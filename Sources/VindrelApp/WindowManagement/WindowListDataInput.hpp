#pragma once

#include <cstdint>
#include <set>

#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"

namespace vindrel {

// What a window list is built from: the settings in force and a registry snapshot whose windows have
// already lost the application's own windows (but for the allowed ones) and those the ignore rules drop.
struct WindowListDataInput {
    AppSettings settings;
    WindowIndexSnapshot snapshot;
    // Processes that have windows, every one of which the rules left out. Their applications stay in the
    // snapshot, but a list that offers applications leaves these out too: choosing one would bring a hidden
    // window forward.
    std::set<std::int32_t> processesHiddenByRules;

    bool operator==(const WindowListDataInput&) const = default;
};

}  // namespace vindrel
