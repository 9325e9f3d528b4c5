#pragma once

#include <cstdint>

#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"

namespace vindrel {

// A window as the window server numbers it, qualified by its owning process instance.
struct NativeWindowKey {
    ProcessInstanceID processInstanceID;
    std::int64_t windowNumber = 0;

    bool operator==(const NativeWindowKey&) const = default;

    Json toJson(const JsonCoding& coding) const;
    static NativeWindowKey fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::NativeWindowKey> {
    std::size_t operator()(const vindrel::NativeWindowKey& key) const noexcept;
};
