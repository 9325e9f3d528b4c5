/*
 * Relays X connections from a loopback TCP port to the local socket of a display and holds the
 * bytes back on the way. The constructor claims a port and starts one accepting thread, which
 * pairs each client socket with a new server socket and gives each direction a Pump: two threads
 * that share a queue. The destructor has to end the acceptor first, since that thread adds to
 * pumps_ and sockets_; then it shuts the sockets, joins the pumps and closes the descriptors.
 */
#include "X11/X11DelayingRelay.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <random>

namespace vindrel::test_support {

// One direction of one connection: a reader that stamps what arrives, and a writer that passes it on when due.
struct X11DelayingRelay::Pump {
    struct Chunk {
        std::chrono::steady_clock::time_point due;
        std::string bytes;  // empty: the sender closed
    };
    int from = -1;
    int to = -1;
    std::chrono::milliseconds delay;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Chunk> queue;
    bool stopping = false;
    std::thread reader;
    std::thread writer;

    void read() {
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(from, buffer, sizeof buffer);
            std::lock_guard lock(mutex);
            // Stamped on arrival, so the queue is in order of due time and the writer need look
            // only at its front. With a delay of 50 ms, chunks read at 0 and 10 ms go out at about
            // 50 and 60 ms, not 50 and 100. End of file and a read error both queue an empty
            // chunk, so a close is delayed like data.
            queue.push_back({std::chrono::steady_clock::now() + delay, count > 0 ? std::string(buffer, count) : ""});
            arrived.notify_all();
            if (count <= 0) return;
        }
    }
    void write() {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex);
                arrived.wait(lock, [&] { return stopping || !queue.empty(); });
                if (stopping) return;
                // Held until due, as the wire would.
                if (arrived.wait_until(lock, queue.front().due, [&] { return stopping; })) return;
                chunk = std::move(queue.front());
                queue.pop_front();
            }
            if (chunk.bytes.empty()) {
                // Ends one direction only; the opposite pump can still deliver what the other side
                // sends.
                shutdown(to, SHUT_WR);
                return;
            }
            for (std::size_t sent = 0; sent < chunk.bytes.size();) {
                const ssize_t count = ::send(to, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                if (count <= 0) return;
                sent += static_cast<std::size_t>(count);
            }
        }
    }
    // Drops what is still queued. The flag wakes the writer but not a reader blocked in read(), so
    // the sockets must be shut before this is called, or the join would hang.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
            arrived.notify_all();
        }
        if (writer.joinable()) writer.join();
        if (reader.joinable()) reader.join();
    }
};

X11DelayingRelay::X11DelayingRelay(const std::string& display, std::chrono::milliseconds oneWay) : oneWay_(oneWay) {
    // ":N" or ":N.S" on this machine.
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) return;
    // For ":12.0" the colon is at 0 and the dot at 3, so 3 - 0 - 1 = 2 characters are taken: "12".
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    socketPath_ = "/tmp/.X11-unix/X" + number;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    // A display number no one else is likely to take at the same time; a taken port is skipped.
    std::mt19937 random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(std::random_device{}()));
    for (int attempt = 0; attempt < 200 && relayed_.empty(); ++attempt) {
        const int relayNumber = 300 + static_cast<int>(random() % 600);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Display N listens on TCP port 6000 + N, so relay numbers 300 to 899 use ports 6300 to
        // 6899.
        address.sin_port = htons(static_cast<std::uint16_t>(6000 + relayNumber));
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 8) == 0) {
            relayed_ = "127.0.0.1:" + std::to_string(relayNumber);
        }
    }
    if (relayed_.empty()) return;
    // Written by the destructor to wake acceptLoop(), whose poll() has no timeout.
    stop_ = eventfd(0, EFD_CLOEXEC);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void X11DelayingRelay::acceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int on = 1;
        // Without this, small packets could be held back and add to the set delay.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
        if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(client);
            if (server >= 0) close(server);
            continue;
        }
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        sockets_.push_back(server);
        for (const auto& [from, to] : {std::pair{client, server}, std::pair{server, client}}) {
            auto pump = std::make_unique<Pump>();
            pump->from = from;
            pump->to = to;
            pump->delay = oneWay_;
            // The Pump lives on the heap, so this pointer stays good when its unique_ptr moves
            // into pumps_.
            auto* raw = pump.get();
            pump->reader = std::thread([raw] { raw->read(); });
            pump->writer = std::thread([raw] { raw->write(); });
            pumps_.push_back(std::move(pump));
        }
    }
}

X11DelayingRelay::~X11DelayingRelay() {
    if (acceptor_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(stop_, &one, sizeof one);
        acceptor_.join();
    }
    // Readers return once their sockets are shut; writers once told to stop.
    for (const int socket : sockets_) shutdown(socket, SHUT_RDWR);
    for (auto& pump : pumps_) pump->stop();
    // Closed only after the joins: both pumps of a connection use both descriptors.
    for (const int socket : sockets_) close(socket);
    if (listener_ >= 0) close(listener_);
    if (stop_ >= 0) close(stop_);
}

}  // namespace vindrel::test_support
