#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VindrelPlatform/System/AXElement.hpp"
#include "VindrelPlatform/System/AXError.hpp"

namespace vindrel {

// A value of a type the platform logic does not read (a point, a range, a mixed array...), kept only so
// that a wrong-typed answer can be told apart from a missing one.
struct AXOpaqueValue {
    std::string typeName;
    bool operator==(const AXOpaqueValue&) const = default;
};

// One attribute value: a Boolean, a number that is not a Boolean, text, one element, a list of elements,
// or something else.
using AXValue = std::variant<bool, double, std::string, AXElement, std::vector<AXElement>, AXOpaqueValue>;

// The answer to one attribute read: the error code and, on success, the value when there is one
// (a read may succeed and hold nothing).
struct AXAttributeRead {
    AXError error = AXErrorCode::failure;
    std::optional<AXValue> value;

    bool operator==(const AXAttributeRead&) const = default;
};

}  // namespace vindrel
