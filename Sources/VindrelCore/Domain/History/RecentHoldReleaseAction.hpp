/*
 * Names the possible results of ending a hold and pairs each with its text form.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// What letting go of the hold modifiers does.
enum class RecentHoldReleaseAction { ignore, activateSelection, closePanel };

// A new action needs its own row here and a larger array size; the text forms are spelled out, so
// renaming an enumerator does not change them.
template <>
struct EnumNames<RecentHoldReleaseAction> {
    static constexpr std::array<std::pair<RecentHoldReleaseAction, std::string_view>, 3> table{{
        {RecentHoldReleaseAction::ignore, "ignore"},
        {RecentHoldReleaseAction::activateSelection, "activateSelection"},
        {RecentHoldReleaseAction::closePanel, "closePanel"},
    }};
};

}  // namespace vindrel
