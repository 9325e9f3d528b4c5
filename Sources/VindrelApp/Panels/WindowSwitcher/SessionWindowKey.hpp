#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"
#include "VindrelCore/Domain/Models/WindowIdentity.hpp"
#include "VindrelCore/Domain/Models/WindowNodeID.hpp"

namespace vindrel {

// How the switcher's results model recognises one window across the snapshots of a session: the most
// specific name the window's identity offers. Used by that model only. Texts compare by canonical
// equivalence, as the identity's own do.
struct SessionWindowKey {
    struct Node {
        WindowNodeID nodeID;
        bool operator==(const Node&) const = default;
    };
    struct Native {
        ProcessInstanceID processInstanceID;
        std::int64_t windowNumber = 0;
        bool operator==(const Native&) const = default;
    };
    struct Accessibility {
        std::string bundleIdentifier;
        std::int32_t processIdentifier = 0;
        std::uint64_t accessibilityElementToken = 0;
        bool operator==(const Accessibility& other) const;
    };
    struct Numbered {
        std::string bundleIdentifier;
        std::int32_t processIdentifier = 0;
        std::int64_t windowNumber = 0;
        bool operator==(const Numbered& other) const;
    };
    struct Titled {
        std::string bundleIdentifier;
        std::int32_t processIdentifier = 0;
        std::string fallbackTitle;
        bool operator==(const Titled& other) const;
    };
    using Value = std::variant<Node, Native, Accessibility, Numbered, Titled>;

    Value value;

    // The first rung that applies: node; process instance with window number; Accessibility element token;
    // window number; else the fallback title.
    static SessionWindowKey of(const WindowIdentity& identity);

    bool operator==(const SessionWindowKey&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::SessionWindowKey> {
    // The case first, then the payload in order.
    std::size_t operator()(const vindrel::SessionWindowKey& key) const noexcept;
};
