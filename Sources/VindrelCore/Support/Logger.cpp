/*
 * Takes a line from a Logger to wherever log output goes. Logger::log fetches the one process-wide
 * sink and hands it the line with the logger's category; unless another sink was set, that is a
 * RepeatLimitedLogSink in front of a SystemLogSink. The system sink sends each line to the journal
 * as one datagram and writes it to standard error when that can't be done. Tests swap in a
 * CapturingLogSink through ScopedLogCapture, which puts the earlier sink back at the end of its
 * scope. Swapping and fetching share one mutex, while the system and capturing sinks each guard
 * their own writes with another.
 */
#include "VindrelCore/Support/Logger.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstring>

#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Support/LogRepeatLimiter.hpp"

namespace vindrel {
namespace {

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "debug";
        case LogLevel::info: return "info";
        case LogLevel::notice: return "notice";
        case LogLevel::error: return "error";
        case LogLevel::fault: return "fault";
    }
    return "info";
}

// Syslog numbers run backwards, so a smaller one is more severe: debug is 7 and fault is 2.
int syslogPriority(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return 7;
        case LogLevel::info: return 6;
        case LogLevel::notice: return 5;
        case LogLevel::error: return 3;
        case LogLevel::fault: return 2;
    }
    return 6;
}

// One journal field in the native protocol's binary form, which allows any byte in the value.
void appendField(std::string& datagram, std::string_view name, std::string_view value) {
    datagram.append(name);
    datagram.push_back('\n');
    const std::uint64_t length = value.size();
    // The length goes out as eight bytes, lowest first, whatever the machine's byte order: 300
    // becomes 0x2C, 0x01 and six zeros.
    for (int i = 0; i < 8; ++i) datagram.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    datagram.append(value);
    datagram.push_back('\n');
}

std::mutex sinkMutex;
// A local static is built on first use, so logging during static initialisation finds it ready.
// Callers must hold sinkMutex while they use the reference.
std::shared_ptr<LogSink>& installedSink() {
    static std::shared_ptr<LogSink> sink;
    return sink;
}

}  // namespace

SystemLogSink::SystemLogSink() : stampsLines_(std::getenv("VINDREL_LOG_MONOTONIC") != nullptr) {
    // Only the variable's presence counts, even with an empty value. Each early return here leaves
    // journalSocket_ at -1, which sends every line to standard error.
    if (std::getenv("VINDREL_LOG_STDERR") != nullptr) return;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, "/run/systemd/journal/socket", sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return;
    }
    journalSocket_ = fd;
}

SystemLogSink::~SystemLogSink() {
    if (journalSocket_ >= 0) ::close(journalSocket_);
}

bool SystemLogSink::sendToJournal(LogLevel level, std::string_view subsystem, std::string_view category,
                                  std::string_view message) {
    std::string datagram;
    appendField(datagram, "MESSAGE", message);
    appendField(datagram, "PRIORITY", std::to_string(syslogPriority(level)));
    appendField(datagram, "SYSLOG_IDENTIFIER", VindrelProduct::technicalName);
    appendField(datagram, "VINDREL_SUBSYSTEM", subsystem);
    appendField(datagram, "VINDREL_CATEGORY", category);
    // A failed or short send returns false, so the caller can still print the line. MSG_NOSIGNAL
    // keeps a vanished peer from raising SIGPIPE.
    return ::send(journalSocket_, datagram.data(), datagram.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(datagram.size());
}

void SystemLogSink::write(LogLevel level, std::string_view subsystem, std::string_view category,
                          std::string_view message) {
    std::lock_guard lock(mutex_);
    // The fallback is for this line only: the socket stays open and the next line tries the
    // journal again.
    if (journalSocket_ >= 0 && sendToJournal(level, subsystem, category, message)) return;
    std::string line;
    line.reserve(message.size() + 80);
    if (stampsLines_) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        char stamp[32];
        // Nanoseconds are cut to microseconds and padded to six digits: 12 s and 3456789 ns give
        // "12.003456 ".
        std::snprintf(stamp, sizeof stamp, "%lld.%06ld ", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
        line.append(stamp);
    }
    line.append("[").append(subsystem).append(":").append(category).append("] ").append(levelName(level));
    line.append(": ").append(message).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void CapturingLogSink::write(LogLevel level, std::string_view subsystem, std::string_view category,
                             std::string_view message) {
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{level, std::string(subsystem), std::string(category), std::string(message)});
}

std::vector<CapturingLogSink::Entry> CapturingLogSink::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> CapturingLogSink::messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& entry : entries_) out.push_back(entry.message);
    return out;
}

void CapturingLogSink::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

Logger::Logger(std::string category) : category_(std::move(category)) {}

void Logger::log(LogLevel level, std::string_view message) const {
    // The copied pointer keeps the sink alive through the write even if another thread replaces
    // it, and sinkMutex is already released by then.
    const auto target = sink();
    target->write(level, VindrelProduct::loggingSubsystem(), category_, message);
}

void Logger::setSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(sinkMutex);
    installedSink() = std::move(sink);
}

std::shared_ptr<LogSink> Logger::sink() {
    std::lock_guard lock(sinkMutex);
    auto& sink = installedSink();
    // Created under the lock, so two threads logging first still share one sink. This also runs
    // after setSink was given null.
    if (!sink) sink = std::make_shared<RepeatLimitedLogSink>(std::make_shared<SystemLogSink>());
    return sink;
}

// The earlier sink is read before the new one is installed. Nested captures must end in reverse
// order, or the wrong sink is put back.
ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<CapturingLogSink>()), previous_(Logger::sink()) {
    Logger::setSink(sink_);
}

ScopedLogCapture::~ScopedLogCapture() { Logger::setSink(previous_); }

}  // namespace vindrel
