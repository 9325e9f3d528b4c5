/*
 * Formats the version text from the main bundle's information dictionary, falling back to a fixed
 * text.
 */
#include "VindrelCore/Domain/Models/VindrelVersion.hpp"

#include "VindrelCore/Domain/Models/MainBundle.hpp"

namespace vindrel {
namespace {

std::optional<std::string> stringValue(const Json& dictionary, const char* key) {
    if (!dictionary.is_object()) return std::nullopt;
    const auto found = dictionary.find(key);
    // A value of another type, such as a number, counts as missing.
    if (found == dictionary.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

std::string VindrelVersion::current() { return formatted(MainBundle::current().infoDictionary); }

std::string VindrelVersion::formatted(const std::optional<Json>& infoDictionary) {
    if (!infoDictionary) return developmentFallback;
    const auto shortVersion = stringValue(*infoDictionary, "CFBundleShortVersionString");
    const auto build = stringValue(*infoDictionary, "CFBundleVersion");
    if (!shortVersion || shortVersion->empty()) return developmentFallback;
    // "1.2" with build "45" gives "1.2 (45)"; a build equal to the version is left out, giving
    // "1.2".
    if (build && !build->empty() && *build != *shortVersion) return *shortVersion + " (" + *build + ")";
    return *shortVersion;
}

}  // namespace vindrel
