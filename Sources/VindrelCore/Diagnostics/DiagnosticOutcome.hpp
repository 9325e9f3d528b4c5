/*
 * Lists the ways an interaction can end and pairs each with the string that names it.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// How an interaction ended; carried only by its closing event.
enum class DiagnosticOutcome {
    completed,
    quickSwitch,
    cancelled,
    failed,
    interrupted,
};

template <>
struct EnumNames<DiagnosticOutcome> {
    using E = DiagnosticOutcome;
    // The size must match the enum: a missing row would leave a pair of completed with an empty
    // name.
    static constexpr std::array<std::pair<E, std::string_view>, 5> table{{
        {E::completed, "completed"},
        {E::quickSwitch, "quickSwitch"},
        {E::cancelled, "cancelled"},
        {E::failed, "failed"},
        {E::interrupted, "interrupted"},
    }};
};

}  // namespace vindrel
