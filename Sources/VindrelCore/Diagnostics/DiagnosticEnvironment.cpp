/*
 * Describes the running program and system for an export and reads such a description back.
 * current gathers the raw facts from the bundle, the compiler's macros and the kernel, and hands
 * them to the checking constructor, which bounds what the fields can hold. A fact that cannot be
 * obtained keeps its default, so gathering yields a usable description rather than none.
 */
#include "VindrelCore/Diagnostics/DiagnosticEnvironment.hpp"

#include <sys/utsname.h>

#include <algorithm>
#include <limits>

#include "VindrelCore/Domain/Models/MainBundle.hpp"
#include "VindrelCore/Domain/Models/VindrelProduct.hpp"

namespace vindrel {
namespace {

// Compares explicit ASCII ranges, so the result does not depend on the locale, and bytes of other
// UTF-8 characters are refused. "1.4.0-beta+7" passes, while "1.4 beta" fails because of its
// space.
bool isAllowedVersionText(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
               c == '+';
    });
}

}  // namespace

// A refused text is replaced as a whole, not trimmed. std::max names its type because the literal
// 0 is an int and the argument type could not be deduced from a mixed pair.
DiagnosticEnvironment::DiagnosticEnvironment(std::string_view appVersionText, bool development,
                                             Architecture builtFor, OperatingSystemVersion osVersion)
    : appVersion(isAllowedVersionText(appVersionText) ? std::string(appVersionText) : std::string("unknown")),
      developmentBuild(development),
      architecture(builtFor),
      osMajor(std::max<std::int64_t>(osVersion.majorVersion, 0)),
      osMinor(std::max<std::int64_t>(osVersion.minorVersion, 0)),
      osPatch(std::max<std::int64_t>(osVersion.patchVersion, 0)) {}

// Settled when the program is compiled, so an x86_64 build reports x86_64 even on a machine that
// emulates that processor.
DiagnosticEnvironment::Architecture DiagnosticEnvironment::buildArchitecture() {
#if defined(__aarch64__)
    return Architecture::arm64;
#elif defined(__x86_64__)
    return Architecture::x86_64;
#else
    return Architecture::unknown;
#endif
}

// Stops at the first thing that does not fit and keeps what was read so far. "6.1-rc2" reads 6,
// passes the dot, reads 1 and ends at the "-", giving 6, 1, 0; "v6" gives three zeros.
DiagnosticEnvironment::OperatingSystemVersion DiagnosticEnvironment::parseKernelRelease(std::string_view release) {
    std::int64_t parts[3] = {0, 0, 0};
    std::size_t position = 0;
    for (int index = 0; index < 3; ++index) {
        if (position >= release.size() || release[position] < '0' || release[position] > '9') break;
        std::int64_t value = 0;
        while (position < release.size() && release[position] >= '0' && release[position] <= '9') {
            // The test below runs before the multiplication, since signed overflow is undefined.
            // At 922337203685477580 a further 7 still fits and gives exactly the maximum, while an
            // 8 saturates. Once saturated, the value stays so while the remaining digits are
            // consumed.
            const int digit = release[position] - '0';
            // An absurdly long number saturates instead of overflowing.
            value = value > (std::numeric_limits<std::int64_t>::max() - digit) / 10
                        ? std::numeric_limits<std::int64_t>::max()
                        : value * 10 + digit;
            ++position;
        }
        parts[index] = value;
        // Only a dot leads to the next part; a trailing dot, as in "5.", is passed and the digit
        // check then ends the loop.
        if (position >= release.size() || release[position] != '.') break;
        ++position;
    }
    return {parts[0], parts[1], parts[2]};
}

DiagnosticEnvironment DiagnosticEnvironment::current() {
    const BundleInfo bundle = MainBundle::current();
    std::string version = "unknown";
    if (bundle.infoDictionary && bundle.infoDictionary->is_object()) {
        const auto found = bundle.infoDictionary->find("CFBundleShortVersionString");
        // A value that is not a string, such as a number, is not converted and leaves "unknown".
        // The text found is still checked by the constructor.
        if (found != bundle.infoDictionary->end() && found->is_string()) version = found->get<std::string>();
    }
    // A bundle without an identifier counts as no development build.
    const bool development =
        bundle.bundleIdentifier && *bundle.bundleIdentifier == VindrelProduct::developmentBundleIdentifier();
    OperatingSystemVersion osVersion;
    utsname names{};
    // If uname fails, the version stays 0, 0, 0.
    if (::uname(&names) == 0) osVersion = parseKernelRelease(names.release);
    return DiagnosticEnvironment(version, development, buildArchitecture(), osVersion);
}

Json DiagnosticEnvironment::toJson(const JsonCoding& coding) const {
    return JsonEncoder(coding)
        .set("appVersion", appVersion)
        .set("developmentBuild", developmentBuild)
        .set("architecture", architecture)
        .set("osMajor", osMajor)
        .set("osMinor", osMinor)
        .set("osPatch", osPatch)
        .take();
}

// The keys must match those toJson writes, so a rename has to be made in both.
DiagnosticEnvironment DiagnosticEnvironment::fromJson(const JsonDecoder& decoder) {
    decoder.requireObject();
    DiagnosticEnvironment environment;
    environment.appVersion = decoder.required<std::string>("appVersion");
    environment.developmentBuild = decoder.required<bool>("developmentBuild");
    environment.architecture = decoder.required<Architecture>("architecture");
    environment.osMajor = decoder.required<std::int64_t>("osMajor");
    environment.osMinor = decoder.required<std::int64_t>("osMinor");
    environment.osPatch = decoder.required<std::int64_t>("osPatch");
    return environment;
}

}  // namespace vindrel
