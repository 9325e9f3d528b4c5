#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vindrel::test_support {

// Stands between X clients and a test display as a network would: every byte, either way, arrives a fixed time
// after it was sent. Clients connect to display(), a TCP display on the loopback; the relay reaches the real
// display through its local socket. The delay is the fixture's, as a distant display's is; tests wait on replies.
class X11DelayingRelay {
public:
    X11DelayingRelay(const std::string& display, std::chrono::milliseconds oneWay);
    ~X11DelayingRelay();
    X11DelayingRelay(const X11DelayingRelay&) = delete;
    X11DelayingRelay& operator=(const X11DelayingRelay&) = delete;

    // Empty when no port could be had.
    const std::string& display() const { return relayed_; }

private:
    struct Pump;
    void acceptLoop();

    std::string socketPath_;
    std::chrono::milliseconds oneWay_;
    std::string relayed_;
    int listener_ = -1;
    int stop_ = -1;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Pump>> pumps_;
    std::vector<int> sockets_;
};

}  // namespace vindrel::test_support
