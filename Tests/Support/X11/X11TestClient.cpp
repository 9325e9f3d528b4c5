/*
 * Starts one client process with pipes on its standard input and output and talks to it in lines.
 * readLine() cuts lines out of buffer_, which keeps the bytes after a newline for the next call.
 * command() puts event lines that come before its reply into events_, and nextEvent() empties that
 * before it reads the pipe. exit() and crash() both reap the child and reset pid_, so the
 * destructor's exit() does nothing after either.
 */
#include "X11/X11TestClient.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <cstring>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "X11/X11TestDeadline.hpp"
#include "X11/X11TestEnvironment.hpp"

namespace vindrel::test_support {

X11TestClient::X11TestClient(const std::string& display, double deadlineSeconds) : deadlineSeconds_(deadlineSeconds) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::string program = X11TestEnvironment::testClientPath();
    // Built before the fork: a test's other threads may hold the allocator's locks at that moment, so the child
    // must not allocate before it runs the client.
    std::vector<std::string> environment{"DISPLAY=" + display};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0) environment.emplace_back(*entry);
    }
    // The pointers are taken once the list is complete, since a growing vector moves its strings.
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
        // The copies made by dup2() lose close-on-exec and survive execve(); the pipe ends
        // themselves do not.
        dup2(input[0], 0);
        dup2(output[1], 1);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    // If the parent kept output[1] open, the client's death would never show as end of file in
    // readLine().
    close(input[0]);
    close(output[1]);
    toClient_ = input[1];
    fromClient_ = output[0];
    if (pid_ < 0) throw std::runtime_error("fork failed");
    auto ready = readLine(deadlineSeconds_);
    if (!ready || ready->rfind("ready", 0) != 0) throw std::runtime_error("test client did not start: " + ready.value_or("(nothing)"));
}

X11TestClient::~X11TestClient() {
    exit();
    if (toClient_ >= 0) close(toClient_);
    if (fromClient_ >= 0) close(fromClient_);
}

// Returns nothing on timeout, end of file and error alike. A line already in buffer_ is returned
// without polling, and a partial one stays there for a later call to complete.
std::optional<std::string> X11TestClient::readLine(double seconds) {
    const Deadline deadline(seconds);
    for (;;) {
        if (auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        pollfd entry{fromClient_, POLLIN, 0};
        const int ready = poll(&entry, 1, deadline.remainingMilliseconds());
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[4096];
        const auto got = read(fromClient_, chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

std::string X11TestClient::command(const std::string& line) {
    const std::string text = line + "\n";
    if (write(toClient_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) throw std::runtime_error("test client gone");
    for (;;) {
        // Each line read gets the full deadline, so events that come first lengthen the total
        // wait.
        auto reply = readLine(deadlineSeconds_);
        if (!reply) throw std::runtime_error("no reply from the test client to: " + line);
        if (reply->rfind("close-requested", 0) == 0 || reply->rfind("closed", 0) == 0) {
            events_ += *reply + "\n";
            continue;
        }
        return *reply;
    }
}

std::string X11TestClient::keysUntil(std::uint32_t markerCode) {
    return command("keys until=" + std::to_string(markerCode));
}

std::uint32_t X11TestClient::open(const std::string& label, const std::string& arguments) {
    const std::string reply = command("open name=" + label + (arguments.empty() ? "" : " " + arguments));
    const auto at = reply.find(" id=0x");
    if (reply.rfind("window ", 0) != 0 || at == std::string::npos) throw std::runtime_error("open failed: " + reply);
    // Skips the four characters of " id=" and lets stoul() take the 0x prefix: " id=0x1a00005"
    // gives 27262981.
    return static_cast<std::uint32_t>(std::stoul(reply.substr(at + 4), nullptr, 16));
}

std::optional<std::string> X11TestClient::nextEvent(double seconds) {
    if (auto end = events_.find('\n'); end != std::string::npos) {
        std::string line = events_.substr(0, end);
        events_.erase(0, end + 1);
        return line;
    }
    return readLine(seconds);
}

void X11TestClient::exit() {
    if (pid_ <= 0) return;
    if (toClient_ >= 0) {
        const std::string bye = "exit\n";
        [[maybe_unused]] auto written = write(toClient_, bye.data(), bye.size());
    }
    // A pidfd becomes readable when the process ends, which allows a wait with a deadline;
    // waitpid() has none.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    bool ended = false;
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        ended = poll(&entry, 1, Deadline(deadlineSeconds_).remainingMilliseconds()) > 0;
        close(fd);
    }
    // Also taken when no pidfd could be opened. After it the blocking waitpid() has an ended or
    // killed child to reap.
    if (!ended) kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void X11TestClient::crash() {
    const std::string text = "crash\n";
    [[maybe_unused]] auto written = write(toClient_, text.data(), text.size());
    waitpid(pid_, nullptr, 0);
    // Keeps a later exit() from signalling a pid that may by then belong to another process.
    pid_ = -1;
}

std::string X11TestClient::encode(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        // Escapes spaces, control characters and bytes from 0x7f up, as well as the two signs with
        // a meaning of their own: "a=b c" becomes "a%3Db%20c". The loop variable is unsigned so
        // that high bytes give two hex digits, which with the percent sign and the terminator fill
        // the four-byte buffer.
        if (c > 0x20 && c < 0x7f && c != '%' && c != '=') {
            text.push_back(static_cast<char>(c));
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            text += escaped;
        }
    }
    return text;
}

}  // namespace vindrel::test_support
