/*
 * Works out the support, data and configuration folders from environment variables, the bundle
 * identifier and the password database. standard() copies the process environment into a map and
 * passes it down, so the other lookups depend on that map and not on the live environment. The
 * support folder comes from the override variable or else from the data folder, which in turn
 * falls back to the home folder. Nothing here creates or checks a folder.
 */
#include "VindrelCore/Persistence/ApplicationPaths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "VindrelCore/Domain/Models/MainBundle.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"
#include "VindrelCore/Support/Text.hpp"

extern char** environ;

namespace vindrel {
namespace {

// Treats a variable that is set but empty like one that is unset, so callers move on to their next
// fallback.
std::optional<std::string> nonEmptyValue(const ApplicationPaths::Environment& environment, const char* name) {
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::optional<std::string> homeFromPasswordDatabase() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit; the buffer then gets 16384 bytes.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry {};
    struct passwd* result = nullptr;
    // A zero return alone is not enough: getpwuid_r also returns 0 when the user has no entry and
    // reports that through a null result.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr ||
        result->pw_dir == nullptr || result->pw_dir[0] == '\0')
        return std::nullopt;
    // pw_dir points into the local buffer, so the text must be copied out before this function
    // returns.
    return std::string(result->pw_dir);
}

}  // namespace

ApplicationPaths::ApplicationPaths(std::filesystem::path baseDirectory_) : baseDirectory(std::move(baseDirectory_)) {}

ApplicationPaths ApplicationPaths::standard() {
    return ApplicationPaths(defaultBaseDirectory(MainBundle::current().bundleIdentifier, processEnvironment()));
}

std::filesystem::path ApplicationPaths::defaultBaseDirectory(const std::optional<std::string>& bundleIdentifier,
                                                             const Environment& environment) {
    const auto overridden = environment.find(supportDirectoryEnvironmentVariable);
    // Blanks around the value stay part of the path: it is used exactly as given.
    if (overridden != environment.end() && !text::isBlank(overridden->second))
        return std::filesystem::path(overridden->second);
    return userDataDirectory(environment) / supportDirectoryName(bundleIdentifier);
}

std::string ApplicationPaths::supportDirectoryName(const std::optional<std::string>& bundleIdentifier) {
    // A missing identifier takes the "-dev" name too, which keeps unbundled runs out of the
    // production folder.
    if (bundleIdentifier && *bundleIdentifier == VindrelProduct::productionBundleIdentifier())
        return VindrelProduct::technicalName;
    return std::string(VindrelProduct::technicalName) + "-dev";
}

std::filesystem::path ApplicationPaths::userDataDirectory(const Environment& environment) {
    // A relative data folder is invalid by the XDG rules and is ignored.
    if (auto dataHome = nonEmptyValue(environment, "XDG_DATA_HOME"); dataHome && dataHome->front() == '/')
        return std::filesystem::path(*dataHome);
    // No home folder at all: the current folder is the only place left that belongs to this run.
    const auto home = homeDirectory(environment);
    // With HOME=/home/a and no usable XDG_DATA_HOME this gives /home/a/.local/share; without any
    // home folder it gives ./.local/share.
    return (home ? *home : std::filesystem::path(".")) / ".local" / "share";
}

std::optional<std::filesystem::path> ApplicationPaths::homeDirectory(const Environment& environment) {
    auto home = nonEmptyValue(environment, "HOME");
    // Reached for an unset or empty HOME only; a relative HOME is accepted as it stands, unlike
    // the XDG variables.
    if (!home) home = homeFromPasswordDatabase();
    if (!home) return std::nullopt;
    return std::filesystem::path(*home);
}

std::optional<std::filesystem::path> ApplicationPaths::userConfigDirectory(const Environment& environment) {
    // A relative configuration folder is invalid by the XDG rules and is ignored.
    if (auto configHome = nonEmptyValue(environment, "XDG_CONFIG_HOME"); configHome && configHome->front() == '/')
        return std::filesystem::path(*configHome);
    const auto home = homeDirectory(environment);
    // No fallback to the current folder here, unlike userDataDirectory: the caller has to handle
    // the missing value.
    if (!home) return std::nullopt;
    return *home / ".config";
}

ApplicationPaths::Environment ApplicationPaths::processEnvironment() {
    Environment result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Split at the first '=' only, so "A=b=c" becomes name "A" with value "b=c".
        const auto separator = text.find('=');
        if (separator == std::string_view::npos) continue;
        // The first definition wins, as getenv reads it.
        result.emplace(std::string(text.substr(0, separator)), std::string(text.substr(separator + 1)));
    }
    return result;
}

}  // namespace vindrel
