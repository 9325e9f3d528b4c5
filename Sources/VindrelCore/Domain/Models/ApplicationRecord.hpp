#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VindrelCore/Support/Date.hpp"
#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// One running application.
struct ApplicationRecord {
    // Empty when the system reports none.
    std::string bundleIdentifier;
    std::int32_t processIdentifier = 0;
    std::string localizedName;
    bool isHidden = false;
    // The application's activation policy is the regular one.
    bool isRegular = false;
    std::optional<Date> launchDate;

    bool operator==(const ApplicationRecord& other) const;

    Json toJson(const JsonCoding& coding) const;
    static ApplicationRecord fromJson(const JsonDecoder& decoder);
};

}  // namespace vindrel
