/*
 * Models the window engine's state as a variant of three alternatives, so a reason can exist only
 * while the engine is unavailable. The static factories build each state, and isReady and
 * unavailableReason query it without exposing the variant to callers. The name table links each
 * reason to its stored text.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>
#include <variant>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// Why the window engine stopped; stored by case name.
enum class WindowEngineUnavailableReason {
    missingSymbols,
    connectionFailed,
    notificationRegistrationFailed,
    subscriptionFailed,
    inventoryFailed,
    queryFailed,
    conflictingWindowIdentity,
    inconsistentState,
    unsupportedSystemVersion,
    eventProbeFailed,
};

template <>
struct EnumNames<WindowEngineUnavailableReason> {
    using R = WindowEngineUnavailableReason;
    // Each reason needs a row here, and the array size must grow with it. Raising the size without
    // adding a row still compiles and leaves a value-initialized last row that repeats the first
    // enumerator. Renaming a string changes the stored form.
    static constexpr std::array<std::pair<R, std::string_view>, 10> table{{
        {R::missingSymbols, "missingSymbols"},
        {R::connectionFailed, "connectionFailed"},
        {R::notificationRegistrationFailed, "notificationRegistrationFailed"},
        {R::subscriptionFailed, "subscriptionFailed"},
        {R::inventoryFailed, "inventoryFailed"},
        {R::queryFailed, "queryFailed"},
        {R::conflictingWindowIdentity, "conflictingWindowIdentity"},
        {R::inconsistentState, "inconsistentState"},
        {R::unsupportedSystemVersion, "unsupportedSystemVersion"},
        {R::eventProbeFailed, "eventProbeFailed"},
    }};
};

// Whether the window engine is starting, ready, or stopped for a reason.
struct WindowEngineStatus {
    struct Starting {
        bool operator==(const Starting&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct Unavailable {
        WindowEngineUnavailableReason reason;
        bool operator==(const Unavailable&) const = default;
    };
    using Value = std::variant<Starting, Ready, Unavailable>;

    // A default-constructed status is starting, not ready.
    Value value = Starting{};

    static WindowEngineStatus starting() { return {Starting{}}; }
    static WindowEngineStatus ready() { return {Ready{}}; }
    static WindowEngineStatus unavailable(WindowEngineUnavailableReason reason) { return {Unavailable{reason}}; }

    bool isReady() const { return std::holds_alternative<Ready>(value); }
    // The reason when unavailable.
    std::optional<WindowEngineUnavailableReason> unavailableReason() const;

    // The variant compares the active alternative first and then its content, so two unavailable
    // statuses are equal only when their reasons match.
    bool operator==(const WindowEngineStatus&) const = default;

    // One key naming the case: {"starting": {}}, {"ready": {}}, {"unavailable": {"_0": reason}}.
    Json toJson(const JsonCoding& coding) const;
    static WindowEngineStatus fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
