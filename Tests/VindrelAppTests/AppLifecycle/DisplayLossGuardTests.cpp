#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "VindrelApp/AppLifecycle/DisplayLossGuard.hpp"
#include "VindrelCore/Support/LogRepeatLimiter.hpp"
#include "VindrelCore/Support/Logger.hpp"
#include "VindrelPlatform/X11/X11Connection.hpp"
#include "VindrelPlatform/X11/X11InputSupport.hpp"

using namespace vindrel;

TEST(DisplayLossGuardTests, CuttingTheDisplayConnectionsShutsDownOnlySocketsThatLeadToAnXServer) {
    // A stand-in server under an abstract name of the X server's kind.
    const std::string name = "/tmp/.X11-unix/Xvindrel-test-" + std::to_string(::getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(server, 4), 0);
    const int display = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(display, reinterpret_cast<const sockaddr*>(&address), length), 0);
    int other[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);

    EXPECT_EQ(DisplayLossGuard::cutDisplayConnections(), 1);
    char byte = 0;
    EXPECT_EQ(::recv(display, &byte, 1, MSG_DONTWAIT), 0) << "a wait on the display ends at once";
    EXPECT_EQ(::send(other[0], "a", 1, MSG_NOSIGNAL), 1) << "other sockets are left alone";
    EXPECT_EQ(::recv(other[1], &byte, 1, MSG_DONTWAIT), 1);
    for (int descriptor : {server, display, other[0], other[1]}) ::close(descriptor);
    x11::refuseNewConnections(false);
}

// A stopped server takes a new connection into its backlog and never sends the setup that xcb_connect waits for,
// without a deadline: after the cut, what starts a connection (a keyboard tap begun as the stop unblocked) must fail
// at once instead of holding the ordered stop until the watchdog gives up.
TEST(DisplayLossGuardTests, AfterTheCutNoNewConnectionToTheDisplayIsOpened) {
    // A stand-in for a stopped server under a display number of its own, in the abstract namespace xcb tries first.
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    std::string display;
    for (int number = 7000 + ::getpid() % 1000; display.empty() && number < 9000; ++number) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(server, reinterpret_cast<const sockaddr*>(&address), length) == 0) display = ":" + std::to_string(number);
    }
    ASSERT_FALSE(display.empty());
    ASSERT_EQ(::listen(server, 8), 0);

    DisplayLossGuard::cutDisplayConnections();
    auto connecting = std::async(std::launch::async, [display] {
        xcb_connection_t* connection = x11::connectToDisplay(display);
        const bool opened = connection != nullptr;
        if (connection) xcb_disconnect(connection);
        return opened || x11::X11Connection(display).isConnected();
    });
    const bool answered = connecting.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "a new connection waited on a server that does not answer";
    // Closing the stand-in resets a connection still waiting, so a failure ends too.
    ::close(server);
    EXPECT_FALSE(connecting.get());
    x11::refuseNewConnections(false);
}

TEST(DisplayLossGuardTests, OnceStoppedInOrderASignalEndsTheProgramAtOnceFromTheWatchdogsThreadWithoutStoppingAgain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Stopping again would end with another status.
            DisplayLossGuard guard([] { std::_Exit(3); }, ":0");
            guard.noteTerminationSignal(SIGTERM);
            guard.noteStoppedInOrder();
            std::thread([&] { guard.endStopped(); }).join();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(0), DisplayLossGuard::unansweredSignalLine(SIGTERM));
}

namespace {

// A log whose writer never comes back, as one blocked on a pipe nobody reads.
class StalledSink final : public LogSink {
public:
    void write(LogLevel, std::string_view, std::string_view, std::string_view) override {
        entered_.set_value();
        std::promise<void>().get_future().wait();
    }
    std::future<void> entered() { return entered_.get_future(); }

private:
    std::promise<void> entered_;
};

// Standard error as a full pipe nobody reads, with a thread blocked writing to it (holding its lock).
void stallStandardError() {
    int ends[2];
    if (::pipe(ends) != 0) std::_Exit(2);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(ends[1], block.data(), block.size()) > 0) {
    }
    ::fcntl(ends[1], F_SETFL, 0);
    ::dup2(ends[1], STDERR_FILENO);
    std::thread([] { std::fprintf(stderr, "a line that never gets through\n"); }).detach();
}

}  // namespace

TEST(DisplayLossGuardTests, AStalledLogOrStandardErrorDoesNotKeepTheProgramFromEnding) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A guard that waited on them would be ended by the alarm instead.
    EXPECT_EXIT(
        {
            ::alarm(20);
            auto stalled = std::make_shared<StalledSink>();
            auto entered = stalled->entered();
            Logger::setSink(std::make_shared<RepeatLimitedLogSink>(stalled));
            std::thread([] { Logger("Test").error("held"); }).detach();
            entered.wait();
            DisplayLossGuard guard([] { Logger("Test").notice("stopping"); }, ":7");
            guard.endNow();
        },
        ::testing::ExitedWithCode(1), DisplayLossGuard::lostDisplayLine(":7"));
    EXPECT_EXIT(
        {
            ::alarm(20);
            stallStandardError();
            DisplayLossGuard guard([] {}, ":7");
            guard.endNow();
        },
        ::testing::ExitedWithCode(1), "");
}
