/*
 * Lists the kinds an interaction can have and pairs each with the string that names it.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// What kind of interaction a group of recorded events belongs to.
enum class DiagnosticInteractionKind {
    recent,
    currentApplication,
    sidebar,
    activation,
    windowServerQuery,
    sidebarInput,
    switchFeedback,
};

template <>
struct EnumNames<DiagnosticInteractionKind> {
    using E = DiagnosticInteractionKind;
    // The size must match the enum. A row too many does not compile, while a missing one leaves a
    // value-initialised pair: recent with an empty name.
    static constexpr std::array<std::pair<E, std::string_view>, 7> table{{
        {E::recent, "recent"},
        {E::currentApplication, "currentApplication"},
        {E::sidebar, "sidebar"},
        {E::activation, "activation"},
        {E::windowServerQuery, "windowServerQuery"},
        {E::sidebarInput, "sidebarInput"},
        {E::switchFeedback, "switchFeedback"},
    }};
};

}  // namespace vindrel
