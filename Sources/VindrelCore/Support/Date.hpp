#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vindrel {

// A point in wall-clock time: seconds since 1970-01-01T00:00:00Z, compared exactly.
struct Date {
    double secondsSince1970 = 0;

    static Date fromSecondsSince1970(double seconds) { return Date{seconds}; }
    static Date distantPast();
    static Date distantFuture();

    Date addingTimeInterval(double seconds) const { return Date{secondsSince1970 + seconds}; }
    double timeIntervalSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    // Whole-second UTC text "YYYY-MM-DDTHH:MM:SSZ"; a fraction is floored.
    std::string iso8601() const;
    // Accepts exactly the shape iso8601() writes.
    static std::optional<Date> parseIso8601(std::string_view text);

    bool operator==(const Date&) const = default;
};

// Ordering that stays a strict weak order for NaN dates.
bool operator<(const Date& a, const Date& b);

}  // namespace vindrel

template <>
struct std::hash<vindrel::Date> {
    std::size_t operator()(const vindrel::Date& date) const noexcept {
        return std::hash<double>{}(date.secondsSince1970);
    }
};
