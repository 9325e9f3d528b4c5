/*
 * Starts the opener program with the address and returns at once, leaving a detached thread to
 * wait for the child. The result tells only whether the start succeeded, not whether the address
 * was opened.
 */
#include "VindrelPlatform/Xdg/XdgUrlOpener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "VindrelCore/Support/Logger.hpp"

extern char** environ;

namespace vindrel {

XdgUrlOpener::XdgUrlOpener(std::string program) : program_(std::move(program)) {}

bool XdgUrlOpener::open(const std::string& address) {
    // A NUL would cut the argument short, since the program receives it as a C string.
    if (address.empty() || address.front() == '-' || address.find('\0') != std::string::npos) return false;
    // The argument array needs writable characters, hence the local copies.
    std::string program = program_;
    std::string argument = address;
    char* const arguments[] = {program.data(), argument.data(), nullptr};
    pid_t child = -1;
    // The error number is returned directly, so errno is not consulted.
    const int failure = ::posix_spawnp(&child, program_.c_str(), nullptr, nullptr, arguments, environ);
    if (failure != 0) {
        Logger("SystemSettings").error("Could not start " + program_ + ": " + std::strerror(failure));
        return false;
    }
    // The opener may run as long as it likes; only its exit status is collected.
    std::thread([child] {
        int status = 0;
        // A signal can interrupt the wait; without the retry the child could stay a zombie.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace vindrel
