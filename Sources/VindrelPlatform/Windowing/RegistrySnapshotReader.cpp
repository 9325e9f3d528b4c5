#include "VindrelPlatform/Windowing/RegistrySnapshotReader.hpp"

#include <cmath>
#include <optional>

namespace vindrel {
namespace {

// A number's whole part as a 64-bit integer, the way the system's number objects convert. Integers wrap
// like the system's conversions do; a fraction is cut off; a value no integer can hold (NaN, infinities,
// magnitudes beyond 64 bits) is not taken.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (!value.is_number_float()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number) || number <= -9.2e18 || number >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(number);
}

std::optional<std::int64_t> wholeNumber(const nlohmann::json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end()) return std::nullopt;
    return wholeNumber(*found);
}

}  // namespace

std::vector<std::int64_t> RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(WindowListInterface& windowList,
                                                                                   std::int32_t processIdentifier) {
    const auto windowInfo = windowList.copyWindowInfo(
        WindowListInterface::optionOnScreenOnly | WindowListInterface::optionExcludeDesktopElements, 0);
    if (!windowInfo) return {};
    return frontToBackOnScreenWindowNumbers(*windowInfo, processIdentifier);
}

std::vector<std::int64_t> RegistrySnapshotReader::frontToBackOnScreenWindowNumbers(const nlohmann::json& windowInfo,
                                                                                   std::int32_t processIdentifier) {
    if (!windowInfo.is_array()) return {};
    for (const auto& entry : windowInfo)
        if (!entry.is_object()) return {};
    std::vector<std::int64_t> numbers;
    for (const auto& entry : windowInfo) {
        const auto owner = wholeNumber(entry, "kCGWindowOwnerPID");
        // The owner is compared as the system's 32-bit process identifier.
        if (!owner || static_cast<std::int32_t>(static_cast<std::uint32_t>(*owner)) != processIdentifier) continue;
        const auto layer = wholeNumber(entry, "kCGWindowLayer");
        if (!layer || *layer != 0) continue;
        const auto number = wholeNumber(entry, "kCGWindowNumber");
        if (!number) continue;
        numbers.push_back(*number);
    }
    return numbers;
}

}  // namespace vindrel
