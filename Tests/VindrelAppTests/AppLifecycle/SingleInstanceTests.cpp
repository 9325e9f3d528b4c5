/*
 * Tests the single-instance lock and the hand-over of a launch surface with real lock files, Unix
 * sockets and child processes in temporary folders. A later start's handOver blocks until the
 * holder replies, so it runs on another thread while the test thread polls the holder's descriptor
 * and serves it through answerNext. Raw sockets play clients that send wrong bytes or nothing, and
 * pipes to forked children fix the order of steps between processes. Where deadlines matter, the
 * test passes the time to serveHandOvers instead of waiting for it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <functional>
#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/AppLifecycle/SingleInstance.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using vindrel::test_support::TemporaryDirectory;
using namespace std::chrono_literals;

namespace {

// Waits (without a timer of its own) until the first instance has dealt with the next connection: the surface it
// named, or none when it was dropped. `now` stands for the time of every serve when given.
std::optional<AppLaunchSurface> answerNext(SingleInstance& first,
                                           std::optional<SingleInstance::Clock::time_point> now = std::nullopt) {
    for (;;) {
        pollfd entry{first.descriptor(), POLLIN, 0};
        // A holder with nothing ready for five seconds also gives nullopt, the same result as a
        // dropped connection, so a stuck test fails instead of hanging.
        if (::poll(&entry, 1, 5000) != 1) return std::nullopt;
        const auto surfaces = first.serveHandOvers(now.value_or(SingleInstance::Clock::now()));
        if (!surfaces.empty()) return surfaces.front();
        // No surface and nobody waiting means the connection was dropped. If one still waits, its
        // bytes have not all arrived, so the loop polls again.
        if (first.waitingConnectionCount() == 0) return std::nullopt;
    }
}

// The mask keeps the nine permission bits and drops the file type and the sticky bit. When stat
// fails, the zeroed struct gives 0, which matches none of the expected modes.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most one byte less than the field leaves the zeroed last byte as terminator; a
    // longer path would be cut off, so callers pass paths that fit.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// A connection to the socket at the path; -1 when it cannot be made.
int connectTo(const std::filesystem::path& path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = addressOf(path);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return socket;
    ::close(socket);
    return -1;
}

// A raw connection to the first instance's socket that sends exactly these bytes; what came back.
std::string sendRaw(const std::filesystem::path& path, const std::string& bytes) {
    // Sends, closes the writing side so the server sees the end of the input, then reads until the
    // server closes. That read blocks, so the holder has to be served from another thread
    // meanwhile. A failed connection and a close without a reply both give "".
    const int socket = connectTo(path);
    std::string reply;
    if (socket >= 0) {
        (void)::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(socket, SHUT_WR);
        char buffer[16];
        ssize_t count;
        while ((count = ::recv(socket, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(count));
        ::close(socket);
    }
    return reply;
}

// Runs `body` in a child process; its exit status (0 when the body returned true).
template <class Body>
pid_t runChild(Body body) {
    const pid_t child = ::fork();
    // `_exit` ends the child without running the exit handlers or flushing the buffers it copied
    // from the test process.
    if (child == 0) ::_exit(body() ? 0 : 1);
    return child;
}

int exitStatusOf(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    // A child killed by a signal gives 128 plus its number, as shells do, so SIGKILL (9) reads as
    // 137 and cannot pass for success. A failed wait gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(SingleInstanceTests, ALaterStartInTheSameFolderHandsItsSurfaceToTheFirst) {
    TemporaryDirectory directory;
    const auto folder = directory / "support" / "vindrel";
    auto first = SingleInstance::claim(folder);
    ASSERT_EQ(first->role(), SingleInstance::Role::first);
    ASSERT_GE(first->descriptor(), 0);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "vindrel.lock"), 0600u);

    // The same folder spelled another way is the same instance.
    auto second = SingleInstance::claim(directory / "support" / "." / "vindrel" / "");
    ASSERT_EQ(second->role(), SingleInstance::Role::alreadyRunning);
    for (auto surface : {AppLaunchSurface::about, AppLaunchSurface::normal, AppLaunchSurface::recentHold}) {
        // `second` serves all three rounds, so a later start can hand over more than once; each
        // future is finished before the next round begins.
        auto handedOver = std::async(std::launch::async, [&] { return second->handOver(surface); });
        EXPECT_EQ(answerNext(*first), surface);
        EXPECT_EQ(handedOver.get(), SingleInstance::HandOver::handedOver);
    }

    // Another folder is guarded apart.
    auto elsewhere = SingleInstance::claim(directory / "other");
    EXPECT_EQ(elsewhere->role(), SingleInstance::Role::first);
    EXPECT_EQ(first->socketPath(), folder / "vindrel.sock");
    EXPECT_EQ(elsewhere->socketPath(), directory / "other" / "vindrel.sock");

    // Once the first ends, the next start takes over; the socket file went with it.
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(folder / "vindrel.sock"));
    // `second` still exists here, but it never got the lock, so it does not keep this claim from
    // becoming the first.
    EXPECT_EQ(SingleInstance::claim(folder)->role(), SingleInstance::Role::first);
}

// The running instance answers once the surface is ready for the user (a search panel holding the keyboard): the
// later start returns then, not when the surface was merely taken; one ending answers what it took.
TEST(SingleInstanceTests, ADeferredAnswerHoldsTheLaterStartUntilGiven) {
    TemporaryDirectory directory;
    const auto folder = directory / "vindrel";
    auto first = SingleInstance::claim(folder);
    ASSERT_EQ(first->role(), SingleInstance::Role::first);
    // From here serving still returns the surface, but the reply is held back until
    // answerHandOvers or the holder's destruction.
    first->deferAnswers();
    auto second = SingleInstance::claim(folder);
    // The ending round has to come last, since it destroys `first`.
    for (const bool ending : {false, true}) {
        SCOPED_TRACE(ending ? "the holder ends" : "answered");
        auto handedOver = std::async(std::launch::async, [&] { return second->handOver(AppLaunchSurface::search); });
        EXPECT_EQ(answerNext(*first), AppLaunchSurface::search);
        EXPECT_TRUE(first->hasUnansweredHandOvers());
        EXPECT_EQ(handedOver.wait_for(100ms), std::future_status::timeout) << "returned before the answer";
        if (ending) first.reset();
        else first->answerHandOvers();
        EXPECT_EQ(handedOver.get(), SingleInstance::HandOver::handedOver);
    }
}

TEST(SingleInstanceTests, AHolderThatDoesNotAnswerFailsTheHandOverWithItsLockPath) {
    TemporaryDirectory directory;
    // `first` must stay alive through the hand-over: it keeps the lock, and with the lock free the
    // second would take over instead of reporting that nobody answered.
    auto first = SingleInstance::claim(directory.path());
    auto second = SingleInstance::claim(directory.path());
    ASSERT_EQ(second->role(), SingleInstance::Role::alreadyRunning);
    // The first never serves the connection, as when it is stopped.
    EXPECT_EQ(second->handOver(AppLaunchSurface::about, 50ms), SingleInstance::HandOver::notAnswered);
    EXPECT_EQ(second->notAnsweringMessage(),
              "vindrel: another instance holds " + (directory.path() / "vindrel.lock").string() + " but does not answer");
}

TEST(SingleInstanceTests, AnythingButOneSurfaceNameIsIgnoredAndNeverLogged) {
    TemporaryDirectory directory;
    auto first = SingleInstance::claim(directory.path());
    const auto name = first->socketPath();
    // Capturing starts before the first bad message is served, so whatever is logged about them is
    // seen.
    ScopedLogCapture capture;
    // Each input breaks the form of one known name and a newline in its own way: an unknown name,
    // no newline, two lines, 201 bytes, a capital letter, and nothing at all.
    for (const std::string& bytes : {std::string("secret-title\n"), std::string("about"), std::string("about\nabout\n"),
                                    std::string(200, 'a') + "\n", std::string("About\n"), std::string()}) {
        auto reply = std::async(std::launch::async, [&] { return sendRaw(name, bytes); });
        EXPECT_EQ(answerNext(*first), std::nullopt) << bytes.size();
        EXPECT_EQ(reply.get(), "") << bytes.size();
    }
    for (const auto& message : capture.sink().messages()) {
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        // Four letters are enough to catch a shortened excerpt of the long input as well.
        EXPECT_EQ(message.find("aaaa"), std::string::npos) << message;
    }
    // A well-formed line on the same socket is still accepted, which shows that the refusals came
    // from the bytes and not from a holder that had stopped serving.
    auto accepted = std::async(std::launch::async, [&] { return sendRaw(name, "settings\n"); });
    EXPECT_EQ(answerNext(*first), AppLaunchSurface::settings);
    EXPECT_EQ(accepted.get(), "ok\n");
}

TEST(SingleInstanceTests, AnotherUserCanNeitherTakeTheSocketsNameNorReachIt) {
    // Only a privileged process may switch to another user id, as the children below do.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TemporaryDirectory directory;
    const auto folder = directory / "support";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    const auto path = SingleInstance::socketPathFor(folder, ::getuid());
    ASSERT_EQ(path, folder / "vindrel.sock");
    const pid_t squatter = runChild([&] {
        // The group goes first: once the user id is dropped, the process may no longer change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return false;
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = addressOf(path);
        // The bind has to fail for lack of permission on the folder, not for another reason such
        // as a name already taken, hence the check of errno.
        return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == EACCES;
    });
    EXPECT_EQ(exitStatusOf(squatter), 0) << "another user could make the socket file";

    auto first = SingleInstance::claim(folder);
    ASSERT_GE(first->descriptor(), 0);
    ASSERT_EQ(first->socketPath(), path);
    const pid_t stranger = runChild([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return false;
        return connectTo(path) < 0 && errno == EACCES;
    });
    EXPECT_EQ(exitStatusOf(stranger), 0) << "another user reached the socket";
    // The refused connection must not have reached the queue either, so there is nothing to serve
    // and nobody waiting.
    EXPECT_TRUE(first->serveHandOvers().empty());
    EXPECT_EQ(first->waitingConnectionCount(), 0u);
}

TEST(SingleInstanceTests, TheLockHolderReplacesWhateverHasTheSocketsNameAndLaterStartsReachOnlyIt) {
    TemporaryDirectory directory;
    const auto path = SingleInstance::socketPathFor(directory.path(), ::getuid());
    ASSERT_EQ(path, directory / "vindrel.sock");
    // A process of our own without the lock listens under the name first (a leftover, or a squatter).
    int ready[2];
    // `ready` tells the test that the child is listening, and `done` tells the child that the
    // hand-over is over and it may look at its queue.
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t squatter = runChild([&] {
        // Non-blocking, so that the accept at the end returns EAGAIN on an empty queue instead of
        // waiting for a connection that should never come.
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const auto address = addressOf(path);
        if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 4) != 0)
            return false;
        (void)::write(ready[1], "r", 1);
        char byte;
        (void)::read(done[0], &byte, 1);
        // Nothing was ever sent its way.
        return ::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK) < 0 && errno == EAGAIN;
    });
    char byte = 0;
    // Without this wait the claim could run before the child has bound the name, and there would
    // be nothing to replace.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    // Binding a Unix socket to a path that exists fails with EADDRINUSE, so the claim has to clear
    // the child's socket file away before its own can listen there.
    auto first = SingleInstance::claim(directory.path());
    ASSERT_EQ(first->role(), SingleInstance::Role::first);
    ASSERT_GE(first->descriptor(), 0);
    auto later = SingleInstance::claim(directory.path());
    auto handedOver = std::async(std::launch::async, [&] { return later->handOver(AppLaunchSurface::about); });
    EXPECT_EQ(answerNext(*first), AppLaunchSurface::about);
    EXPECT_EQ(handedOver.get(), SingleInstance::HandOver::handedOver);
    (void)::write(done[1], "d", 1);
    // The child exits with 0 only if its queue stayed empty; even a connection that was made and
    // closed again would still be there to accept.
    EXPECT_EQ(exitStatusOf(squatter), 0) << "the squatter was reached";
    for (int end : {ready[0], ready[1], done[0], done[1]}) ::close(end);
}

TEST(SingleInstanceTests, TheSocketGoesOnlyWhereNoOtherUserCanWrite) {
    TemporaryDirectory directory;
    const auto runtime = directory / "runtime";
    const auto open = directory / "open";
    // The 100 letters and "/vindrel.sock" make 113 characters before the parent path is counted,
    // more than the 108 bytes Linux has for a socket address.
    const auto deep = directory / std::string(100, 'd');
    const auto shared = directory / "tmp";
    for (const auto& folder : {runtime, open, deep, shared}) std::filesystem::create_directories(folder);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::filesystem::permissions(open, std::filesystem::perms::all);
    // Set up like the usual shared temporary folder: everyone may write, but the sticky bit keeps
    // users from removing or renaming each other's entries.
    std::filesystem::permissions(shared, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string, because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    const auto user = ::getuid();
    const auto temporary = shared / ("vindrel-" + std::to_string(user));

    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // This folder is private and short enough, so the socket goes straight into it under its plain
    // name.
    EXPECT_EQ(SingleInstance::socketPathFor(runtime, user, shared), runtime / "vindrel.sock");
    const auto fallback = SingleInstance::socketPathFor(open, user, shared);
    EXPECT_EQ(fallback.parent_path(), runtime) << "a folder others may write to";
    EXPECT_EQ(SingleInstance::socketPathFor(deep, user, shared).parent_path(), runtime)
        << "too long for a socket address";
    // Both folders fall back to the same runtime folder, so the file names must differ or two
    // separate instances would collide there.
    EXPECT_NE(SingleInstance::socketPathFor(deep, user, shared), fallback) << "each folder has its own";
    EXPECT_FALSE(std::filesystem::exists(temporary)) << "made only when needed";

    // Without a private runtime folder, a folder of the user's own in the shared temporary one, under the same name.
    std::filesystem::permissions(runtime, std::filesystem::perms::all);
    // The file name is the same as in the runtime folder, so it depends on the guarded folder and
    // not on where the socket ends up.
    EXPECT_EQ(SingleInstance::socketPathFor(open, user, shared), temporary / fallback.filename());
    EXPECT_EQ(modeOf(temporary), 0700u);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstance::socketPathFor(deep, user, shared).parent_path(), temporary);

    // A later start with a folder too long for a socket address is still answered.
    auto first = SingleInstance::claim(deep);
    ASSERT_EQ(first->role(), SingleInstance::Role::first);
    ASSERT_GE(first->descriptor(), 0);
    // claim takes no shared folder, so the real /tmp is used here instead of the test's own.
    EXPECT_EQ(first->socketPath().parent_path(), std::filesystem::path("/tmp") / ("vindrel-" + std::to_string(user)));
    auto later = SingleInstance::claim(deep);
    auto handedOver = std::async(std::launch::async, [&] { return later->handOver(AppLaunchSurface::about); });
    EXPECT_EQ(answerNext(*first), AppLaunchSurface::about);
    EXPECT_EQ(handedOver.get(), SingleInstance::HandOver::handedOver);
    // If there was no earlier value, the variable is already unset at this point and needs no
    // restoring.
    if (previous) ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
}

TEST(SingleInstanceTests, TheTemporaryFolderIsUsedOnlyWhenItIsTheUsersOwnAndClosedToOthers) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::unsetenv("XDG_RUNTIME_DIR");
    const auto user = ::getuid();
    const std::string name = "vindrel-" + std::to_string(user);
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        // Runs after the shared folder is made and before the path is asked for, to put in place
        // the one thing that should cause the refusal.
        std::function<void(const fs::path& shared)> arrange;
        uid_t user;
    };
    const std::vector<Case> cases{
        {"a link to a folder of the user's", [&](const fs::path& shared) {
             // The target is owned by the user and closed to others, so it would pass by itself;
             // the link is the only reason left to refuse.
             fs::create_directory(shared / "elsewhere");
             fs::permissions(shared / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(shared / "elsewhere", shared / name);
         }, user},
        {"a folder others may read", [&](const fs::path& shared) {
             fs::create_directory(shared / name);
             // Group and others get read permission but not write, so reading alone must be enough
             // for a refusal.
             fs::permissions(shared / name, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
         }, user},
        {"a folder of another user", [](const fs::path&) {}, user + 1},
        {"a shared folder others may write to without the sticky bit",
         [](const fs::path& shared) { fs::permissions(shared, fs::perms::all); }, user},
    };
    for (const auto& refused : cases) {
        TemporaryDirectory directory;
        const auto shared = directory / "tmp";
        fs::create_directory(shared);
        fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
        // Follows the sticky permissions because the last case replaces them: setting perms::all
        // alone drops the sticky bit.
        refused.arrange(shared);
        // 120 letters are too long for a socket address and no runtime folder is set, which leaves
        // only the temporary folder. An empty path means that it was refused.
        EXPECT_EQ(SingleInstance::socketPathFor(directory / std::string(120, 'd'), refused.user, shared), fs::path())
            << refused.what;
    }
    if (previous) ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
}

TEST(SingleInstanceTests, ALaterStartThatMeetsTheHolderEndingTakesItsPlace) {
    TemporaryDirectory directory;
    auto first = SingleInstance::claim(directory.path());
    auto second = SingleInstance::claim(directory.path());
    ASSERT_EQ(second->role(), SingleInstance::Role::alreadyRunning);
    // The first ends between the second's claim and its hand-over: socket gone, then the lock.
    first.reset();
    EXPECT_EQ(second->handOver(AppLaunchSurface::about), SingleInstance::HandOver::tookOver);
    // The hand-over changes the role of the same object, so a caller has to look at the role again
    // after tookOver and serve from then on.
    EXPECT_EQ(second->role(), SingleInstance::Role::first);
    ASSERT_GE(second->descriptor(), 0);

    // A third start shows that the instance which took over really holds the lock and answers on
    // its socket.
    auto third = SingleInstance::claim(directory.path());
    ASSERT_EQ(third->role(), SingleInstance::Role::alreadyRunning);
    auto handedOver = std::async(std::launch::async, [&] { return third->handOver(AppLaunchSurface::settings); });
    EXPECT_EQ(answerNext(*second), AppLaunchSurface::settings);
    EXPECT_EQ(handedOver.get(), SingleInstance::HandOver::handedOver);
}

TEST(SingleInstanceTests, AHandOverPushedOutByAFloodOfConnectionsIsMadeAgain) {
    TemporaryDirectory directory;
    auto first = SingleInstance::claim(directory.path());
    ASSERT_GE(first->descriptor(), 0);
    auto later = SingleInstance::claim(directory.path());
    auto handedOver = std::async(std::launch::async, [&] { return later->handOver(AppLaunchSurface::about); });
    // Once the later start waits to be accepted, more connections than may wait at once arrive behind it, so the
    // holder's next turn lets go of it unanswered.
    pollfd entry{first->descriptor(), POLLIN, 0};
    // Polling only shows that the later start's connection is queued; nothing is accepted yet, so
    // the flood is certain to arrive behind it.
    ASSERT_EQ(::poll(&entry, 1, 5000), 1);
    std::vector<int> flood;
    // Nothing is served during this loop, so these connections rest in the listen backlog. It must
    // have room for all of them, because a blocking connect waits when the backlog is full.
    for (std::size_t index = 0; index < SingleInstance::maximumWaitingConnections + 4; ++index)
        flood.push_back(connectTo(first->socketPath()));
    EXPECT_TRUE(first->serveHandOvers().empty());
    // The surface can arrive only because the later start connected again after being dropped; the
    // flood's sockets are still open at this point.
    EXPECT_EQ(answerNext(*first), AppLaunchSurface::about);
    EXPECT_EQ(handedOver.get(), SingleInstance::HandOver::handedOver);
    for (int socket : flood) ::close(socket);
}

TEST(SingleInstanceTests, SilentConnectionsNeitherHoldTheServerNorCrowdOutARealHandOver) {
    TemporaryDirectory directory;
    auto first = SingleInstance::claim(directory.path());
    ASSERT_GE(first->descriptor(), 0);
    const auto path = first->socketPath();
    constexpr int silent = 40;
    // Another process of our own opens many connections and sends nothing on them; it learns whether each was let go.
    int connected[2];
    int finish[2];
    ASSERT_EQ(::pipe(connected), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t stalling = runChild([&] {
        std::vector<int> sockets;
        // The child may block here once the backlog is full, so the parent has to keep serving
        // while the connections are made.
        for (int i = 0; i < silent; ++i) sockets.push_back(connectTo(path));
        (void)::write(connected[1], "c", 1);
        char byte;
        (void)::read(finish[0], &byte, 1);
        // recv returns 0 only when the holder closed its end; a connection still open gives an
        // error because of MSG_DONTWAIT. All 40 must have been closed.
        return std::all_of(sockets.begin(), sockets.end(), [](int socket) {
            char buffer[4];
            return socket >= 0 && ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT) == 0;
        });
    });
    // Serving never waits on a connection: it is called whenever something is ready, until all have connected.
    ScopedLogCapture capture;
    // Every serve below is given this time or one derived from it, so deadlines pass only when the
    // test says so, however slowly it runs.
    const auto start = SingleInstance::Clock::now();
    for (;;) {
        pollfd entries[2]{{first->descriptor(), POLLIN, 0}, {connected[0], POLLIN, 0}};
        ASSERT_GT(::poll(entries, 2, 5000), 0);
        EXPECT_TRUE(first->serveHandOvers(start).empty());
        EXPECT_LE(first->waitingConnectionCount(), SingleInstance::maximumWaitingConnections);
        // Both conditions are needed: the child's byte says that all have connected, and a quiet
        // descriptor says that the holder has taken them in.
        if ((entries[1].revents & POLLIN) != 0 && (entries[0].revents & POLLIN) == 0) break;
    }
    first->serveHandOvers(start);
    // Holds only while the maximum is at most 40; if it is raised beyond that, `silent` has to
    // grow with it.
    EXPECT_EQ(first->waitingConnectionCount(), SingleInstance::maximumWaitingConnections);
    EXPECT_EQ(first->nextDeadline(), start + SingleInstance::connectionDeadline);

    // A real later start still gets through, pushing out the connection that waited longest.
    auto later = SingleInstance::claim(directory.path());
    auto handedOver = std::async(std::launch::async, [&] { return later->handOver(AppLaunchSurface::settings); });
    EXPECT_EQ(answerNext(*first, start), AppLaunchSurface::settings);
    EXPECT_EQ(handedOver.get(), SingleInstance::HandOver::handedOver);

    // The silent ones go once their deadline passed, and not before.
    first->serveHandOvers(start + SingleInstance::connectionDeadline - 1ms);
    // One fewer than the maximum: a silent connection was pushed out for the real start, whose own
    // connection went once it was answered. One millisecond before the deadline the others still
    // wait.
    EXPECT_EQ(first->waitingConnectionCount(), SingleInstance::maximumWaitingConnections - 1);
    // The deadline itself already counts as passed, and with nobody waiting there is no next
    // deadline.
    first->serveHandOvers(start + SingleInstance::connectionDeadline);
    EXPECT_EQ(first->waitingConnectionCount(), 0u);
    EXPECT_EQ(first->nextDeadline(), std::nullopt);
    (void)::write(finish[1], "f", 1);
    EXPECT_EQ(exitStatusOf(stalling), 0) << "a silent connection was never let go";
    for (int end : {connected[0], connected[1], finish[0], finish[1]}) ::close(end);
}

TEST(SingleInstanceTests, ALockLeftByACrashedInstanceIsTakenOver) {
    TemporaryDirectory directory;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL ends the child without running destructors, so nothing is tidied up and the lock
        // file stays behind. The role goes through the pipe first, to prove that the child really
        // held the lock.
        auto crashed = SingleInstance::claim(directory.path());
        const char role = crashed->role() == SingleInstance::Role::first ? 'f' : 'x';
        (void)::write(ready[1], &role, 1);
        ::raise(SIGKILL);
    }
    ::close(ready[1]);
    // With the parent's copy of the write end closed, the read below returns 0 instead of hanging
    // if the child dies before it reports.
    char role = 0;
    ASSERT_EQ(::read(ready[0], &role, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(role, 'f');
    int status = 0;
    // Waiting for the child makes sure it is gone, and its lock with it, before the next claim is
    // tried.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The file outlives its holder, so its mere existence must not count as a running instance;
    // what matters is the lock held on it.
    ASSERT_TRUE(std::filesystem::exists(directory / "vindrel.lock"));

    auto next = SingleInstance::claim(directory.path());
    ASSERT_EQ(next->role(), SingleInstance::Role::first);
    auto later = SingleInstance::claim(directory.path());
    auto handedOver = std::async(std::launch::async, [&] { return later->handOver(AppLaunchSurface::sidebar); });
    EXPECT_EQ(answerNext(*next), AppLaunchSurface::sidebar);
    EXPECT_EQ(handedOver.get(), SingleInstance::HandOver::handedOver);
}

TEST(SingleInstanceTests, AFolderThatCannotBeMadeRunsUnguarded) {
    TemporaryDirectory directory;
    // A regular file stands where a parent folder is needed, so making the folder fails even for
    // root, which permissions alone would not stop.
    std::ofstream(directory / "file") << "x";
    ScopedLogCapture capture;
    auto instance = SingleInstance::claim(directory / "file" / "support");
    EXPECT_EQ(instance->role(), SingleInstance::Role::unguarded);
    EXPECT_LT(instance->descriptor(), 0);
    // Without a lock there is no holder to reach or replace, so the hand-over reports notAnswered
    // and the role stays unguarded.
    EXPECT_EQ(instance->handOver(AppLaunchSurface::about, 0ms), SingleInstance::HandOver::notAnswered);
    ASSERT_FALSE(capture.sink().messages().empty());
    EXPECT_TRUE(capture.sink().messages().front().starts_with("Running without the single-instance lock: "));
}
