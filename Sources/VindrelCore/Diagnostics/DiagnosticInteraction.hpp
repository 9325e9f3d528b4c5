#pragma once

#include "VindrelCore/Diagnostics/DiagnosticInteractionKind.hpp"
#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// The handle of one open interaction: a recording site keeps it to add events and to finish it.
struct DiagnosticInteraction {
    Uuid sessionID;
    Uuid id;
    DiagnosticInteractionKind kind = DiagnosticInteractionKind::recent;

    bool operator==(const DiagnosticInteraction&) const = default;
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::DiagnosticInteraction> {
    std::size_t operator()(const vindrel::DiagnosticInteraction& interaction) const noexcept {
        return vindrel::hashValues(interaction.sessionID, interaction.id, vindrel::toString(interaction.kind));
    }
};
