#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "VindrelApp/AppLifecycle/DisplayLossGuard.hpp"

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
