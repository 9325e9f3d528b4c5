#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"

namespace vindrel {

// The name of one window across layers.
struct WindowIdentity {
    std::optional<WindowNodeID> nodeID;
    std::optional<ProcessInstanceID> processInstanceID;
    std::string bundleIdentifier;
    std::int32_t processIdentifier = 0;
    std::optional<std::int64_t> windowNumber;
    std::optional<std::uint64_t> accessibilityElementToken;
    std::string fallbackTitle;

    bool operator==(const WindowIdentity& other) const;

    // The looser rule by which a window chosen earlier is found again in a fresh list.
    // Symmetric but not transitive; it never replaces equality.
    bool matchesSelection(const WindowIdentity& other) const;

    Json toJson(const JsonCoding& coding) const;
    static WindowIdentity fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::WindowIdentity> {
    std::size_t operator()(const vindrel::WindowIdentity& identity) const noexcept;
};
