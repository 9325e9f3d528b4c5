/*
 * Pairs a lifecycle kind with an unavailability reason in a small value type, built through two
 * factories and compared so that a leftover reason does not count. The table at the end gives each
 * kind its text name.
 */
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "VindrelCore/Domain/Models/WindowEngineStatus.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// Where the window engine stands; coarser `WindowEngineStatus` values are published from it. Only
// `unavailable` carries a payload, its reason.
struct WindowServerRegistryLifecycleState {
    enum class Kind { unavailable, stopped, connecting, probing, loading, waitingToRetry, waitingForSession, ready };

    Kind kind = Kind::stopped;
    // Meaningful for `unavailable` only.
    WindowEngineUnavailableReason reason = WindowEngineUnavailableReason::missingSymbols;

    static WindowServerRegistryLifecycleState unavailable(WindowEngineUnavailableReason reason) {
        return {Kind::unavailable, reason};
    }
    // Fills in a reason that comparison ignores, except that of(Kind::unavailable) equals
    // unavailable(missingSymbols).
    static WindowServerRegistryLifecycleState of(Kind kind) { return {kind, WindowEngineUnavailableReason::missingSymbols}; }

    bool is(Kind other) const { return kind == other; }
    bool isReadyOrLoading() const { return kind == Kind::ready || kind == Kind::loading; }
    // The kind must be tested too: a default state is stopped yet already holds missingSymbols as
    // its reason.
    bool isUnavailable(WindowEngineUnavailableReason other) const { return kind == Kind::unavailable && reason == other; }

    // "ready", "unavailable(inventoryFailed)".
    std::string description() const;

    // Two ready states are equal whatever their reasons; two unavailable ones need the same
    // reason.
    bool operator==(const WindowServerRegistryLifecycleState& other) const {
        return kind == other.kind && (kind != Kind::unavailable || reason == other.reason);
    }
};

template <>
struct EnumNames<WindowServerRegistryLifecycleState::Kind> {
    using K = WindowServerRegistryLifecycleState::Kind;
    // The size matches the enumerators of Kind, so a new kind needs both an entry here and a
    // larger size.
    static constexpr std::array<std::pair<K, std::string_view>, 8> table{{
        {K::unavailable, "unavailable"},
        {K::stopped, "stopped"},
        {K::connecting, "connecting"},
        {K::probing, "probing"},
        {K::loading, "loading"},
        {K::waitingToRetry, "waitingToRetry"},
        {K::waitingForSession, "waitingForSession"},
        {K::ready, "ready"},
    }};
};

}  // namespace vindrel
