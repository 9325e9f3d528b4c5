#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "VindrelCore/Support/Hashing.hpp"

namespace vindrel {

// The window-server world a switcher source was prepared in: the client connection, how often the
// current desktops changed, how often a desktop transition began, and the current desktops.
struct RegistrySourcePreparationContext {
    std::uint64_t clientGeneration = 0;
    std::uint64_t desktopGeneration = 0;
    std::uint64_t membershipGeneration = 0;
    std::set<std::uint64_t> currentSpaceIDs;

    bool operator==(const RegistrySourcePreparationContext&) const = default;
};

// The context now, and whether an inventory of this client with at least one current desktop was adopted
// with no desktop transition begun since.
struct RegistrySourcePreparationState {
    RegistrySourcePreparationContext context;
    bool hasCurrentInventory = false;

    bool operator==(const RegistrySourcePreparationState&) const = default;
};

// The context a source may rely on: present only for a state with a current inventory and at least one
// current desktop.
std::optional<RegistrySourcePreparationContext> usableSourceContext(
    const std::optional<RegistrySourcePreparationState>& state);

// "{client=3,desktop=1,membership=2,spaces=[1,4]}", or "none" when absent.
std::string describe(const std::optional<RegistrySourcePreparationContext>& context);

}  // namespace vindrel

template <>
struct std::hash<vindrel::RegistrySourcePreparationContext> {
    std::size_t operator()(const vindrel::RegistrySourcePreparationContext& context) const noexcept {
        std::size_t seed = vindrel::hashValues(context.clientGeneration, context.desktopGeneration,
                                               context.membershipGeneration);
        for (const auto space : context.currentSpaceIDs) vindrel::hashCombine(seed, std::hash<std::uint64_t>{}(space));
        return seed;
    }
};

template <>
struct std::hash<vindrel::RegistrySourcePreparationState> {
    std::size_t operator()(const vindrel::RegistrySourcePreparationState& state) const noexcept {
        return vindrel::hashValues(state.context, state.hasCurrentInventory);
    }
};
