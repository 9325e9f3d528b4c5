/*
 * Joins the identity index to the registry state through the native window key: the index yields a
 * key, the state turns it into a node, and a window lacking either is dropped. One function walks
 * the observed keys to build focus identities, the other walks the raw window list to build
 * metadata candidates.
 */
#include "VindrelPlatform/Windowing/WindowServerRegistryIdentityProjection.hpp"

#include "VindrelPlatform/Windowing/WindowServerWindowTopology.hpp"

namespace vindrel::WindowServerRegistryIdentityProjection {

RegistryFocusIdentities focusIdentities(const WindowServerIdentityIndex& index, const WindowRegistryState& state,
                                        const std::function<bool(const WindowNodeID&)>& isConfirmedClosed) {
    RegistryFocusIdentities identities;
    for (const auto& [observed, key] : index.observedNativeKeys()) {
        const auto node = state.nodeID(key);
        // An empty isConfirmedClosed excludes nothing; it is tested first because calling an empty
        // std::function throws.
        if (!node || (isConfirmedClosed && isConfirmedClosed(*node))) continue;
        WindowIdentity identity;
        identity.nodeID = *node;
        identity.processInstanceID = key.processInstanceID;
        identity.bundleIdentifier = key.processInstanceID.bundleIdentifier;
        identity.processIdentifier = key.processInstanceID.processIdentifier;
        identity.windowNumber = key.windowNumber;
        // The map key is the observed number, while windowNumber comes from the native key: a
        // child observed as 12 whose key names 10 is stored under 12 with windowNumber 10.
        identities.insert_or_assign(static_cast<std::int64_t>(observed), std::move(identity));
    }
    return identities;
}

std::vector<WindowServerMetadataCandidate> metadataCandidates(
    const std::vector<WindowServerRawWindow>& windows, const std::map<std::uint32_t, std::uint32_t>& canonicalWindowIDs,
    const WindowServerIdentityIndex& index, const WindowRegistryState& state) {
    const auto children = WindowServerWindowTopology::childrenByParentID(canonicalWindowIDs);
    std::vector<WindowServerMetadataCandidate> candidates;
    candidates.reserve(windows.size());
    for (const auto& raw : windows) {
        const auto key = index.nativeKeyForCanonical(raw.windowID);
        // A key recorded under another process must not lend its node to this raw window, so the
        // pids have to agree.
        if (!key || key->processInstanceID.processIdentifier != raw.processIdentifier) continue;
        const auto node = state.nodeID(*key);
        if (!node) continue;
        WindowServerMetadataCandidate candidate;
        candidate.rawWindow = raw;
        candidate.nativeKey = *key;
        candidate.nodeID = *node;
        if (const auto found = children.find(raw.windowID); found != children.end())
            candidate.childWindowIDs = found->second;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

}  // namespace vindrel::WindowServerRegistryIdentityProjection
