#include "VindrelApp/AppLifecycle/SingleInstance.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "VindrelCore/Support/AtomicFile.hpp"
#include "VindrelCore/Support/FileDescriptor.hpp"
#include "VindrelCore/Support/Logger.hpp"

namespace vindrel {

namespace {

const Logger& logger() {
    static const Logger instance("SingleInstance");
    return instance;
}

std::string errorText(int code) { return std::strerror(code); }

// The folder as both starts name it, whichever spelling of it they were given.
std::string folderKey(const std::filesystem::path& folder) {
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(folder, error);
    if (error) resolved = std::filesystem::absolute(folder, error);
    if (error) resolved = folder;
    return resolved.lexically_normal().string();
}

std::uint64_t fnv1a64(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

socklen_t abstractAddress(const std::string& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace: nothing on disk to leave behind.
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

std::optional<uid_t> peerUser(int socket) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

using Deadline = std::chrono::steady_clock::time_point;

int millisecondsLeft(Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads until a newline, the byte limit, end of stream or the deadline; the bytes read, newline included.
std::string readLine(int socket, std::size_t limit, Deadline deadline) {
    std::string received;
    char buffer[64];
    while (received.size() < limit && received.find('\n') == std::string::npos) {
        pollfd entry{socket, POLLIN, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t count = ::recv(socket, buffer, std::min(sizeof buffer, limit - received.size()), MSG_DONTWAIT);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;
        received.append(buffer, static_cast<std::size_t>(count));
    }
    return received;
}

bool sendAll(int socket, std::string_view data) {
    while (!data.empty()) {
        const ssize_t count = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}


constexpr std::string_view acceptedReply = "ok\n";

}  // namespace

std::string SingleInstance::socketName(const std::filesystem::path& supportFolder, uid_t user) {
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a64(folderKey(supportFolder))));
    return "vindrel-" + std::to_string(user) + "-" + hash;
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const std::filesystem::path& supportFolder, uid_t user) {
    const auto lockPath = supportFolder / lockFileName;
    auto unguarded = [&](const std::string& reason) {
        logger().error("Running without the single-instance lock: " + reason);
        return std::unique_ptr<SingleInstance>(new SingleInstance(Role::unguarded, lockPath, {}, user));
    };
    if (auto created = createPrivateDirectory(supportFolder); !created)
        return unguarded(created.error().description());
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, privateFileMode);
    if (lock < 0) return unguarded(lockPath.string() + ": " + errorText(errno));

    std::unique_ptr<SingleInstance> instance(
        new SingleInstance(Role::first, lockPath, socketName(supportFolder, user), user));
    instance->lock_ = lock;
    int locked;
    do {
        locked = ::flock(lock, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno != EWOULDBLOCK) return unguarded(lockPath.string() + ": " + errorText(errno));
        instance->role_ = Role::alreadyRunning;
        return instance;
    }
    instance->listen();
    return instance;
}

void SingleInstance::listen() {
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server < 0) {
        logger().error("Later starts cannot reach this one: " + errorText(errno));
        return;
    }
    sockaddr_un address{};
    const socklen_t length = abstractAddress(socketName_, address);
    if (::bind(server, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(server, 8) != 0) {
        // Holding the lock, the name can only be taken by a process that does not hold it.
        logger().error("Later starts cannot reach this one: the hand-over socket is taken (" + errorText(errno) + ")");
        ::close(server);
        return;
    }
    server_ = server;
}

SingleInstance::~SingleInstance() {
    if (server_ >= 0) ::close(server_);
    // Closing drops the lock; the file stays, so no later start races on creating it.
    if (lock_ >= 0) ::close(lock_);
}

std::optional<AppLaunchSurface> SingleInstance::answerPendingConnection(std::chrono::milliseconds readTimeout) {
    if (server_ < 0) return std::nullopt;
    int accepted;
    do {
        accepted = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) return std::nullopt;
    FileDescriptor connection(accepted);
    const auto peer = peerUser(connection.get());
    if (!peer || *peer != user_) {
        logger().error(peer ? "Refused a hand-over from user " + std::to_string(*peer)
                            : std::string("Refused a hand-over whose user is unknown"));
        return std::nullopt;
    }
    const auto line = readLine(connection.get(), maximumMessageBytes, std::chrono::steady_clock::now() + readTimeout);
    const auto end = line.find('\n');
    const auto surface = end == line.size() - 1 && !line.empty()
                             ? appLaunchSurfaceNamed(std::string_view(line).substr(0, end))
                             : std::nullopt;
    if (!surface) {
        logger().notice("Ignored a hand-over that names no launch surface");
        return std::nullopt;
    }
    sendAll(connection.get(), acceptedReply);
    return surface;
}

bool SingleInstance::handOver(AppLaunchSurface surface, std::chrono::milliseconds timeout) const {
    if (socketName_.empty()) return false;
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    sockaddr_un address{};
    const socklen_t length = abstractAddress(socketName_, address);
    // The holder may have taken the lock and not yet be listening: keep trying until the deadline.
    for (;;) {
        FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (connection.get() < 0) return false;
        if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            // Abstract names have no owner: only a process of our own user is the instance we look for.
            const auto peer = peerUser(connection.get());
            if (!peer || *peer != user_) {
                logger().error("The hand-over socket belongs to another user; nothing was sent");
                return false;
            }
            if (!sendAll(connection.get(), std::string(appLaunchSurfaceName(surface)) + "\n")) return false;
            return readLine(connection.get(), acceptedReply.size(), deadline) == acceptedReply;
        }
        if (errno != ECONNREFUSED && errno != EINTR && errno != EAGAIN) return false;
        const int left = millisecondsLeft(deadline);
        if (left == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 50)));
    }
}

std::string SingleInstance::notAnsweringMessage() const {
    return "vindrel: another instance holds " + lockPath_.string() + " but does not answer";
}

}  // namespace vindrel
