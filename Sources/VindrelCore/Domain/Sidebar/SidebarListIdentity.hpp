/*
 * Holds either a window identity or an application's bundle and process identifiers, built through
 * two static factories and compared by value. Equality needs the same alternative as well as equal
 * fields, so a window never equals an application, even when both belong to one process.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "VindrelCore/Domain/Models/WindowIdentity.hpp"

namespace vindrel {

// What keeps the sidebar's selection across list updates: a window, or a running application without windows.
struct SidebarListIdentity {
    struct Window {
        WindowIdentity identity;
        bool operator==(const Window&) const = default;
    };
    // Both fields take part in equality, so two running processes with the same bundle identifier
    // stay distinct.
    struct Application {
        std::string bundleIdentifier;
        std::int32_t processIdentifier = 0;
        bool operator==(const Application&) const = default;
    };

    std::variant<Window, Application> value;

    static SidebarListIdentity window(WindowIdentity identity) { return {Window{std::move(identity)}}; }
    static SidebarListIdentity application(std::string bundleIdentifier, std::int32_t processIdentifier) {
        return {Application{std::move(bundleIdentifier), processIdentifier}};
    }

    bool operator==(const SidebarListIdentity&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::SidebarListIdentity> {
    std::size_t operator()(const vindrel::SidebarListIdentity& identity) const noexcept;
};
