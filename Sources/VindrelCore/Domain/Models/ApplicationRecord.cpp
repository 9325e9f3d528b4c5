/*
 * Compares application records and converts them to and from JSON. Both directions spell the same
 * six keys, so a key renamed in one must be renamed in the other.
 */
#include "VindrelCore/Domain/Models/ApplicationRecord.hpp"

#include "VindrelCore/Support/Text.hpp"

namespace vindrel {

bool ApplicationRecord::operator==(const ApplicationRecord& other) const {
    // Both strings are compared through text::canonicallyEqual, not ==, so equality is written out
    // by hand. A field added to the struct has to be added here as well, or records differing only
    // in it compare equal.
    return text::canonicallyEqual(bundleIdentifier, other.bundleIdentifier) &&
           processIdentifier == other.processIdentifier &&
           text::canonicallyEqual(localizedName, other.localizedName) && isHidden == other.isHidden &&
           isRegular == other.isRegular && launchDate == other.launchDate;
}

Json ApplicationRecord::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("bundleIdentifier", bundleIdentifier)
        .set("processIdentifier", processIdentifier)
        .set("localizedName", localizedName)
        .set("isHidden", isHidden)
        .set("isRegular", isRegular)
        .set("launchDate", launchDate)
        .take();
}

ApplicationRecord ApplicationRecord::fromJson(const JsonDecoder& decoder) {
    ApplicationRecord record;
    record.bundleIdentifier = decoder.required<std::string>("bundleIdentifier");
    record.processIdentifier = decoder.required<std::int32_t>("processIdentifier");
    record.localizedName = decoder.required<std::string>("localizedName");
    record.isHidden = decoder.required<bool>("isHidden");
    record.isRegular = decoder.required<bool>("isRegular");
    // Absent in the record when no date is known, hence not required like the others.
    record.launchDate = decoder.optional<Date>("launchDate");
    return record;
}

}  // namespace vindrel
