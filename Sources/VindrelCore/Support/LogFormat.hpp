#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vindrel {

// One typed value of a log line. Text stays text: it is never read as a pattern.
class LogArgument {
public:
    using Value = std::variant<std::string_view, std::int64_t, std::uint64_t, double, bool>;

    LogArgument(std::string_view text) : value_(text) {}
    LogArgument(const std::string& text) : value_(std::string_view(text)) {}
    LogArgument(const char* text) : value_(std::string_view(text ? text : "")) {}
    LogArgument(bool flag) : value_(flag) {}
    LogArgument(double number) : value_(number) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool>)
    LogArgument(T number) : value_(static_cast<std::int64_t>(number)) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
    LogArgument(T number) : value_(static_cast<std::uint64_t>(number)) {}

    const Value& value() const { return value_; }

private:
    Value value_;
};

// Renders the product's log patterns: the pattern is literal text except for its conversions, each of
// which takes the next argument:
//   %{public}s, %s            text, unchanged
//   %{bool}d                  "true" or "false"
//   %d %i %u %ld %lu %lld %llu decimal integer (a Boolean as 1 or 0, a number as its whole part)
//   %f                        a number with six decimals
//   %%                        a percent sign
// Arguments of the wrong kind, missing arguments and unknown conversions render as "<?>" rather than fail:
// a log line is never worth a crash. Arguments are copied for the call only and never kept.
namespace LogFormat {
std::string render(std::string_view pattern, std::initializer_list<LogArgument> arguments);
}  // namespace LogFormat

}  // namespace vindrel
