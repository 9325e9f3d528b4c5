#pragma once

#include <optional>
#include <string>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// What the running program states about itself: its identifier and its information dictionary.
// Built from the build's constants; tests replace it.
struct BundleInfo {
    std::optional<std::string> bundleIdentifier;
    // A string-keyed object of arbitrary values, absent when the bundle has none.
    std::optional<Json> infoDictionary;
};

namespace MainBundle {
BundleInfo current();
// current().bundleIdentifier without building the information dictionary: every log line asks for it.
std::optional<std::string> currentIdentifier();
// Replaces the main bundle until reset with std::nullopt (tests only).
void setOverride(std::optional<BundleInfo> bundle);
}  // namespace MainBundle

}  // namespace vindrel
