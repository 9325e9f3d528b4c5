/*
 * Builds, compares, hashes and encodes the identity of a process run. The constructor settles
 * whether a launch date or an epoch tells runs apart; equality and hash then use all four fields.
 */
#include "VindrelCore/Domain/Models/ProcessInstanceID.hpp"

#include "VindrelCore/Support/Hashing.hpp"
#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

ProcessInstanceID::ProcessInstanceID(std::string bundleIdentifier_, std::int32_t processIdentifier_,
                                     std::optional<Date> launchedAt_, std::optional<Uuid> observationEpoch_)
    : bundleIdentifier(std::move(bundleIdentifier_)), processIdentifier(processIdentifier_), launchedAt(launchedAt_) {
    // Without a date or a given epoch, two calls for the same process get different random epochs
    // and so compare unequal. To denote the same run again, pass the earlier epoch.
    if (!launchedAt) observationEpoch = observationEpoch_ ? *observationEpoch_ : Uuid::random();
}

bool ProcessInstanceID::operator==(const ProcessInstanceID& other) const {
    return processIdentifier == other.processIdentifier && launchedAt == other.launchedAt &&
           observationEpoch == other.observationEpoch && text::canonicallyEqual(bundleIdentifier, other.bundleIdentifier);
}

Json ProcessInstanceID::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("bundleIdentifier", bundleIdentifier)
        .set("processIdentifier", processIdentifier)
        .set("launchedAt", launchedAt)
        .set("observationEpoch", observationEpoch)
        .take();
}

ProcessInstanceID ProcessInstanceID::fromJson(const JsonDecoder& decoder) {
    // Starts from the default constructor, since the other one could alter the stored epoch.
    ProcessInstanceID id;
    id.bundleIdentifier = decoder.required<std::string>("bundleIdentifier");
    id.processIdentifier = decoder.required<std::int32_t>("processIdentifier");
    id.launchedAt = decoder.optional<Date>("launchedAt");
    id.observationEpoch = decoder.optional<Uuid>("observationEpoch");
    return id;
}

}  // namespace vindrel

std::size_t std::hash<vindrel::ProcessInstanceID>::operator()(const vindrel::ProcessInstanceID& id) const noexcept {
    // The identifier goes through canonicalHash to match canonicallyEqual in operator==; a plain
    // string hash could separate equal ids in a hashed container.
    return vindrel::hashValues(vindrel::text::canonicalHash(id.bundleIdentifier), id.processIdentifier, id.launchedAt,
                               id.observationEpoch);
}
