#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Support/TemporaryDirectory.hpp"
#include "VindrelApp/AppLifecycle/SingleInstance.hpp"
#include "VindrelCore/Support/Logger.hpp"

using namespace vindrel;
using vindrel::test_support::TemporaryDirectory;
using namespace std::chrono_literals;

namespace {

// Waits (without a timer of its own) until the first instance has a connection to serve.
std::optional<AppLaunchSurface> answerNext(SingleInstance& first) {
    pollfd entry{first.serverSocket(), POLLIN, 0};
    if (::poll(&entry, 1, 5000) != 1) return std::nullopt;
    return first.answerPendingConnection();
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// A raw connection to the first instance's socket that sends exactly these bytes; what came back.
std::string sendRaw(const std::string& name, const std::string& bytes) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    std::string reply;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0) {
        (void)::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(socket, SHUT_WR);
        char buffer[16];
        ssize_t count;
        while ((count = ::recv(socket, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(socket);
    return reply;
}

}  // namespace

TEST(SingleInstanceTests, ALaterStartInTheSameFolderHandsItsSurfaceToTheFirst) {
    TemporaryDirectory directory;
    const auto folder = directory / "support" / "vindrel";
    auto first = SingleInstance::claim(folder);
    ASSERT_EQ(first->role(), SingleInstance::Role::first);
    ASSERT_GE(first->serverSocket(), 0);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "vindrel.lock"), 0600u);

    // The same folder spelled another way is the same instance.
    auto second = SingleInstance::claim(directory / "support" / "." / "vindrel" / "");
    ASSERT_EQ(second->role(), SingleInstance::Role::alreadyRunning);
    for (auto surface : {AppLaunchSurface::about, AppLaunchSurface::normal, AppLaunchSurface::recentHold}) {
        auto handedOver = std::async(std::launch::async, [&] { return second->handOver(surface); });
        EXPECT_EQ(answerNext(*first), surface);
        EXPECT_TRUE(handedOver.get());
    }

    // Another folder is guarded apart.
    auto elsewhere = SingleInstance::claim(directory / "other");
    EXPECT_EQ(elsewhere->role(), SingleInstance::Role::first);
    EXPECT_NE(SingleInstance::socketName(folder, ::getuid()), SingleInstance::socketName(directory / "other", ::getuid()));

    // Once the first ends, the next start takes over.
    first.reset();
    EXPECT_EQ(SingleInstance::claim(folder)->role(), SingleInstance::Role::first);
}

TEST(SingleInstanceTests, AHolderThatDoesNotAnswerFailsTheHandOverWithItsLockPath) {
    TemporaryDirectory directory;
    auto first = SingleInstance::claim(directory.path());
    auto second = SingleInstance::claim(directory.path());
    ASSERT_EQ(second->role(), SingleInstance::Role::alreadyRunning);
    // The first never serves the connection, as when it is stopped.
    EXPECT_FALSE(second->handOver(AppLaunchSurface::about, 50ms));
    EXPECT_EQ(second->notAnsweringMessage(),
              "vindrel: another instance holds " + (directory.path() / "vindrel.lock").string() + " but does not answer");
}

TEST(SingleInstanceTests, AnythingButOneSurfaceNameIsIgnoredAndNeverLogged) {
    TemporaryDirectory directory;
    auto first = SingleInstance::claim(directory.path());
    const auto name = SingleInstance::socketName(directory.path(), ::getuid());
    ScopedLogCapture capture;
    for (const std::string& bytes : {std::string("secret-title\n"), std::string("about"), std::string("about\nabout\n"),
                                    std::string(200, 'a') + "\n", std::string("About\n"), std::string()}) {
        auto reply = std::async(std::launch::async, [&] { return sendRaw(name, bytes); });
        EXPECT_EQ(answerNext(*first), std::nullopt) << bytes.size();
        EXPECT_EQ(reply.get(), "") << bytes.size();
    }
    for (const auto& message : capture.sink().messages()) {
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        EXPECT_EQ(message.find("aaaa"), std::string::npos) << message;
    }
    auto accepted = std::async(std::launch::async, [&] { return sendRaw(name, "settings\n"); });
    EXPECT_EQ(answerNext(*first), AppLaunchSurface::settings);
    EXPECT_EQ(accepted.get(), "ok\n");
}

TEST(SingleInstanceTests, AnotherUsersConnectionIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    TemporaryDirectory directory;
    auto first = SingleInstance::claim(directory.path());
    ASSERT_GE(first->serverSocket(), 0);
    const auto name = SingleInstance::socketName(directory.path(), ::getuid());
    ScopedLogCapture capture;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Abstract sockets carry no file permissions: only the peer check keeps this user out.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(sendRaw(name, "about\n").empty() ? 0 : 1);
    }
    EXPECT_EQ(answerNext(*first), std::nullopt);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto messages = capture.sink().messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Refused a hand-over from user 65534"), messages.end());
}

TEST(SingleInstanceTests, ALockLeftByACrashedInstanceIsTakenOver) {
    TemporaryDirectory directory;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto crashed = SingleInstance::claim(directory.path());
        const char role = crashed->role() == SingleInstance::Role::first ? 'f' : 'x';
        (void)::write(ready[1], &role, 1);
        ::raise(SIGKILL);
    }
    ::close(ready[1]);
    char role = 0;
    ASSERT_EQ(::read(ready[0], &role, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(role, 'f');
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(std::filesystem::exists(directory / "vindrel.lock"));

    auto next = SingleInstance::claim(directory.path());
    ASSERT_EQ(next->role(), SingleInstance::Role::first);
    auto later = SingleInstance::claim(directory.path());
    auto handedOver = std::async(std::launch::async, [&] { return later->handOver(AppLaunchSurface::sidebar); });
    EXPECT_EQ(answerNext(*next), AppLaunchSurface::sidebar);
    EXPECT_TRUE(handedOver.get());
}

TEST(SingleInstanceTests, AFolderThatCannotBeMadeRunsUnguarded) {
    TemporaryDirectory directory;
    std::ofstream(directory / "file") << "x";
    ScopedLogCapture capture;
    auto instance = SingleInstance::claim(directory / "file" / "support");
    EXPECT_EQ(instance->role(), SingleInstance::Role::unguarded);
    EXPECT_LT(instance->serverSocket(), 0);
    EXPECT_FALSE(instance->handOver(AppLaunchSurface::about, 0ms));
    ASSERT_FALSE(capture.sink().messages().empty());
    EXPECT_TRUE(capture.sink().messages().front().starts_with("Running without the single-instance lock: "));
}
