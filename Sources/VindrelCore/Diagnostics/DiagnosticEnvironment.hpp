#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "VindrelCore/Support/Json.hpp"

namespace vindrel {

// The running program and system, as an export describes them.
struct DiagnosticEnvironment {
    enum class Architecture { arm64, x86_64, unknown };

    struct OperatingSystemVersion {
        std::int64_t majorVersion = 0;
        std::int64_t minorVersion = 0;
        std::int64_t patchVersion = 0;
    };

    std::string appVersion = "unknown";
    bool developmentBuild = false;
    Architecture architecture = Architecture::unknown;
    std::int64_t osMajor = 0;
    std::int64_t osMinor = 0;
    std::int64_t osPatch = 0;

    DiagnosticEnvironment() = default;
    // Keeps a version text only of 1 to 64 bytes of ASCII letters, digits, ".", "-" and "+", else "unknown";
    // negative version numbers become 0.
    DiagnosticEnvironment(std::string_view appVersion, bool developmentBuild, Architecture architecture,
                          OperatingSystemVersion osVersion);

    // This build on this system: the bundle's short version, whether the bundle identifier is the
    // development one, the architecture compiled for, and the kernel release as major.minor.patch.
    static DiagnosticEnvironment current();
    static Architecture buildArchitecture();
    // Reads up to three leading dot-separated numbers ("6.1.0-18-amd64" gives 6, 1, 0); missing parts are 0.
    static OperatingSystemVersion parseKernelRelease(std::string_view release);

    Json toJson(const JsonCoding& coding) const;
    static DiagnosticEnvironment fromJson(const JsonDecoder& decoder);

    bool operator==(const DiagnosticEnvironment&) const = default;
};

template <>
struct EnumNames<DiagnosticEnvironment::Architecture> {
    using E = DiagnosticEnvironment::Architecture;
    static constexpr std::array<std::pair<E, std::string_view>, 3> table{{
        {E::arm64, "arm64"},
        {E::x86_64, "x86_64"},
        {E::unknown, "unknown"},
    }};
};

}  // namespace vindrel
