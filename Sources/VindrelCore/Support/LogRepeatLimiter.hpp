#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

// Keeps a flood of one line (a client that connects thousands of times, a window that retitles without pause) from
// filling the log: within `interval` of a line's first copy only `burst` copies are written; the rest are counted and
// told once, as the line followed by " … repeated N times", when the interval has passed and any line is logged, or
// on `flush()`. A line is its level, subsystem, category and text. At most `capacity` lines are followed at once.
class LogRepeatLimiter {
public:
    using Write = std::function<void(LogLevel level, std::string_view subsystem, std::string_view category,
                                     std::string_view message)>;
    static constexpr double defaultInterval = 5.0;
    static constexpr std::size_t defaultBurst = 10;
    static constexpr std::size_t defaultCapacity = 256;

    // `now` is a monotonic time in seconds; `write` receives every line that is let through, and the counts.
    LogRepeatLimiter(std::function<double()> now, Write write, double interval = defaultInterval,
                     std::size_t burst = defaultBurst, std::size_t capacity = defaultCapacity);

    void log(LogLevel level, std::string_view subsystem, std::string_view category, std::string_view message);
    // Tells every count still held back.
    void flush();

    static std::string repeatedLine(std::string_view message, std::uint64_t count);

private:
    struct Window {
        LogLevel level;
        std::string subsystem;
        std::string category;
        std::string message;
        double startedAt;
        std::size_t written;
        std::uint64_t held;
    };

    void closeExpired(double now);
    void close(const Window& window);

    std::function<double()> now_;
    Write write_;
    double interval_;
    std::size_t burst_;
    std::size_t capacity_;
    std::unordered_map<std::string, Window> windows_;
    // No window ends before this time: the common line costs one comparison, not a walk over the table.
    double nextExpiry_ = 0;
};

// The process's log: every line through one limiter to the system's sink (the journal or standard error).
class RepeatLimitedLogSink final : public LogSink {
public:
    explicit RepeatLimitedLogSink(std::shared_ptr<LogSink> target);
    ~RepeatLimitedLogSink() override;
    void write(LogLevel level, std::string_view subsystem, std::string_view category,
               std::string_view message) override;
    // Writes the counts still held back.
    void flush();

private:
    std::mutex mutex_;
    std::shared_ptr<LogSink> target_;
    LogRepeatLimiter limiter_;
};

}  // namespace vindrel
