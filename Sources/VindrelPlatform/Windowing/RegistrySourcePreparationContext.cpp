/*
 * Decides whether a preparation state can be relied on, and renders a context as one line of text.
 */
#include "VindrelPlatform/Windowing/RegistrySourcePreparationContext.hpp"

namespace vindrel {

std::optional<RegistrySourcePreparationContext> usableSourceContext(
    const std::optional<RegistrySourcePreparationState>& state) {
    // The desktops are tested apart from the flag, since a state can carry the flag with none
    // listed.
    if (!state || !state->hasCurrentInventory || state->context.currentSpaceIDs.empty()) return std::nullopt;
    return state->context;
}

std::string describe(const std::optional<RegistrySourcePreparationContext>& context) {
    if (!context) return "none";
    std::string text = "{client=" + std::to_string(context->clientGeneration) +
                       ",desktop=" + std::to_string(context->desktopGeneration) +
                       ",membership=" + std::to_string(context->membershipGeneration) + ",spaces=[";
    bool first = true;
    // The set iterates in ascending order, so equal contexts give equal text.
    for (const auto space : context->currentSpaceIDs) {
        if (!first) text += ',';
        text += std::to_string(space);
        first = false;
    }
    return text + "]}";
}

}  // namespace vindrel
