#include "VindrelApp/AppLifecycle/SingleInstance.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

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

// A socket address for a path that fits one (checked by `socketPathFor`).
socklen_t pathAddress(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(path.native().size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, path.c_str(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + 1);
}

bool fitsSocketAddress(const std::filesystem::path& path) {
    return !path.empty() && path.native().size() < sizeof(sockaddr_un::sun_path);
}

// A folder in which only `user` can make names: theirs, and closed to writes by anyone else. No other user can then
// put a socket where ours goes, nor swap it.
bool isPrivateFolder(const std::filesystem::path& folder, uid_t user) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == user && (info.st_mode & 022) == 0;
}

// The last place for the socket: "vindrel-<uid>" in the shared temporary folder (a fixed short path, the same for
// every start of the user's, unlike $TMPDIR), made 0700 when missing. Used only when it is a real folder, not a
// link, of the user's and closed to everyone else, in a folder where no one else can rename or replace it (sticky,
// as /tmp is, or closed to writes by others).
std::optional<std::filesystem::path> privateTemporaryFolder(const std::filesystem::path& shared, uid_t user) {
    struct stat parent {};
    if (::stat(shared.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return std::nullopt;
    if ((parent.st_mode & 022) != 0 && (parent.st_mode & S_ISVTX) == 0) return std::nullopt;
    const auto folder = shared / ("vindrel-" + std::to_string(user));
    const bool made = ::mkdir(folder.c_str(), privateDirectoryMode) == 0;
    if (!made && errno != EEXIST) return std::nullopt;
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (opened.get() < 0 || ::fstat(opened.get(), &info) != 0 || info.st_uid != user) return std::nullopt;
    // Made just now, it may lack what the umask took away.
    if (made && ::fchmod(opened.get(), privateDirectoryMode) == 0) info.st_mode = S_IFDIR | privateDirectoryMode;
    if ((info.st_mode & 077) != 0 || (info.st_mode & 0700) != 0700) return std::nullopt;
    return folder;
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

std::filesystem::path SingleInstance::socketPathFor(const std::filesystem::path& supportFolder, uid_t user,
                                                    const std::filesystem::path& sharedTemporaryFolder) {
    const std::filesystem::path folder = folderKey(supportFolder);
    if (auto inFolder = folder / socketFileName; fitsSocketAddress(inFolder) && isPrivateFolder(folder, user))
        return inFolder;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a64(folder.string())));
    const std::string name = "vindrel-" + std::string(hash) + ".sock";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        auto inRuntime = std::filesystem::path(runtime) / name;
        if (fitsSocketAddress(inRuntime) && isPrivateFolder(runtime, user)) return inRuntime;
    }
    if (const auto temporary = privateTemporaryFolder(sharedTemporaryFolder, user)) {
        if (auto inTemporary = *temporary / name; fitsSocketAddress(inTemporary)) return inTemporary;
    }
    return {};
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
        new SingleInstance(Role::first, lockPath, socketPathFor(supportFolder, user), user));
    instance->lock_ = lock;
    if (!instance->tryLock()) {
        if (errno != EWOULDBLOCK) return unguarded(lockPath.string() + ": " + errorText(errno));
        instance->role_ = Role::alreadyRunning;
        return instance;
    }
    instance->listen();
    return instance;
}

void SingleInstance::listen() {
    auto unreachable = [](const std::string& reason) { logger().error("Later starts cannot reach this one: " + reason); };
    if (socketPath_.empty()) return unreachable("no folder closed to other users can hold its socket");
    FileDescriptor server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (server.get() < 0) return unreachable(errorText(errno));
    // Holding the lock, whatever has the socket's name is a leftover of an earlier holder: it goes.
    if (::unlink(socketPath_.c_str()) != 0 && errno != ENOENT)
        return unreachable(socketPath_.string() + ": " + errorText(errno));
    sockaddr_un address{};
    const socklen_t length = pathAddress(socketPath_, address);
    if (::bind(server.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(server.get(), 16) != 0)
        return unreachable(socketPath_.string() + ": " + errorText(errno));
    FileDescriptor events(::epoll_create1(EPOLL_CLOEXEC));
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = server.get();
    if (events.get() < 0 || ::epoll_ctl(events.get(), EPOLL_CTL_ADD, server.get(), &watch) != 0) {
        ::unlink(socketPath_.c_str());
        return unreachable(errorText(errno));
    }
    server_ = server.release();
    events_ = events.release();
}

SingleInstance::~SingleInstance() {
    // Their surfaces were taken: they are not sent to try again.
    answerHandOvers();
    for (auto& waiting : waiting_) release(waiting);
    if (server_ >= 0) {
        ::close(server_);
        // Before the lock goes: the next holder makes its own.
        ::unlink(socketPath_.c_str());
    }
    if (events_ >= 0) ::close(events_);
    // Closing drops the lock; the file stays, so no later start races on creating it.
    if (lock_ >= 0) ::close(lock_);
}

void SingleInstance::release(Waiting& waiting) {
    if (waiting.socket < 0) return;
    ::epoll_ctl(events_, EPOLL_CTL_DEL, waiting.socket, nullptr);
    ::close(waiting.socket);
    waiting.socket = -1;
}

void SingleInstance::acceptWaiting(Clock::time_point now) {
    // A bounded turn: a flood of connections waits for the next one instead of holding the main thread.
    for (int turn = 0; turn < 64; ++turn) {
        const int accepted = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (accepted < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        FileDescriptor connection(accepted);
        const auto peer = peerUser(connection.get());
        if (!peer || *peer != user_) {
            logger().error(peer ? "Refused a hand-over from user " + std::to_string(*peer)
                                : std::string("Refused a hand-over whose user is unknown"));
            continue;
        }
        if (waiting_.size() >= maximumWaitingConnections) {
            logger().notice("Let go of the hand-over that waited longest: too many wait at once");
            release(waiting_.front());
            waiting_.erase(waiting_.begin());
        }
        epoll_event watch{};
        watch.events = EPOLLIN | EPOLLRDHUP;
        watch.data.fd = connection.get();
        if (::epoll_ctl(events_, EPOLL_CTL_ADD, connection.get(), &watch) != 0) continue;
        waiting_.push_back(Waiting{connection.release(), now + connectionDeadline, {}});
    }
}

bool SingleInstance::readWaiting(Waiting& waiting, Clock::time_point now, std::vector<AppLaunchSurface>& surfaces) {
    char buffer[maximumMessageBytes];
    while (waiting.received.find('\n') == std::string::npos && waiting.received.size() < maximumMessageBytes) {
        const ssize_t count = ::recv(waiting.socket, buffer, maximumMessageBytes - waiting.received.size(), MSG_DONTWAIT);
        if (count > 0) {
            waiting.received.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (now < waiting.deadline) return false;
            logger().notice("Let go of a hand-over that sent nothing in time");
            return true;
        }
        break;  // the end of the stream, or an error
    }
    const auto& line = waiting.received;
    const auto end = line.find('\n');
    const auto surface = !line.empty() && end == line.size() - 1
                             ? appLaunchSurfaceNamed(std::string_view(line).substr(0, end))
                             : std::nullopt;
    if (!surface) {
        logger().notice("Ignored a hand-over that names no launch surface");
        return true;
    }
    surfaces.push_back(*surface);
    if (answersDeferred_) {
        ::epoll_ctl(events_, EPOLL_CTL_DEL, waiting.socket, nullptr);
        unanswered_.push_back(std::exchange(waiting.socket, -1));
        return true;
    }
    sendAll(waiting.socket, acceptedReply);
    return true;
}

void SingleInstance::answerHandOvers() {
    for (const int socket : unanswered_) {
        sendAll(socket, acceptedReply);
        ::close(socket);
    }
    unanswered_.clear();
}

std::vector<AppLaunchSurface> SingleInstance::serveHandOvers(Clock::time_point now) {
    std::vector<AppLaunchSurface> surfaces;
    if (server_ < 0) return surfaces;
    auto readAll = [&] {
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (readWaiting(*it, now, surfaces)) {
                release(*it);
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
    };
    // What the waiting ones sent is read before new connections may push them out.
    readAll();
    acceptWaiting(now);
    readAll();
    return surfaces;
}

std::optional<SingleInstance::Clock::time_point> SingleInstance::nextDeadline() const {
    std::optional<Clock::time_point> next;
    for (const auto& waiting : waiting_)
        if (!next || waiting.deadline < *next) next = waiting.deadline;
    return next;
}

bool SingleInstance::tryLock() {
    if (lock_ < 0) return false;
    int locked;
    do {
        locked = ::flock(lock_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0;
}

SingleInstance::HandOver SingleInstance::handOver(AppLaunchSurface surface, std::chrono::milliseconds timeout) {
    if (role_ != Role::alreadyRunning) return HandOver::notAnswered;
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    sockaddr_un address{};
    const socklen_t length = socketPath_.empty() ? 0 : pathAddress(socketPath_, address);
    for (;;) {
        // The holder ended (its socket goes just before its lock): this start is the first now.
        if (tryLock()) {
            role_ = Role::first;
            listen();
            return HandOver::tookOver;
        }
        // Not blocking: a backlog that a flood of connections filled is tried again, not waited on.
        constexpr int type = SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK;
        FileDescriptor connection(socketPath_.empty() ? -1 : ::socket(AF_UNIX, type, 0));
        const auto* to = reinterpret_cast<const sockaddr*>(&address);
        if (connection.get() >= 0 && ::connect(connection.get(), to, length) == 0) {
            // Only a process of our own user is the instance we look for.
            const auto peer = peerUser(connection.get());
            if (!peer || *peer != user_) {
                logger().error("The hand-over socket belongs to another user; nothing was sent");
                return HandOver::notAnswered;
            }
            if (sendAll(connection.get(), std::string(appLaunchSurfaceName(surface)) + "\n") &&
                readLine(connection.get(), acceptedReply.size(), deadline) == acceptedReply)
                return HandOver::handedOver;
            // Let go of unanswered: others that connected after it pushed it out, or the holder is ending.
        } else if (connection.get() >= 0 && errno != ECONNREFUSED && errno != ENOENT && errno != EINTR &&
                   errno != EAGAIN) {
            return HandOver::notAnswered;
        }
        // The holder may have taken the lock and not yet be listening, or be ending: keep trying until the deadline.
        const int left = millisecondsLeft(deadline);
        if (left == 0) return HandOver::notAnswered;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 50)));
    }
}

std::string SingleInstance::notAnsweringMessage() const {
    return "vindrel: another instance holds " + lockPath_.string() + " but does not answer";
}

}  // namespace vindrel
