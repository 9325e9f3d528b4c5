#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vindrel::test_support {

// One program started as a user starts it, with its standard error read line by line on a thread of its own
// (a program that logs much never blocks on a full pipe while the test waits on X events). Stopped by its pid,
// and only that pid, when the value goes.
class EndToEndProgram {
public:
    using Clock = std::chrono::steady_clock;
    // Changes to the test's own environment: a value sets, an absent value unsets.
    using Environment = std::map<std::string, std::optional<std::string>>;

    struct Line {
        std::string text;
        Clock::time_point arrival;
    };

    // Throws std::runtime_error when the program cannot be started. It runs in `workingDirectory`, or in the test's
    // own when that is empty.
    EndToEndProgram(const std::string& executable, const std::vector<std::string>& arguments, const Environment& changes,
                    const std::string& workingDirectory = {});
    ~EndToEndProgram();
    EndToEndProgram(const EndToEndProgram&) = delete;
    EndToEndProgram& operator=(const EndToEndProgram&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point startedAt() const { return startedAt_; }

    // The number of standard-error lines read so far: a mark to wait from.
    std::size_t lineCount() const;
    std::vector<Line> lines(std::size_t from = 0) const;
    // All standard error read so far, for failure messages.
    std::string errorText() const;
    // The standard-error lines, each after the seconds since the start at which it arrived ("+1.234 ...").
    std::string timedErrorLines() const;
    std::string outputText() const;
    // The first complete line from line `from` on that contains the text, waiting until the deadline; none when it
    // did not come or the program closed its standard error first.
    std::optional<Line> waitForLine(std::string_view text, double seconds, std::size_t from = 0) const;

    bool isRunning();
    // Waits for the program to end by itself; its exit status (128 + signal when a signal ended it), or none.
    std::optional<int> waitForExit(double seconds);
    // SIGTERM, then SIGKILL once the deadline passed; the exit status as waitForExit gives it.
    std::optional<int> stop(double seconds = 10);
    void signal(int number);

private:
    void readUntilClosed();

    pid_t pid_ = -1;
    int errorPipe_ = -1;
    int outputPipe_ = -1;
    int wakePipe_[2] = {-1, -1};
    Clock::time_point startedAt_;
    std::optional<int> exitStatus_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Line> lines_;
    std::string partialLine_;
    std::string errorText_;
    std::string outputText_;
    bool closed_ = false;
    std::thread reader_;
};

}  // namespace vindrel::test_support
