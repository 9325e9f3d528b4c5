#pragma once

#include <cstdint>

// The key codes the search field's rules name, in the core's key vocabulary (US layout positions).
namespace vindrel::search_field_key_codes {
inline constexpr std::int64_t a = 0;
inline constexpr std::int64_t f = 3;
inline constexpr std::int64_t v = 9;
inline constexpr std::int64_t l = 37;
inline constexpr std::int64_t deleteBackward = 51;
}  // namespace vindrel::search_field_key_codes
