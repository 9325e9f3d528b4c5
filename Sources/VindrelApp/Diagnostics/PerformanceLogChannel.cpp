/*
 * Decides whether verbose performance lines are wanted and formats their numbers. A test override
 * takes precedence over the environment's answer, which is cached per channel.
 */
#include "VindrelApp/Diagnostics/PerformanceLogChannel.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vindrel {

PerformanceLogChannel::PerformanceLogChannel(std::string category) : logger_(std::move(category)) {}

bool PerformanceLogChannel::isVerboseValue(const char* value) { return value != nullptr && std::strcmp(value, "1") == 0; }

// The override is -1 for none, 0 for off and 1 for on. The environment is read at the first call
// that finds no override, and later changes to the variable go unnoticed.
bool PerformanceLogChannel::isVerbose() const {
    const int overridden = override_.load(std::memory_order_relaxed);
    if (overridden >= 0) return overridden == 1;
    std::call_once(once_, [this] { environmentVerbose_ = isVerboseValue(std::getenv(environmentVariable)); });
    return environmentVerbose_;
}

void PerformanceLogChannel::setVerboseForTesting(std::optional<bool> verbose) {
    override_.store(verbose ? (*verbose ? 1 : 0) : -1, std::memory_order_relaxed);
}

std::string PerformanceLogChannel::seconds(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Zero stays in fixed form and gives 0.0. The upper bound also keeps fixed output to 17
    // integer digits, well within the buffer, so the conversion result needs no error check.
    const double magnitude = std::fabs(value);
    // Very small and very large numbers take the exponent form, with a sign and at least two digits.
    if (magnitude != 0 && (magnitude < 1e-4 || magnitude > 0x1.0p54)) {
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
        const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
        const auto e = text.find('e');
        // For 5e-05 the exponent text is -05: the sign is split off, 05 keeps its two digits, and
        // the parts are joined again as 5e-05.
        std::string_view exponent = text.substr(e + 1);
        const char sign = exponent.front() == '-' ? '-' : '+';
        if (exponent.front() == '-' || exponent.front() == '+') exponent.remove_prefix(1);
        while (exponent.size() > 2 && exponent.front() == '0') exponent.remove_prefix(1);
        std::string formatted(text.substr(0, e));
        formatted += 'e';
        formatted += sign;
        if (exponent.size() < 2) formatted += '0';
        formatted += exponent;
        return formatted;
    }
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    // Whole numbers come out without a point, so 3 becomes 3.0.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace vindrel
