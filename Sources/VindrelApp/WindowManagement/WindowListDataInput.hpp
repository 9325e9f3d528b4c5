#pragma once

#include "VindrelCore/Domain/Models/WindowIndexSnapshot.hpp"
#include "VindrelCore/Domain/Settings/AppSettings.hpp"

namespace vindrel {

// What a window list is built from: the settings in force and a registry snapshot whose windows have
// already lost the application's own windows (but for the allowed ones) and those the ignore rules drop.
struct WindowListDataInput {
    AppSettings settings;
    WindowIndexSnapshot snapshot;

    bool operator==(const WindowListDataInput&) const = default;
};

}  // namespace vindrel
