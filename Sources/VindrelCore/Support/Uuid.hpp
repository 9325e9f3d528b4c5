#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vindrel {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A random version-4 identifier.
    static Uuid random();
    // A fixed identifier whose last eight bytes hold the number, for deterministic tests.
    static Uuid fromInteger(std::uint64_t value);
    // Upper-case 8-4-4-4-12 text.
    std::string uuidString() const;
    // Either letter case is accepted; anything else fails.
    static std::optional<Uuid> parse(std::string_view text);

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};

// The source of new identifiers; tests replace it for deterministic ids.
using UuidGenerator = std::function<Uuid()>;
UuidGenerator randomUuidGenerator();
// Hands out fromInteger(start), fromInteger(start + 1), ...
UuidGenerator sequentialUuidGenerator(std::uint64_t start = 1);

}  // namespace vindrel

template <>
struct std::hash<vindrel::Uuid> {
    std::size_t operator()(const vindrel::Uuid& uuid) const noexcept;
};
