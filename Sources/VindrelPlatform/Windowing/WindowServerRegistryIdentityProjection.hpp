#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "VindrelCore/Domain/Models/WindowNodeID.hpp"
#include "VindrelCore/Domain/Windowing/RegistryWindowFocusSnapshot.hpp"
#include "VindrelCore/Domain/Windowing/WindowRegistryState.hpp"
#include "VindrelCore/Domain/Windowing/WindowServerIdentityIndex.hpp"
#include "VindrelPlatform/Windowing/WindowServerMetadataCandidate.hpp"
#include "VindrelPlatform/Windowing/WindowServerRawWindow.hpp"

namespace vindrel {

// The registry's windows as the focus and metadata coordinators need them, projected from the identity index
// and the registry state. Pure.
namespace WindowServerRegistryIdentityProjection {

// Every observed window number to the identity of the registry window it belongs to (a child to its
// parent's), leaving out windows without a node or confirmed closed.
RegistryFocusIdentities focusIdentities(const WindowServerIdentityIndex& index, const WindowRegistryState& state,
                                        const std::function<bool(const WindowNodeID&)>& isConfirmedClosed);

// The raw windows the registry holds a node for under their own process, in the given order, with their
// folded children.
std::vector<WindowServerMetadataCandidate> metadataCandidates(
    const std::vector<WindowServerRawWindow>& windows, const std::map<std::uint32_t, std::uint32_t>& canonicalWindowIDs,
    const WindowServerIdentityIndex& index, const WindowRegistryState& state);

}  // namespace WindowServerRegistryIdentityProjection

}  // namespace vindrel
