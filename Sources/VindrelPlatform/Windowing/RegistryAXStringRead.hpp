#pragma once

#include <string>
#include <variant>

#include "VindrelPlatform/System/AXError.hpp"

namespace vindrel {

// The answer to one text attribute read: the text; a failure with its code (also when the read held
// something other than text, or was not made because the work was cancelled: then -25200); or nothing,
// when the application has no value or does not support the attribute.
struct RegistryAXStringRead {
    struct Value {
        std::string text;
        bool operator==(const Value&) const = default;
    };
    struct Failed {
        AXError error = AXErrorCode::failure;
        bool operator==(const Failed&) const = default;
    };
    struct Absent {
        bool operator==(const Absent&) const = default;
    };

    std::variant<Value, Failed, Absent> value;

    static RegistryAXStringRead text(std::string text) { return {Value{std::move(text)}}; }
    static RegistryAXStringRead failed(AXError error) { return {Failed{error}}; }
    static RegistryAXStringRead absent() { return {Absent{}}; }

    bool isFailed() const { return std::holds_alternative<Failed>(value); }
    // What consumers read: the text, or "" for an absent attribute; nothing for a failed read.
    const std::string* textOrEmpty() const {
        static const std::string empty;
        if (const auto* read = std::get_if<Value>(&value)) return &read->text;
        if (std::holds_alternative<Absent>(value)) return &empty;
        return nullptr;
    }

    bool operator==(const RegistryAXStringRead&) const = default;
};

}  // namespace vindrel
