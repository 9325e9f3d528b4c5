#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vindrel {

enum class LogLevel { debug, info, notice, error, fault };

// Where log lines go. Messages are literal text: nothing in them is ever interpreted as a format.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, std::string_view subsystem, std::string_view category,
                       std::string_view message) = 0;
};

// The systemd journal when its socket answers (with subsystem and category fields), else standard error.
class SystemLogSink final : public LogSink {
public:
    SystemLogSink();
    ~SystemLogSink() override;
    void write(LogLevel level, std::string_view subsystem, std::string_view category,
               std::string_view message) override;
    bool usesJournal() const { return journalSocket_ >= 0; }

private:
    bool sendToJournal(LogLevel level, std::string_view subsystem, std::string_view category,
                       std::string_view message);
    std::mutex mutex_;
    int journalSocket_ = -1;
    // VINDREL_LOG_MONOTONIC: each line on standard error begins with the monotonic clock's seconds, so a
    // measurement can lay the program's lines beside its own moments exactly.
    bool stampsLines_ = false;
};

// Keeps every line, for tests.
class CapturingLogSink final : public LogSink {
public:
    struct Entry {
        LogLevel level;
        std::string subsystem;
        std::string category;
        std::string message;
    };
    void write(LogLevel level, std::string_view subsystem, std::string_view category,
               std::string_view message) override;
    std::vector<Entry> entries() const;
    std::vector<std::string> messages() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// One logger per component category; the subsystem is the running bundle identifier.
class Logger {
public:
    explicit Logger(std::string category);

    void debug(std::string_view message) const { log(LogLevel::debug, message); }
    void info(std::string_view message) const { log(LogLevel::info, message); }
    void notice(std::string_view message) const { log(LogLevel::notice, message); }
    void error(std::string_view message) const { log(LogLevel::error, message); }
    void fault(std::string_view message) const { log(LogLevel::fault, message); }
    void log(LogLevel level, std::string_view message) const;

    const std::string& category() const { return category_; }

    // Replaces the process-wide sink (tests install a CapturingLogSink); null restores the system sink.
    static void setSink(std::shared_ptr<LogSink> sink);
    static std::shared_ptr<LogSink> sink();

private:
    std::string category_;
};

// Installs a capturing sink for the life of a scope.
class ScopedLogCapture {
public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
    CapturingLogSink& sink() { return *sink_; }

private:
    std::shared_ptr<CapturingLogSink> sink_;
    std::shared_ptr<LogSink> previous_;
};

}  // namespace vindrel
