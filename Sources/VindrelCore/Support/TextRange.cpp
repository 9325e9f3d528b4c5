/*
 * Intersects text ranges and reads them back from their two-number JSON form.
 */
#include "VindrelCore/Support/TextRange.hpp"

#include <algorithm>

namespace vindrel {

std::optional<TextRange> TextRange::intersection(const TextRange& other) const {
    const std::int64_t start = std::max(location, other.location);
    const std::int64_t finish = std::min(end(), other.end());
    // Ranges that only touch give an empty range rather than none: [0, 3] and [3, 2] yield [3, 0].
    if (finish < start) return std::nullopt;
    return TextRange{start, finish - start};
}

TextRange JsonCodec<TextRange>::decode(const JsonDecoder& decoder) {
    if (!decoder.value().is_array() || decoder.value().size() != 2) decoder.fail("expected [location, length]");
    return TextRange{decoder.element(0).as<std::int64_t>(), decoder.element(1).as<std::int64_t>()};
}

}  // namespace vindrel
