#pragma once

#include <memory>
#include <set>
#include <string>

#include "VindrelPlatform/System/UserDefaults.hpp"

namespace vindrel {

// Answers the updater which channels it may offer, from the preference stored now, so a change takes effect at
// the next check.
class SoftwareUpdateDelegate {
public:
    explicit SoftwareUpdateDelegate(std::shared_ptr<UserDefaults> defaults);
    std::set<std::string> allowedChannels() const;

private:
    std::shared_ptr<UserDefaults> defaults_;
};

}  // namespace vindrel
