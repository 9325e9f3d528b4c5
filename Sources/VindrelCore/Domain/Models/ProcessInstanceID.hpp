#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Json.hpp"
#include "VindrelCore/Support/Uuid.hpp"

namespace vindrel {

// One run of one application process: a reused pid or a relaunch is a different instance.
struct ProcessInstanceID {
    std::string bundleIdentifier;
    std::int32_t processIdentifier = 0;
    std::optional<Date> launchedAt;
    // Stands in for the launch date when the system gives none.
    std::optional<Uuid> observationEpoch;

    ProcessInstanceID() = default;
    // With a launch date the epoch is dropped; without one, the given epoch or a fresh random one is kept.
    ProcessInstanceID(std::string bundleIdentifier, std::int32_t processIdentifier, std::optional<Date> launchedAt,
                      std::optional<Uuid> observationEpoch = std::nullopt);

    // Only instances with a launch date can be recognised again after a restart.
    bool isPersistable() const { return launchedAt.has_value(); }

    bool operator==(const ProcessInstanceID& other) const;

    Json toJson(const JsonCoding& coding) const;
    // Takes the fields as stored: no epoch is minted and none is dropped.
    static ProcessInstanceID fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel

template <>
struct std::hash<vindrel::ProcessInstanceID> {
    std::size_t operator()(const vindrel::ProcessInstanceID& id) const noexcept;
};
