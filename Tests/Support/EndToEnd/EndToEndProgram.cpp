/*
 * Starts a program as a child process, collects what it writes and ends it. The constructor forks,
 * learns through a pipe whether the exec worked, and then starts a reader thread that gathers both
 * output streams until they close or the destructor wakes it. The collected text, the lines and
 * the closed flag are shared under one mutex, and a condition variable tells waiting callers about
 * news. The exit status can be fetched from the system only once, so whichever method reaps the
 * child stores it for the others.
 */
#include "EndToEnd/EndToEndProgram.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "X11/X11TestDeadline.hpp"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace vindrel::test_support {
namespace {

// Starts from the test's own environment and applies the changes: a name with a value is set or
// replaced, and a name without one is removed. The map leaves one entry for each name.
std::vector<std::string> environmentWith(const EndToEndProgram::Environment& changes) {
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (const auto equals = text.find('='); equals != std::string::npos)
            environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) environment[name] = *value;
        else environment.erase(name);
    }
    std::vector<std::string> lines;
    lines.reserve(environment.size());
    for (const auto& [name, value] : environment) lines.push_back(name + "=" + value);
    return lines;
}

// The pointers borrow from the strings, so the vector must stay alive and unchanged until the
// exec. The closing null is how execve finds the end.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Follows the shell's convention for signals: a program ended by SIGTERM, which is 15, gives 143.
int statusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

}  // namespace

EndToEndProgram::EndToEndProgram(const std::string& executable, const std::vector<std::string>& arguments,
                                 const Environment& changes, const std::string& workingDirectory) {
    std::vector<std::string> argumentTexts{executable};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environmentTexts = environmentWith(changes);
    // Everything the child uses is built before the fork: only async-signal-safe calls follow it.
    auto argv = pointersTo(argumentTexts);
    auto envp = pointersTo(environmentTexts);

    int error[2], output[2], report[2];
    if (::pipe2(error, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // All pipes close on exec, so the program inherits only the copies that dup2 makes as
    // descriptors 0 to 2.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t parent = ::getpid();
    startedAt_ = Clock::now();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A test that dies leaves no program behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after the call above; a changed parent
        // shows that it died before.
        if (::getppid() != parent) ::_exit(127);
        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(input, 0);
        ::dup2(output[1], 1);
        ::dup2(error[1], 2);
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(127);
        ::execve(argv[0], argv.data(), envp.data());
        // Saved at once, as the write may change errno.
        const int failure = errno;
        [[maybe_unused]] auto written = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(error[1]);
    ::close(output[1]);
    ::close(report[1]);
    errorPipe_ = error[0];
    outputPipe_ = output[0];
    int failure = 0;
    // Blocks until the exec settles it: success closes the child's end and gives 0 bytes, failure
    // delivers the errno. The parent's own write end has to be closed first, or the end of file
    // would never come.
    const auto got = ::read(report[0], &failure, sizeof failure);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        throw std::runtime_error(executable + ": " + std::strerror(failure));
    }
    // Started last, when the descriptors it reads are set.
    reader_ = std::thread([this] { readUntilClosed(); });
}

// The order matters: the program is stopped, the reader woken and joined, and only then are the
// descriptors it polls closed. The wake is needed because a process started by the program may
// still hold the output pipes open.
EndToEndProgram::~EndToEndProgram() {
    if (pid_ > 0 && !exitStatus_) stop(5);
    [[maybe_unused]] auto written = ::write(wakePipe_[1], "x", 1);
    if (reader_.joinable()) reader_.join();
    for (int fd : {errorPipe_, outputPipe_, wakePipe_[0], wakePipe_[1]})
        if (fd >= 0) ::close(fd);
}

void EndToEndProgram::readUntilClosed() {
    bool errorOpen = true, outputOpen = true;
    while (errorOpen || outputOpen) {
        // poll ignores an entry with a negative descriptor, so a closed stream no longer wakes the
        // loop.
        pollfd entries[3] = {{errorOpen ? errorPipe_ : -1, POLLIN, 0}, {outputOpen ? outputPipe_ : -1, POLLIN, 0},
                             {wakePipe_[0], POLLIN, 0}};
        if (::poll(entries, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (entries[2].revents != 0) break;
        char buffer[8192];
        // Any event leads to a read, as a hang-up may come without POLLIN; the read then returns 0
        // and marks the stream closed.
        if (entries[0].revents != 0) {
            const ssize_t count = ::read(errorPipe_, buffer, sizeof buffer);
            std::lock_guard lock(mutex_);
            if (count <= 0) {
                errorOpen = false;
            } else {
                const auto now = Clock::now();
                errorText_.append(buffer, static_cast<std::size_t>(count));
                partialLine_.append(buffer, static_cast<std::size_t>(count));
                // Chunks need not end at a line break: "ab\ncd" followed by "e\n" gives the lines
                // "ab" and "cde". Lines completed by one read share its arrival time, and an
                // unfinished last line appears only in the error text.
                for (auto end = partialLine_.find('\n'); end != std::string::npos; end = partialLine_.find('\n')) {
                    lines_.push_back(Line{partialLine_.substr(0, end), now});
                    partialLine_.erase(0, end + 1);
                }
            }
        }
        if (entries[1].revents != 0) {
            const ssize_t count = ::read(outputPipe_, buffer, sizeof buffer);
            std::lock_guard lock(mutex_);
            if (count <= 0) outputOpen = false;
            else outputText_.append(buffer, static_cast<std::size_t>(count));
        }
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    // Tells waiting callers that no further line can come, so they need not sit out their
    // deadline.
    closed_ = true;
    changed_.notify_all();
}

std::size_t EndToEndProgram::lineCount() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::vector<EndToEndProgram::Line> EndToEndProgram::lines(std::size_t from) const {
    std::lock_guard lock(mutex_);
    // A start at or past the end gives an empty list instead of an invalid range.
    if (from >= lines_.size()) return {};
    return {lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.end()};
}

std::string EndToEndProgram::errorText() const {
    std::lock_guard lock(mutex_);
    return errorText_;
}

std::string EndToEndProgram::timedErrorLines() const {
    std::lock_guard lock(mutex_);
    std::string text;
    char stamp[32];
    for (const auto& line : lines_) {
        // Seconds since just before the fork, so a line that came 1.5 s later begins with "+1.500
        // ".
        std::snprintf(stamp, sizeof stamp, "+%.3f ", std::chrono::duration<double>(line.arrival - startedAt_).count());
        text.append(stamp).append(line.text).push_back('\n');
    }
    return text;
}

std::string EndToEndProgram::outputText() const {
    std::lock_guard lock(mutex_);
    return outputText_;
}

std::optional<EndToEndProgram::Line> EndToEndProgram::waitForLine(std::string_view text, double seconds,
                                                                  std::size_t from) const {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock lock(mutex_);
    // Kept across wake-ups, so each line is searched only once.
    std::size_t next = from;
    for (;;) {
        for (; next < lines_.size(); ++next)
            if (lines_[next].text.find(text) != std::string::npos) return lines_[next];
        // Tested after the search, so a line that arrived before the streams closed is still
        // found.
        if (closed_) return std::nullopt;
        // If lines came in just as the time ran out, they are searched before giving up.
        if (changed_.wait_until(lock, end) == std::cv_status::timeout && next == lines_.size()) return std::nullopt;
    }
}

// Does not block, and reaps the child if it has ended, keeping its status.
bool EndToEndProgram::isRunning() {
    if (pid_ <= 0 || exitStatus_) return false;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
        exitStatus_ = statusOf(raw);
        return false;
    }
    return true;
}

std::optional<int> EndToEndProgram::waitForExit(double seconds) {
    if (exitStatus_ || pid_ <= 0) return exitStatus_;
    const Deadline deadline(seconds);
    // A pidfd becomes readable when the process ends, so poll can wait for the exit with a time
    // limit, which waitpid does not offer.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (fd >= 0) {
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            const int ready = ::poll(&entry, 1, deadline.remainingMilliseconds());
            // An interrupted poll is repeated with only the time that remains.
            if (ready >= 0 || errno != EINTR) break;
        }
        ::close(fd);
    }
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) exitStatus_ = statusOf(raw);
    return exitStatus_;
}

// Asks with SIGTERM first and uses SIGKILL only when the time has run out. The last wait may
// block, since SIGKILL cannot be caught or ignored.
std::optional<int> EndToEndProgram::stop(double seconds) {
    if (!isRunning()) return exitStatus_;
    ::kill(pid_, SIGTERM);
    if (auto status = waitForExit(seconds)) return status;
    ::kill(pid_, SIGKILL);
    int raw = 0;
    if (::waitpid(pid_, &raw, 0) == pid_) exitStatus_ = statusOf(raw);
    return exitStatus_;
}

void EndToEndProgram::signal(int number) {
    // A child that has not been reaped keeps its process number, so after this check the signal
    // cannot reach an unrelated process.
    if (isRunning()) ::kill(pid_, number);
}

}  // namespace vindrel::test_support
