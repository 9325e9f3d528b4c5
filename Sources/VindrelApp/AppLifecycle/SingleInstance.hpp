#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "VindrelCore/Domain/Models/AppLaunchOptions.hpp"

namespace vindrel {

// One Vindrel per support folder. The first start holds an flock on "vindrel.lock" there and listens on a socket
// file beside it (a folder only the user can write, so no one else can take the name first); a later start finds
// the lock taken, hands over the surface it was asked to show and exits, or, when the holder ends meanwhile, takes
// the lock and starts in its place. The kernel drops the lock with its holder, so a crash leaves nothing that blocks
// the next start: the next holder removes the old socket file and makes its own.
class SingleInstance {
public:
    enum class Role {
        first,           // holds the lock; answers later starts when `descriptor()` is open
        alreadyRunning,  // another process holds the lock: hand over and exit
        unguarded,       // the folder or the lock file could not be made: run without the guard
    };
    using Clock = std::chrono::steady_clock;

    static constexpr const char* lockFileName = "vindrel.lock";
    static constexpr const char* socketFileName = "vindrel.sock";
    // A hand-over is one line: the surface's case name and a newline, within this many bytes.
    static constexpr std::size_t maximumMessageBytes = 64;
    static constexpr std::chrono::milliseconds handOverTimeout{2000};
    // A connection has this long to send its line; at most this many wait at once, the oldest let go first.
    static constexpr std::chrono::milliseconds connectionDeadline{1000};
    static constexpr std::size_t maximumWaitingConnections = 8;

    // Makes the folder (0700) and the lock file (0600) when missing and tries the lock. `user` is the
    // only user whose processes may hand over (and answer a hand-over); it is this process's own.
    static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& supportFolder, uid_t user = ::getuid());
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return role_; }
    const std::filesystem::path& lockPath() const { return lockPath_; }
    // The socket file later starts connect to; empty when no folder fit for it was found.
    const std::filesystem::path& socketPath() const { return socketPath_; }
    // Readable whenever a later start connects or a waiting connection sent something; -1 when this start does
    // not answer.
    int descriptor() const { return events_; }

    // Never blocks: takes the connections that wait, reads what they sent, answers each that named a surface and
    // lets go of those past their deadline or out of turn. The surfaces asked for by later starts of our own user,
    // in order; a peer of another user, or one that sent anything else, is dropped (what it sent is never logged).
    std::vector<AppLaunchSurface> serveHandOvers(Clock::time_point now = Clock::now());
    // From now on a surface taken is answered by answerHandOvers(), not at once: the later start returns once the
    // surface is ready for the user (a panel that takes typing holds the keyboard), so keys typed after it reach it.
    void deferAnswers() { answersDeferred_ = true; }
    // Answers every later start whose surface was taken and not answered yet.
    void answerHandOvers();
    bool hasUnansweredHandOvers() const { return !unanswered_.empty(); }
    // When the next waiting connection runs out of time; none while none waits.
    std::optional<Clock::time_point> nextDeadline() const;
    std::size_t waitingConnectionCount() const { return waiting_.size(); }

    enum class HandOver {
        handedOver,   // the running instance took the surface
        tookOver,     // the holder ended meanwhile: this start holds the lock now, as the first
        notAnswered,  // no answer before the timeout
    };
    // As a later start: sends the surface to the holder of the lock and waits for its answer, until the timeout. A
    // connection let go of unanswered (pushed out by others waiting) is made again; a holder that ended (its socket
    // gone, the lock free) leaves the lock to this start, which takes it and listens.
    HandOver handOver(AppLaunchSurface surface, std::chrono::milliseconds timeout = handOverTimeout);
    // The line a later start prints when the holder does not answer.
    std::string notAnsweringMessage() const;

    // Where the socket of a folder lives: in the folder when it is the user's own and closed to others and the
    // path fits a socket address, else in `$XDG_RUNTIME_DIR` under the same checks, else in a folder of the user's
    // own in the shared temporary folder ("vindrel-<uid>", made 0700 when missing, used only when it is a real
    // folder of the user's closed to everyone else); empty when none will do.
    static std::filesystem::path socketPathFor(const std::filesystem::path& supportFolder, uid_t user,
                                               const std::filesystem::path& sharedTemporaryFolder = "/tmp");

private:
    struct Waiting {
        int socket;
        Clock::time_point deadline;
        std::string received;
    };

    SingleInstance(Role role, std::filesystem::path lockPath, std::filesystem::path socketPath, uid_t user)
        : role_(role), lockPath_(std::move(lockPath)), socketPath_(std::move(socketPath)), user_(user) {}
    void listen();
    // Takes the lock without waiting; true when this start holds it now.
    bool tryLock();
    void acceptWaiting(Clock::time_point now);
    // Reads what the connection sent; true when it is done with (answered or dropped).
    bool readWaiting(Waiting& waiting, Clock::time_point now, std::vector<AppLaunchSurface>& surfaces);
    void release(Waiting& waiting);

    Role role_;
    std::filesystem::path lockPath_;
    std::filesystem::path socketPath_;
    uid_t user_;
    int lock_ = -1;
    int server_ = -1;
    int events_ = -1;
    // Oldest first.
    std::vector<Waiting> waiting_;
    bool answersDeferred_ = false;
    // Connections whose surface was taken, waiting for their answer.
    std::vector<int> unanswered_;
};

}  // namespace vindrel
