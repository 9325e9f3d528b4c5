/*
 * Thins out identical log lines. The first few within a time window are written at once, later
 * ones are only counted, and the count is written as one extra line when the window closes. No
 * timer is involved: expired windows are closed by the next line logged, of whatever kind, and the
 * remainder by a flush. The sink wraps this with a lock, a steady clock and a target, and flushes
 * when destroyed so that pending counts are not lost.
 */
#include "VindrelCore/Support/LogRepeatLimiter.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

namespace vindrel {

namespace {

// The zero bytes keep the fields apart, so subsystem "ab" with category "c" differs from "a" with
// "bc". The level is part of the key, so the same text at two levels is followed separately.
std::string keyOf(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) {
    std::string key;
    key.reserve(subsystem.size() + category.size() + message.size() + 3);
    key.push_back(static_cast<char>('0' + static_cast<int>(level)));
    key.append(subsystem).push_back('\0');
    key.append(category).push_back('\0');
    key.append(message);
    return key;
}

}  // namespace

// Both limits are raised to at least 1: a line's first appearance is written in any case, and
// eviction is left with a window to remove.
LogRepeatLimiter::LogRepeatLimiter(std::function<double()> now, Write write, double interval, std::size_t burst,
                                   std::size_t capacity)
    : now_(std::move(now)), write_(std::move(write)), interval_(interval), burst_(std::max<std::size_t>(burst, 1)),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

std::string LogRepeatLimiter::repeatedLine(std::string_view message, std::uint64_t count) {
    return std::string(message) + " \u2026 repeated " + std::to_string(count) + " times";
}

// Writes only the held count, without the lines already written: five equal lines with a burst of
// 2 end in "repeated 3 times". The caller removes the window.
void LogRepeatLimiter::close(const Window& window) {
    if (window.held > 0)
        write_(window.level, window.subsystem, window.category, repeatedLine(window.message, window.held));
}

void LogRepeatLimiter::closeExpired(double now) {
    // nextExpiry_ is no later than the earliest window end, so most calls skip the scan. It may be
    // too early after an eviction, which costs one scan and nothing else.
    if (now < nextExpiry_) return;
    double next = std::numeric_limits<double>::infinity();
    for (auto it = windows_.begin(); it != windows_.end();) {
        const double end = it->second.startedAt + interval_;
        if (now >= end) {
            close(it->second);
            it = windows_.erase(it);
        } else {
            // With an interval of 10 and windows begun at 0 and 4, a call at 11 closes the first
            // and sets the next expiry to 14.
            next = std::min(next, end);
            ++it;
        }
    }
    nextExpiry_ = next;
}

void LogRepeatLimiter::log(LogLevel level, std::string_view subsystem, std::string_view category,
                           std::string_view message) {
    const double now = now_();
    // Must come before the lookup: a repeat after its window's end then finds no window, and the
    // old count is written before the line starts a new one.
    closeExpired(now);
    auto key = keyOf(level, subsystem, category, message);
    if (const auto found = windows_.find(key); found != windows_.end()) {
        Window& window = found->second;
        // A repeat does not move startedAt, so a line that never stops still gets its count
        // written once per interval.
        if (window.written < burst_) {
            ++window.written;
            write_(level, subsystem, category, message);
        } else {
            ++window.held;
        }
        return;
    }
    if (windows_.size() >= capacity_) {
        // The line followed longest goes first, its count told.
        const auto oldest = std::min_element(windows_.begin(), windows_.end(), [](const auto& a, const auto& b) {
            return a.second.startedAt < b.second.startedAt;
        });
        close(oldest->second);
        windows_.erase(oldest);
    }
    // The new window starts with one line written and none held, matching the write below.
    windows_.emplace(std::move(key),
                     Window{level, std::string(subsystem), std::string(category), std::string(message), now, 1, 0});
    nextExpiry_ = std::min(nextExpiry_, now + interval_);
    write_(level, subsystem, category, message);
}

void LogRepeatLimiter::flush() {
    for (const auto& [key, window] : windows_) close(window);
    windows_.clear();
    // Makes the next log call scan the empty map, which resets the expiry to infinity before the
    // new window's end is taken.
    nextExpiry_ = 0;
}

RepeatLimitedLogSink::RepeatLimitedLogSink(std::shared_ptr<LogSink> target)
    : target_(std::move(target)),
      limiter_([] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); },
               [this](LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message) {
                   target_->write(level, subsystem, category, message);
               }) {}

RepeatLimitedLogSink::~RepeatLimitedLogSink() { flush(); }

void RepeatLimitedLogSink::write(LogLevel level, std::string_view subsystem, std::string_view category,
                                 std::string_view message) {
    // Held while the target writes, which keeps lines and counts in order across threads. The
    // target must not log back into this sink.
    std::lock_guard lock(mutex_);
    limiter_.log(level, subsystem, category, message);
}

void RepeatLimitedLogSink::flush() {
    std::lock_guard lock(mutex_);
    limiter_.flush();
}

}  // namespace vindrel
