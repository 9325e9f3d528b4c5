/*
 * Converts between seconds since 1970 and fixed-width UTC text by integer calendar arithmetic,
 * without the C library's time functions. Writing floors and clamps the value, splits it into days
 * and seconds of the day, and turns the days into a date. Parsing checks the shape, the digits and
 * the ranges before it does the reverse.
 */
#include "VindrelCore/Support/Date.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {
namespace {

// Days since 1970-01-01 for a proleptic Gregorian date, and back (H. Hinnant's civil algorithms).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so the leap day falls at their end. 1970-01-01 becomes day 306
    // of the year that began in March 1969, and the result is 0.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: January 0000 gives year -1, which belongs to era -1 with
    // yearOfEra 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula, with March as 0: day 306 gives mp 10, which is January and so
    // belongs to the next civil year.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// Reads exactly count digits and refuses signs and spaces. The caller must have checked that the
// text is long enough.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, unsigned& out) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    out = value;
    return true;
}

// Years 0000 to 9999 are what the text form can hold.
constexpr double earliestWritable = -62167219200.0;   // 0000-01-01T00:00:00Z
constexpr double latestWritable = 253402300799.0;     // 9999-12-31T23:59:59Z

}  // namespace

// This and distantFuture() lie within the writable years, so iso8601() does not clamp them.
Date Date::distantPast() { return Date{-62135769600.0}; }
Date Date::distantFuture() { return Date{64092211200.0}; }

std::string Date::iso8601() const {
    double seconds = std::floor(secondsSince1970);
    // NaN would slip through both comparisons below and has no defined integer value, so it is
    // written as 1970-01-01.
    if (std::isnan(seconds)) seconds = 0;
    if (seconds < earliestWritable) seconds = earliestWritable;
    if (seconds > latestWritable) seconds = latestWritable;
    const auto whole = static_cast<std::int64_t>(seconds);
    std::int64_t days = whole / 86400;
    std::int64_t rest = whole % 86400;
    // Integer division rounds toward zero, so times before 1970 are moved into the previous day:
    // -1 becomes day -1 with 86399 seconds, 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(year), month,
                  day, static_cast<long long>(rest / 3600), static_cast<long long>((rest / 60) % 60),
                  static_cast<long long>(rest % 60));
    return buffer;
}

std::optional<Date> Date::parseIso8601(std::string_view text) {
    // Exactly "YYYY-MM-DDTHH:MM:SSZ".
    if (text.size() != 20) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) || !readDigits(text, 8, 2, day) ||
        !readDigits(text, 11, 2, hour) || !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second))
        return std::nullopt;
    // A leap second written as 60 is refused.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    static constexpr unsigned monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const unsigned daysInMonth = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
    // 1900-02-29 is refused, 2000-02-29 is accepted.
    if (day > daysInMonth) return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, day);
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    return Date{static_cast<double>(seconds)};
}

bool operator<(const Date& a, const Date& b) { return totalLess(a.secondsSince1970, b.secondsSince1970); }

}  // namespace vindrel
