#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <string>

namespace vindrel {

// The raw states the login-item service reports; it may report others.
namespace LoginItemServiceStatus {
inline constexpr std::int64_t notRegistered = 0;
inline constexpr std::int64_t enabled = 1;
inline constexpr std::int64_t requiresApproval = 2;
inline constexpr std::int64_t notFound = 3;
// The registration exists but cannot be read.
inline constexpr std::int64_t unreadable = -1;
}  // namespace LoginItemServiceStatus

// Registering or unregistering failed; whatever was registered before is still there.
class LoginItemServiceError : public std::runtime_error {
public:
    LoginItemServiceError(std::filesystem::path path, std::string reason)
        : std::runtime_error("Could not change the login item " + path.string() + ": " + reason),
          path_(std::move(path)),
          reason_(std::move(reason)) {}
    const std::filesystem::path& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path path_;
    std::string reason_;
};

// Starts this application when the user logs in. Main thread.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;
    // One of LoginItemServiceStatus, or a value it does not name; never fails.
    virtual std::int64_t status() = 0;
    // Throw LoginItemServiceError.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

}  // namespace vindrel
