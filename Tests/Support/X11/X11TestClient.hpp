#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vindrel::test_support {

// Drives one vindrel-x11-test-client process (one application) on a display: sends commands, reads its
// replies and events with deadlines. Exits the client when it goes away.
class X11TestClient {
public:
    // The client bounds each of its own waits to 5 s ("focus" waits twice); a longer deadline here reads its
    // own answer, "ok" or the error naming what it waited for, instead of taking a slow one for silence.
    explicit X11TestClient(const std::string& display, double deadlineSeconds = 12);
    ~X11TestClient();
    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;

    pid_t pid() const { return pid_; }
    // Sends a command line and returns the first line that is not an event ("close-requested", "closed"),
    // which are kept for nextEvent(). Throws std::runtime_error when nothing comes in time.
    std::string command(const std::string& line);
    // Opens a window ("open name=<label> ..." with the given arguments) and returns its X id.
    std::uint32_t open(const std::string& label, const std::string& arguments = "");
    // The next event line, waiting until the deadline.
    std::optional<std::string> nextEvent(double seconds);
    // Kills the client as a crash would: no goodbye to the X server.
    void crash();
    // Asks the client to quit, as an application quits, and waits until it has ended.
    void exit();

    // Every key the client's windows received ("press:<code>:…" and "release:<code>:…" records), up to the
    // marker key's press, which the caller types after the keys it looks for.
    std::string keysUntil(std::uint32_t markerCode);
    // How a key's press or release appears in those records.
    static std::string pressRecord(std::uint32_t code) { return "press:" + std::to_string(code) + ":"; }
    static std::string releaseRecord(std::uint32_t code) { return "release:" + std::to_string(code) + ":"; }

    // Percent-encodes bytes for a text value of a command.
    static std::string encode(const std::string& bytes);

private:
    std::optional<std::string> readLine(double seconds);

    pid_t pid_ = -1;
    int toClient_ = -1;
    int fromClient_ = -1;
    std::string buffer_;
    std::string events_;
    double deadlineSeconds_;
};

}  // namespace vindrel::test_support
