/*
 * Lists the reasons a capture can end and pairs each with the string that names it.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// Why a capture ended.
enum class DiagnosticStopReason {
    userStopped,
    timeLimit,
    capacityLimit,
    sleep,
    // Given when an uptime is not finite or lies before the last one accepted.
    clockDiscontinuity,
};

template <>
struct EnumNames<DiagnosticStopReason> {
    using E = DiagnosticStopReason;
    // The size must match the enum: a missing row would leave userStopped with an empty name.
    static constexpr std::array<std::pair<E, std::string_view>, 5> table{{
        {E::userStopped, "userStopped"},
        {E::timeLimit, "timeLimit"},
        {E::capacityLimit, "capacityLimit"},
        {E::sleep, "sleep"},
        {E::clockDiscontinuity, "clockDiscontinuity"},
    }};
};

}  // namespace vindrel
