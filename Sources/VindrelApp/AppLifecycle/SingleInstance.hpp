#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "VindrelCore/Domain/Models/AppLaunchOptions.hpp"

namespace vindrel {

// One Vindrel per support folder. The first start holds an flock on "vindrel.lock" there and listens on an
// abstract local socket named from the user and the folder; a later start finds the lock taken, hands over
// the surface it was asked to show and exits. The kernel drops the lock with its holder, so a crash leaves
// nothing that blocks the next start.
class SingleInstance {
public:
    enum class Role {
        first,           // holds the lock; answers later starts when `serverSocket()` is open
        alreadyRunning,  // another process holds the lock: hand over and exit
        unguarded,       // the folder or the lock file could not be made: run without the guard
    };

    static constexpr const char* lockFileName = "vindrel.lock";
    // A hand-over is one line: the surface's case name and a newline, within this many bytes.
    static constexpr std::size_t maximumMessageBytes = 64;
    static constexpr std::chrono::milliseconds handOverTimeout{2000};

    // Makes the folder (0700) and the lock file (0600) when missing and tries the lock. `user` is the
    // only user whose processes may hand over (and answer a hand-over); it is this process's own.
    static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& supportFolder, uid_t user = ::getuid());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return role_; }
    const std::filesystem::path& lockPath() const { return lockPath_; }
    // The listening socket to watch for readability; -1 when this start does not answer.
    int serverSocket() const { return server_; }

    // Serves one waiting connection: the surface a later start of our own user asked for, or none when
    // the peer is another user or sent anything else (what it sent is never logged).
    std::optional<AppLaunchSurface> answerPendingConnection(
        std::chrono::milliseconds readTimeout = std::chrono::milliseconds(250));

    // As a later start: sends the surface to the holder of the lock and waits for its answer. True when
    // the running instance took it.
    bool handOver(AppLaunchSurface surface, std::chrono::milliseconds timeout = handOverTimeout) const;
    // The line a later start prints when the holder does not answer.
    std::string notAnsweringMessage() const;

    // The abstract socket name (without the leading zero byte) for a folder and user.
    static std::string socketName(const std::filesystem::path& supportFolder, uid_t user);

private:
    SingleInstance(Role role, std::filesystem::path lockPath, std::string socketName, uid_t user)
        : role_(role), lockPath_(std::move(lockPath)), socketName_(std::move(socketName)), user_(user) {}
    void listen();

    Role role_;
    std::filesystem::path lockPath_;
    std::string socketName_;
    uid_t user_;
    int lock_ = -1;
    int server_ = -1;
};

}  // namespace vindrel
