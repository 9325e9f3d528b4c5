/*
 * Turns a log pattern and its typed arguments into one line of text. The renderer scans the
 * pattern once, copies ordinary characters and hands each recognised conversion the next argument
 * through a table of append functions. These check the argument's real type instead of trusting
 * the pattern, and write a marker when the two do not fit, so a mismatch shows in the line and the
 * rest still renders.
 */
#include "VindrelCore/Support/LogFormat.hpp"

#include <cmath>
#include <cstdio>

namespace vindrel::LogFormat {
namespace {

constexpr std::string_view unrenderable = "<?>";

// Walks the arguments in order. Once they run out, take gives null on every further call, which
// the append functions render as the marker.
struct Cursor {
    const LogArgument* next;
    const LogArgument* end;
    const LogArgument* take() { return next == end ? nullptr : next++; }
};

void appendText(std::string& out, const LogArgument* argument) {
    if (argument == nullptr) {
        out += unrenderable;
        return;
    }
    if (const auto* text = std::get_if<std::string_view>(&argument->value())) {
        out += *text;
        return;
    }
    out += unrenderable;
}

// Accepts integers as well as Booleans, any non-zero number being true. Text and doubles give the
// marker.
void appendBool(std::string& out, const LogArgument* argument) {
    if (argument != nullptr) {
        if (const auto* flag = std::get_if<bool>(&argument->value())) {
            out += *flag ? "true" : "false";
            return;
        }
        if (const auto* number = std::get_if<std::int64_t>(&argument->value())) {
            out += *number != 0 ? "true" : "false";
            return;
        }
        if (const auto* number = std::get_if<std::uint64_t>(&argument->value())) {
            out += *number != 0 ? "true" : "false";
            return;
        }
    }
    out += unrenderable;
}

void appendInteger(std::string& out, const LogArgument* argument) {
    if (argument == nullptr) {
        out += unrenderable;
        return;
    }
    const auto& value = argument->value();
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        out += std::to_string(*number);
    } else if (const auto* unsignedNumber = std::get_if<std::uint64_t>(&value)) {
        out += std::to_string(*unsignedNumber);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        out += *flag ? "1" : "0";
    } else if (const auto* real = std::get_if<double>(&value)) {
        // Whole part only, and only when it fits; otherwise the value is not an integer to speak of.
        if (std::isfinite(*real) && std::fabs(*real) < 9.0e18) {
            out += std::to_string(static_cast<std::int64_t>(*real));
        } else {
            out += unrenderable;
        }
    } else {
        out += unrenderable;
    }
}

// Integers are widened to double, so those beyond 2^53 may lose their last digits. Booleans and
// text give the marker.
void appendReal(std::string& out, const LogArgument* argument) {
    if (argument == nullptr) {
        out += unrenderable;
        return;
    }
    double number = 0;
    const auto& value = argument->value();
    if (const auto* real = std::get_if<double>(&value)) {
        number = *real;
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        number = static_cast<double>(*integer);
    } else if (const auto* unsignedInteger = std::get_if<std::uint64_t>(&value)) {
        number = static_cast<double>(*unsignedInteger);
    } else {
        out += unrenderable;
        return;
    }
    // Large enough for every double in fixed notation (up to 309 digits before the point).
    char buffer[400];
    // The longest result has a sign, 309 digits, the point and six decimals, 317 characters in
    // all. Infinities and NaN come out as the words the C library prints for them.
    const int length = std::snprintf(buffer, sizeof buffer, "%f", number);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        out.append(buffer, static_cast<std::size_t>(length));
    } else {
        out += unrenderable;
    }
}

// substr shortens the length to what is left, so a text shorter than the prefix compares unequal
// instead of reading past the end.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// For example, "%d of %d%%" with 3 and 4 gives "3 of 4%". Arguments left over at the end are
// ignored.
std::string render(std::string_view pattern, std::initializer_list<LogArgument> arguments) {
    std::string out;
    out.reserve(pattern.size() + 16 * arguments.size());
    Cursor cursor{arguments.begin(), arguments.end()};
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        // For a percent sign at the very end this is an empty view, which matches nothing and
        // renders as the marker.
        const std::string_view rest = pattern.substr(i + 1);
        // Handled before the table because it writes a percent sign without taking an argument.
        if (startsWith(rest, "%")) {
            out.push_back('%');
            i += 2;
            continue;
        }
        struct Conversion {
            std::string_view spelling;
            void (*append)(std::string&, const LogArgument*);
        };
        // Spellings are compared without the percent sign and the first match wins. None is the
        // start of another, so their order does not change the result; a new one that breaks this
        // must stand before its shorter form. Widths and precisions are not recognised.
        static constexpr Conversion conversions[] = {
            {"{public}s", appendText}, {"{public}f", appendReal}, {"{bool}d", appendBool}, {"llu", appendInteger}, {"lld", appendInteger},
            {"lu", appendInteger},     {"ld", appendInteger},   {"s", appendText},      {"d", appendInteger},
            {"i", appendInteger},      {"u", appendInteger},    {"f", appendReal},
        };
        bool matched = false;
        for (const Conversion& conversion : conversions) {
            if (!startsWith(rest, conversion.spelling)) continue;
            conversion.append(out, cursor.take());
            // Skips the percent sign and the spelling. Inserted text goes straight to the output
            // and is not scanned, so a percent sign inside an argument stays literal.
            i += 1 + conversion.spelling.size();
            matched = true;
            break;
        }
        if (!matched) {
            // An unknown conversion consumes nothing: the rest of the line still lines up with its arguments.
            out += unrenderable;
            // Steps over the percent sign alone, so what follows is copied as text: "%x %d" with 7
            // gives "<?>x 7".
            ++i;
        }
    }
    return out;
}

}  // namespace vindrel::LogFormat
