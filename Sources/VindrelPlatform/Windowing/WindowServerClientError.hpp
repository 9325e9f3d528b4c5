#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"

namespace vindrel {

// The typed failure of every window-server operation. Compared by value, payloads included.
class WindowServerClientError : public std::exception {
public:
    enum class Kind {
        missingSymbols,
        notificationRegistrationFailed,
        subscriptionFailed,
        conflictingWindowIdentity,
        unsupportedSystemVersion,
        connectionFailed,
        inventoryFailed,
        queryFailed,
        inconsistentState,
    };

    static WindowServerClientError missingSymbols(std::vector<std::string> names);
    static WindowServerClientError notificationRegistrationFailed(std::uint32_t notification, std::int32_t status);
    static WindowServerClientError subscriptionFailed(std::int32_t status);
    static WindowServerClientError conflictingWindowIdentity(std::uint32_t windowID);
    static WindowServerClientError unsupportedSystemVersion(int majorVersion);
    static WindowServerClientError connectionFailed();
    static WindowServerClientError inventoryFailed();
    static WindowServerClientError queryFailed();
    static WindowServerClientError inconsistentState();

    Kind kind() const { return kind_; }
    const std::vector<std::string>& names() const { return names_; }
    // The first number of the payload: notification, status, window number or major version.
    std::int64_t firstValue() const { return first_; }
    std::int64_t secondValue() const { return second_; }

    // The case name, then the payload in parentheses: notificationRegistrationFailed(815, -1).
    std::string description() const;
    const char* what() const noexcept override { return text_.c_str(); }
    // The engine-unavailable reason of the same name.
    WindowEngineUnavailableReason reason() const;

    bool operator==(const WindowServerClientError& other) const {
        return kind_ == other.kind_ && names_ == other.names_ && first_ == other.first_ && second_ == other.second_;
    }

private:
    WindowServerClientError(Kind kind, std::vector<std::string> names, std::int64_t first, std::int64_t second);

    Kind kind_;
    std::vector<std::string> names_;
    std::int64_t first_ = 0;
    std::int64_t second_ = 0;
    std::string text_;
};

}  // namespace vindrel
